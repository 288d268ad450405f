// The embedded browser as the shell sees it: an environment that makes a
// controller in a parent window, the controller's view with its settings,
// events and resource interception. Results are HRESULT codes; completions
// and events run on the main thread, through the main loop. Counted
// references are shared pointers. The implementation behind it (browser/
// devtools/) drives a Chromium-family browser; nothing here names it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_stream.h"
#include "base/geometry.h"

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057);
inline constexpr HResult kFileNotFound = static_cast<HResult>(0x80070002);
inline constexpr HResult kAborted = static_cast<HResult>(0x80004004);
inline constexpr bool failed(HResult result) {
    return result < 0;
}

struct Color {
    std::uint8_t alpha = 255, red = 0, green = 0, blue = 0;
};

class WebResourceResponse {
public:
    virtual ~WebResourceResponse() = default;
};
using ResponseRef = std::shared_ptr<WebResourceResponse>;

class WebResourceRequestedArgs {
public:
    virtual ~WebResourceRequestedArgs() = default;
    // The full request URI (query and fragment included); false when none.
    virtual bool requestUri(std::u16string& uri) = 0;
    virtual void setResponse(ResponseRef response) = 0;
};

class WebMessageReceivedArgs {
public:
    virtual ~WebMessageReceivedArgs() = default;
    // The message text; a failure when the page posted something else.
    virtual HResult tryGetWebMessageAsString(std::u16string& text) = 0;
    // The URI of the document that posted it.
    virtual std::u16string source() = 0;
};

class NavigationCompletedArgs {
public:
    virtual ~NavigationCompletedArgs() = default;
    virtual bool isSuccess() = 0;
    virtual int webErrorStatus() = 0;
};

struct ProcessFailedDetails {
    int reason = 0;
    std::int32_t exitCode = 0;
    std::optional<std::u16string> description;
};

class ProcessFailedArgs {
public:
    virtual ~ProcessFailedArgs() = default;
    virtual int processFailedKind() = 0;
    // The second interface version's facts, when the arguments offer them.
    virtual std::optional<ProcessFailedDetails> details() = 0;
};

enum class ResourceContext { All };

class Settings {
public:
    virtual ~Settings() = default;
    virtual HResult setAreDefaultContextMenusEnabled(bool enabled) = 0;
    virtual HResult setAreDevToolsEnabled(bool enabled) = 0;
    virtual HResult setIsStatusBarEnabled(bool enabled) = 0;
    virtual HResult setIsWebMessageEnabled(bool enabled) = 0;
    // Interface version 3; false when the settings do not offer it.
    virtual bool hasVersion3() = 0;
    virtual HResult setAreBrowserAcceleratorKeysEnabled(bool enabled) = 0;
};

using ScriptAddedHandler = std::function<HResult(HResult result)>;
using ResourceRequestedHandler = std::function<HResult(WebResourceRequestedArgs&)>;
using WebMessageHandler = std::function<HResult(WebMessageReceivedArgs&)>;
using NavigationCompletedHandler = std::function<HResult(NavigationCompletedArgs&)>;
using ProcessFailedHandler = std::function<HResult(ProcessFailedArgs&)>;
using WindowCloseRequestedHandler = std::function<HResult()>;

// A change the page made to the content origin's local storage, as the
// browser tells it; key and value in UTF-8.
struct StorageChange {
    enum class Kind { set, removed, cleared };
    Kind kind = Kind::set;
    std::string key;
    std::string value;
};
using StorageChangedHandler = std::function<void(const StorageChange&)>;

class View {
public:
    virtual ~View() = default;
    virtual std::shared_ptr<Settings> settings() = 0;
    virtual HResult navigate(std::u16string_view url) = 0;
    virtual HResult addScriptToExecuteOnDocumentCreated(std::u16string_view script, ScriptAddedHandler completion) = 0;
    virtual HResult addWebResourceRequestedFilter(std::u16string_view uriPattern, ResourceContext context) = 0;
    virtual HResult addWebResourceRequested(ResourceRequestedHandler handler) = 0;
    virtual HResult addWebMessageReceived(WebMessageHandler handler) = 0;
    virtual HResult addNavigationCompleted(NavigationCompletedHandler handler) = 0;
    virtual HResult addProcessFailed(ProcessFailedHandler handler) = 0;
    virtual HResult addWindowCloseRequested(WindowCloseRequestedHandler handler) = 0;
    // The shell's own, not WebView2's: the content origin's local storage.
    // Every change the page makes is handed to the handler as the browser
    // tells it. The changes given to putBackLocalStorage are made in the
    // first top document of the content origin before any script of its own
    // runs (once, not in the documents after it); applied runs then.
    virtual HResult addLocalStorageChanged(StorageChangedHandler) { return kNoInterface; }
    virtual HResult putBackLocalStorage(std::vector<StorageChange>, std::function<void()>) { return kNoInterface; }
};

class Controller {
public:
    virtual ~Controller() = default;
    // Interface version 2; false when the controller does not offer it.
    virtual bool hasVersion2() = 0;
    virtual HResult setDefaultBackgroundColor(Color color) = 0;
    virtual std::shared_ptr<View> coreWebView2() = 0;
    virtual HResult setIsVisible(bool visible) = 0;
    virtual HResult setBounds(Rect bounds) = 0;
    // Ends the browser before its parent window goes: its window is taken
    // out of the parent, it is told to close, and done runs on the main
    // thread once it has ended (one that does not end in time is ended by
    // force). The main thread is not held meanwhile. A controller without a
    // browser of its own calls done at once.
    virtual void closeBrowser(std::function<void()> done) {
        if (done) done();
    }
};

class Environment;
using EnvironmentRef = std::shared_ptr<Environment>;
using ControllerRef = std::shared_ptr<Controller>;
using ViewRef = std::shared_ptr<View>;
using ControllerCompletion = std::function<HResult(HResult result, ControllerRef controller)>;
using EnvironmentCompletion = std::function<HResult(HResult result, EnvironmentRef environment)>;

class Environment {
public:
    virtual ~Environment() = default;
    virtual HResult browserVersionString(std::u16string& version) = 0;
    virtual HResult createController(NativeWindow parent, ControllerCompletion completion) = 0;
    virtual ResponseRef createWebResourceResponse(StreamRef body, int statusCode, std::u16string_view reasonPhrase,
                                                  std::u16string_view headers) = 0;
};

struct EnvironmentOptions {
    std::u16string additionalBrowserArguments;
    std::u16string targetCompatibleBrowserVersion = u"149.0.4022.49";
};

// The platform's entry points. An empty browserFolder means the installed
// browser. A failure result means the completion never runs.
HResult createEnvironmentWithOptions(std::u16string_view browserFolder, std::u16string_view userDataFolder,
                                     const EnvironmentOptions& options, EnvironmentCompletion completion);
HResult availableBrowserVersionString(std::u16string_view browserFolder, std::u16string& version);
// Gives up the requests whose browser has not answered yet (the shell is
// ending): their completions never run and their browsers are ended at once.
void abandonEnvironmentRequests();
// Waits, bounded, for the browsers whose last reference has gone to end;
// true when no browser process of this run is running any more (its files
// in the data folder are then at rest).
bool waitForBrowsersToEnd();
// Once they have ended: whether every browser of this run ended by itself
// with exit code 0 once told to close, and so wrote out all it keeps on
// disk; false when one crashed or was killed, or none was closed.
bool browsersClosedCleanly();
// Before the data folder goes: what the browser keeps for its run outside
// it (Linux: the folder of its singleton socket, in the user's temporary
// folder when the data folder's path is too long for a socket address).
void removeBrowserTemporaryFiles(std::u16string_view userDataFolder);
