// One started browser as the DevTools core drives it (internal to the core).
// The link owns the platform pieces (process, pipe reader, window embedder)
// and the connection, routes replies and events by session id, and keeps
// the page's state, one part per job; the member functions of each job live
// in the file named beside its state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/browser_platform.h"
#include "browser/devtools/process/browser_process.h"
#include "browser/devtools/wire/devtools_connection.h"
#include "browser/devtools/process/pipe_reader.h"
#include "browser/window_embedder.h"

namespace devtools {

class DevToolsView;
class DevToolsResponse;

inline constexpr HResult kBrowserGone = static_cast<HResult>(0x8007139F);  // invalid state
inline constexpr char kBindingName[] = "__quilloraShellChannel";

Value object(std::initializer_list<std::pair<const char*, Value>> members);

struct SettingsValues {
    bool contextMenus = true;
    bool devTools = true;
    bool statusBar = true;
    bool webMessages = true;
    bool acceleratorKeys = true;
};

struct ExecutionContext {
    std::string origin;
    std::string frameId;
    bool isDefault = false;
};

// page_target.cpp: the page's target and session, its frames' sessions and
// every session's execution contexts.
struct PageTargetState {
    std::string targetId;
    std::string session;
    bool ready = false;
    std::vector<std::function<void(HResult, const std::string&)>> waiting;
    // Whether the renderer has answered the session's set-up, and what waits for it.
    bool setUpAnswered = false;
    std::vector<std::function<void()>> afterSetUp;
    std::set<std::string> frameSessions;
    std::map<std::string, std::map<std::int64_t, ExecutionContext>> contexts;
    std::set<std::string> strayTargets;
    bool closeRaised = false;
};

// page_window.cpp: the browser's native window in the game window.
struct PageWindowState {
    NativeWindow parent = 0;
    std::uint64_t window = 0;
    Rect bounds;
    bool visible = true;
    std::uint64_t shortcutsKeptFrom = 0;
    bool missingReported = false;
};

// document_scripts.cpp and fetch_interception.cpp.
struct DocumentState {
    bool bridgeAdded = false;
    std::string bridgeSource;
    std::vector<std::string> scripts;
    // Scripts the page's renderer has not answered yet, and what waits for them.
    int scriptsInFlight = 0;
    std::vector<std::function<void()>> afterScripts;
    bool fetchEnabled = false;
    Value fetchEnable;  // the Fetch.enable parameters, built once per filter change
};

// local_storage.cpp: the content origin's local storage.
struct LocalStorageState {
    StorageChangedHandler changed;
    // The changes put back: waiting for the first document of the origin,
    // and the script that makes them, once the browser has taken it.
    bool putBackWaiting = false;
    std::string putBackScript;
    std::function<void()> putBackApplied;
};

// navigation.cpp.
struct NavigationState {
    bool started = false;
    // The game's address, loaded again after its renderer ends (page_guards.cpp).
    std::string gameUrl;
    int loadsToIgnore = 0;
    // The first navigation's failure comes with the reply to Page.navigate,
    // any other one as an error page committing in the main frame; either
    // may come first, and the failure is reported once.
    bool firstAnswered = false;
    bool firstFailureReported = false;
    bool firstErrorPageCounted = false;
    std::string documentRequest;
    std::string documentError;
};

// page_guards.cpp: what a page may not reach through the browser.
struct PageGuardState {
    bool reloaded = false;
    std::uint64_t reloadedAt = 0;
    std::set<std::string> permissionsNoted;
};

class BrowserLink : public std::enable_shared_from_this<BrowserLink> {
public:
    BrowserLink(std::unique_ptr<BrowserProcess> process, std::unique_ptr<PipeReader> reader,
                std::unique_ptr<WindowEmbedder> embedder);
    ~BrowserLink() { shutDown(); }

    // devtools_browser.cpp
    void start(EnvironmentCompletion completion);
    void shutDown();
    // The orderly close: the window out of the parent, Browser.close, and
    // done on the main thread once the browser has ended (bounded).
    void closeThen(std::function<void()> done);
    // Before the first answer, when the shell ends: the request is dropped
    // and the browser, which has nothing of ours to write out, is ended at once.
    void abandon();
    Connection& connection() { return connection_; }
    bool alive() const { return !gone_; }
    // Whether the browser ended by itself with exit code 0 before its first
    // answer (as one does that hands over to a newer copy of itself).
    bool endedCleanlyBeforeAnswer() const { return endedCleanlyBeforeAnswer_; }
    const std::string& version() const { return version_; }

    // page_target.cpp (controller side)
    void createPage(NativeWindow parent, std::function<void(HResult, const std::string& session)> done);
    const std::string& pageSession() const { return page_.session; }
    void attachView(const std::shared_ptr<DevToolsView>& view) { view_ = view; }
    // Sends to the page session and to every frame session.
    void sendEverywhere(const std::string& method, const Value& params);

    // page_window.cpp
    void setBounds(Rect bounds);
    void setVisible(bool visible);

    // document_scripts.cpp, fetch_interception.cpp, navigation.cpp (view side)
    SettingsValues settings;
    void ensureBridge();
    void addDocumentScript(const std::string& source, std::function<void(HResult)> done);
    void setFetchPatterns(const std::vector<std::string>& patterns);
    void navigate(const std::string& url);

    // local_storage.cpp (view side)
    void watchLocalStorage(StorageChangedHandler handler);
    void putBackLocalStorage(const std::vector<StorageChange>& changes, std::function<void()> applied);

private:
    using EventHandler = void (BrowserLink::*)(const Value& params, const std::string& session);
    static const std::map<std::string, EventHandler>& eventTable();

    // devtools_browser.cpp
    void stopAndClose();
    void onPipe(const unsigned char* bytes, std::size_t size, bool open);
    void finishEnvironment(HResult result);
    void onEvent(const std::string& method, const Value& params, const std::string& session);

    // page_target.cpp
    void onAttached(const Value& params, const std::string& parent);
    void onDetached(const Value& params, const std::string& session);
    void onTargetDestroyed(const Value& params, const std::string& session);
    void onTargetInfo(const Value& params, const std::string& session);
    void onContextCreated(const Value& params, const std::string& session);
    void onContextDestroyed(const Value& params, const std::string& session);
    void onContextsCleared(const Value& params, const std::string& session);
    void adoptPage(const std::string& targetId, const std::string& session);
    void pageSetUp(HResult result);
    void whenPageSetUpAnswered(std::function<void()> then);
    void setUpSession(const std::string& session, bool frame, std::function<void()> applied = {});
    void findPageTarget(NativeWindow parent, int attempt, std::function<void(HResult, const std::string&)> done);
    void closeStrayTarget(const Value& info);
    void raiseClose();

    // page_window.cpp
    void searchWindow(NativeWindow parent, std::uint64_t quickUntil);
    void focusPage();
    void keepShortcuts();

    // document_scripts.cpp: a page script's answer, with its identifier
    // when the browser took it.
    using ScriptAnswer = std::function<void(HResult, const std::string& identifier)>;
    void addDocumentScriptsTo(const std::string& session);
    void addPageScript(const std::string& source, ScriptAnswer done);
    void whenScriptsApplied(std::function<void()> then);

    // fetch_interception.cpp
    void onRequestPaused(const Value& params, const std::string& session);
    void fulfil(const std::string& requestId, const std::string& session, const std::string& uri,
                const DevToolsResponse& answer, const std::string& rangeHeader);
    void onSkipped(const std::vector<unsigned char>& head, const std::vector<unsigned char>& tail);
    void refuseTooLarge(const std::string& requestId, const std::string& session, const std::string& uri,
                        std::uint64_t size, std::uint64_t bound);

    // bindings.cpp
    void onBindingCalled(const Value& params, const std::string& session);

    // local_storage.cpp
    void onStorageItemSet(const Value& params, const std::string& session);
    void onStorageItemRemoved(const Value& params, const std::string& session);
    void onStorageCleared(const Value& params, const std::string& session);
    void tellStorageChange(const Value& params, StorageChange change);
    void notePutBackDocument(const ExecutionContext& context, const std::string& session);

    // navigation.cpp
    void reportNavigation(bool success, int status);
    void sendNavigate(const std::string& url);
    void onLoadEvent(const Value& params, const std::string& session);
    void onFrameNavigated(const Value& params, const std::string& session);
    void onRequestWillBeSent(const Value& params, const std::string& session);
    void onLoadingFailed(const Value& params, const std::string& session);

    // page_guards.cpp
    void refuseDownloads();
    void onDialogOpening(const Value& params, const std::string& session);
    void onDownloadWillBegin(const Value& params, const std::string& session);
    void notePermissionRequest(const std::string& name);
    void reloadAfterCrash();

    // process_failures.cpp
    void onBrowserGone();
    void reap(unsigned waitMs);
    void watchHelpers();
    void onTargetCrashed(const Value& params, const std::string& session);

    std::shared_ptr<DevToolsView> view() const { return view_.lock(); }

    std::unique_ptr<BrowserProcess> process_;
    std::unique_ptr<PipeReader> reader_;
    std::unique_ptr<WindowEmbedder> embedder_;
    Connection connection_;
    std::weak_ptr<DevToolsView> view_;

    EnvironmentCompletion pendingEnvironment_;
    std::uint64_t firstAnswerTimer_ = 0;
    std::string version_;
    bool gone_ = false;
    bool reading_ = false;
    bool exitReported_ = false;
    bool endedCleanlyBeforeAnswer_ = false;
    std::map<int, int> helpers_;  // pid -> process-failed kind

    PageTargetState page_;
    PageWindowState window_;
    DocumentState documents_;
    NavigationState navigation_;
    PageGuardState guards_;
    LocalStorageState storage_;
};

// Finishes a closed browser beside the shell's shutdown (devtools_browser.cpp);
// ended, when given, runs on the main thread once the process is gone.
void reapBrowser(std::unique_ptr<BrowserProcess> process, unsigned waitMs, std::function<void()> ended = {});
// How the browsers of this run ended: told to close, by themselves with exit
// code 0 within the wait, or otherwise (killed, crashed, gone unasked).
void noteBrowserEnd(bool closedCleanly);
bool allBrowsersClosedCleanly();

}  // namespace devtools
