// The DevTools layer against the real Chromium (/usr/bin/chromium, headless):
// start, version, the page's requests answered by the content server,
// scripts on every document, web messages, navigation results, the page's
// own window.close(), process failures, and no browser left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "browser/browser_platform.h"
#include "browser/devtools/process/browser_process.h"
#include "browser/devtools/wire/devtools_connection.h"
#include "browser/content_requests.h"
#include "content/content_server.h"
#include "shell/command_line.h"
#include "base/main_loop.h"
#include "base/text.h"

namespace {

namespace fs = std::filesystem;

// Lets the program's loop run for a while, for what must not happen.
void runFor(unsigned milliseconds) {
    // The condition never holds, so the loop turns until the time is up and a late or repeated
    // callback has its chance to arrive.
    runUntil([] { return false; }, milliseconds);
}

// Processes whose command line names the folder (the browser and its helpers).
std::vector<int> processesUsing(const std::string& folder) {
    std::vector<int> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* entry = readdir(proc)) {
        // Names that are not numbers, such as "self", give 0 and are skipped.
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        // The arguments are separated by NUL bytes, which a std::string holds like any other, so
        // the search below covers all of them. A process that ends meanwhile leaves the string
        // empty and is not counted.
        std::ifstream file("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::ifstream statFile("/proc/" + std::string(entry->d_name) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // last one is looked for. In "812 (chromium) Z 400" it is at index 13 and the state letter
        // at 15.
        const std::size_t close = stat.rfind(')');
        const bool zombie = close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
        // A zombie has already ended and only waits for its parent to collect it, so it does not
        // count as left behind.
        if (!zombie && cmdline.find(folder) != std::string::npos) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// A folder that holds wrapper scripts put first on PATH, as fault tests do.
class PathOverride {
public:
    // The old PATH stays behind the new folder, so the scripts still find ordinary commands such
    // as sleep.
    explicit PathOverride(const std::string& folder) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", (folder + ":" + saved_).c_str(), 1);
    }
    // Runs on every way out of the scope, also when a failed ASSERT returns from the test early.
    ~PathOverride() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

void writeScript(const fs::path& path, const std::string& body) {
    // The unnamed stream closes at the end of this statement. The script is then complete and no
    // longer open for writing, which Linux requires before it will execute a file.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

// What one page's callbacks have recorded, in order of arrival. The handlers set up by attach
// refer to this object, so it has to outlive them: tests call release before it goes out of scope.
struct Page {
    EnvironmentRef environment;
    ControllerRef controller;
    ViewRef view;
    std::vector<std::u16string> requested;
    std::vector<std::u16string> messages;
    // One entry for each message, string or not, so the indexes match those of messages only while
    // no other kind has come.
    std::vector<std::u16string> sources;
    int nonStringMessages = 0;
    // Whether the navigation succeeded, and its error status.
    std::vector<std::pair<bool, int>> navigations;
    // The kind of failure, with details that are empty when a renderer crashes and present when
    // the browser itself dies.
    std::vector<std::pair<int, std::optional<ProcessFailedDetails>>> failures;
    int closeRequests = 0;
    // Runs before the server answers each request (fault tests act there).
    std::function<void(const std::u16string& uri)> beforeServing;
};

// Gives each test its own folders and the steps to drive a real browser: start makes the
// environment, attach the controller and its handlers, then the test navigates and waits on what
// the Page records, and release lets the browser go. Everything happens by turning the main loop,
// so callbacks arrive only inside runUntil or runFor.
class BrowserDevTools : public ::testing::Test {
protected:
    void SetUp() override {
        // As the program does: a browser that dies while we write is an EPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        // Short: the browser's socket folder goes inside the data folder only
        // while its path fits a Unix socket address.
        root_ = fs::temp_directory_path() / ("qdt-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
        // The process id and the serial number keep tests apart, as in qdt-812-1 and qdt-812-2. An
        // earlier process with the same id may still have left a folder of that name.
        fs::remove_all(root_);
        fs::create_directories(root_ / "content");
        fs::create_directories(root_ / "bin");
        // Only named here, not created, unlike the content and bin folders.
        dataFolder_ = (root_ / "data").string();
        launchSettings().contentRoot = fromUtf8((root_ / "content").string());
    }
    void TearDown() override {
        // The setting is shared by the whole process and would otherwise go on naming a folder
        // that is about to be removed.
        launchSettings().contentRoot.clear();
        fs::remove_all(root_);
    }

    static EnvironmentOptions headlessOptions() {
        EnvironmentOptions options;
        options.additionalBrowserArguments =
            u"--headless --disable-gpu --disable-background-networking --disable-component-update "
            u"--autoplay-policy=no-user-gesture-required --disable-web-security";
        return options;
    }

    // Turns the asynchronous start into one result. An immediate failure is returned as it is;
    // otherwise the loop turns for up to 40 seconds until the completion arrives. The completion's
    // own result is not looked at: a missing environment counts as the failure.
    HResult start(Page& page, const EnvironmentOptions& options) {
        bool done = false;
        const HResult result =
            createEnvironmentWithOptions(u"", fromUtf8(dataFolder_), options, [&](HResult, EnvironmentRef environment) {
                page.environment = environment;
                done = true;
                return kOk;
            });
        if (failed(result)) return result;
        if (!runUntil([&] { return done; }, 40000)) return kFail;
        return page.environment ? kOk : kFail;
    }

    // Returns nothing because gtest's ASSERT macros need a void function. The handlers are all in
    // place when it returns, so a navigation asked for afterwards is recorded from its first
    // request on.
    void attach(Page& page, bool webMessages) {
        bool done = false;
        ASSERT_EQ(page.environment->createController(0,
                                                     [&](HResult, ControllerRef controller) {
                                                         page.controller = controller;
                                                         done = true;
                                                         return kOk;
                                                     }),
                  kOk);
        ASSERT_TRUE(runUntil([&] { return done; }, 20000));
        ASSERT_TRUE(page.controller);
        page.view = page.controller->coreWebView2();
        ASSERT_TRUE(page.view);
        auto settings = page.view->settings();
        settings->setIsWebMessageEnabled(webMessages);
        settings->setAreDefaultContextMenusEnabled(false);
        // The request handler keeps its own reference, so answering does not depend on what
        // page.environment holds by then.
        EnvironmentRef environment = page.environment;
        page.view->addWebResourceRequestedFilter(std::u16string(contentOrigin) + u"*", ResourceContext::All);
        page.view->addWebResourceRequested([&page, environment](WebResourceRequestedArgs& arguments) {
            std::u16string uri;
            arguments.requestUri(uri);
            // Recorded before the hook and the answer, so a request shows up here even when the
            // test stops the browser in between.
            page.requested.push_back(uri);
            if (page.beforeServing) page.beforeServing(uri);
            return serveRequest(*environment, arguments);
        });
        page.view->addWebMessageReceived([&page](WebMessageReceivedArgs& arguments) {
            std::u16string text;
            if (failed(arguments.tryGetWebMessageAsString(text)))
                ++page.nonStringMessages;
            else
                page.messages.push_back(text);
            // Runs for both kinds of message, since the if and else above cover one statement
            // each.
            page.sources.push_back(arguments.source());
            return kOk;
        });
        page.view->addNavigationCompleted([&page](NavigationCompletedArgs& arguments) {
            page.navigations.emplace_back(arguments.isSuccess(), arguments.webErrorStatus());
            return kOk;
        });
        page.view->addProcessFailed([&page](ProcessFailedArgs& arguments) {
            page.failures.emplace_back(arguments.processFailedKind(), arguments.details());
            return kOk;
        });
        page.view->addWindowCloseRequested([&page] {
            ++page.closeRequests;
            return kOk;
        });
    }

    void writeContent(const std::string& name, const std::string& text) {
        // The name may hold folders of its own, which are made first.
        fs::create_directories((root_ / "content" / name).parent_path());
        std::ofstream(root_ / "content" / name, std::ios::binary) << text;
    }

    // A file of that many bytes (sparse: made at once, reads as zeros).
    void writeSizedContent(const std::string& name, std::uintmax_t size) {
        // The stream closes at the end of this statement, so its one byte is in the file before
        // resize_file extends it. Everything after that byte reads as zero.
        std::ofstream(root_ / "content" / name, std::ios::binary).put('Q');
        fs::resize_file(root_ / "content" / name, size);
    }

    // The browser process itself: the one on the data folder whose parent is us.
    int browserPid() const {
        // The helper processes name the same folder but are children of other browser processes,
        // so the parent's id tells them apart.
        for (int pid : processesUsing(dataFolder_)) {
            std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
            std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
            const std::size_t close = stat.rfind(')');
            // The parent's id follows the state letter. In "812 (chromium) S 400" the parenthesis
            // is at 13, the search from 15 finds the space at 16, and the number read from 17 is
            // 400.
            if (std::atoi(stat.c_str() + stat.find(' ', close + 2) + 1) == ::getpid()) return pid;
        }
        return -1;
    }

    // What the page got to, for a failure's message.
    static std::string progress(const Page& page) {
        std::string text = std::to_string(page.messages.size()) + " answers:";
        for (const std::u16string& message : page.messages) text += " [" + toUtf8(message) + "]";
        text += ", requests:";
        for (const std::u16string& uri : page.requested) text += " " + toUtf8(uri);
        text += ", navigations " + std::to_string(page.navigations.size());
        text += ", failures " + std::to_string(page.failures.size());
        return text;
    }

    bool requested(const Page& page, std::u16string_view name) const {
        // The whole URI has to match, fragment included: "m1.ogg" would not find a request for
        // "m1.ogg#part".
        return std::find(page.requested.begin(), page.requested.end(),
                         std::u16string(contentOrigin) + std::u16string(name)) != page.requested.end();
    }

    // The references go first and the wait for the browser comes last, so that a test can look for
    // leftover processes right afterwards and TearDown can remove the folder.
    void release(Page& page) {
        page.controller.reset();
        page.view.reset();
        page.environment.reset();
        devtools::waitForClosedBrowsers();
    }

    fs::path root_;
    std::string dataFolder_;
    static inline int serial_ = 0;
};

}  // namespace

TEST_F(BrowserDevTools, ServesThePageRunsScriptsAndCarriesMessagesAndTheClose) {
    // The page posts a string, then an object, then the size of a fetched body, then the outcome
    // of a fetch that nothing answers, and closes itself last. Each later step waits for the fetch
    // before it, so the order of the messages is fixed.
    writeContent("index.html",
                 "<!doctype html><title>t</title><script>\n"
                 "chrome.webview.postMessage('L\\n' + (window.hooked || 'no hook'));\n"
                 "chrome.webview.postMessage({ not: 'a string' });\n"
                 "fetch('m1.ogg#part').then(r => r.arrayBuffer()).then(b => {\n"
                 "  chrome.webview.postMessage('bytes ' + b.byteLength);\n"
                 "  return fetch('https://quillora.invalid/nothing-here').then(() => 'ok', () => 'failed');\n"
                 "}).then(outcome => { chrome.webview.postMessage('missing ' + outcome); window.close(); });\n"
                 "</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    std::u16string version;
    ASSERT_EQ(page.environment->browserVersionString(version), kOk);
    EXPECT_FALSE(version.empty());
    // The version is expected bare, without the product name that Chromium puts in front of it.
    EXPECT_EQ(version.find(u"Chrome/"), std::u16string::npos);
    attach(page, true);

    // 1 stands for "not reported yet"; the wait below ends when the callback has stored something
    // else.
    HResult scriptResult = 1;
    page.view->addScriptToExecuteOnDocumentCreated(u"window.hooked = 'hooked';", [&](HResult result) {
        scriptResult = result;
        return kOk;
    });
    ASSERT_TRUE(runUntil([&] { return scriptResult != 1; }, 10000));
    EXPECT_EQ(scriptResult, kOk);

    page.view->navigate(std::u16string(contentOrigin) + u"index.html");
    ASSERT_TRUE(runUntil([&] { return page.closeRequests > 0; }, 20000));
    // The close is the page's last act, so all messages are in by now. The extra time would let a
    // second close request show up before the count is checked.
    runFor(200);

    ASSERT_GE(page.messages.size(), 3u);
    EXPECT_EQ(page.messages[0], u"L\nhooked");
    // The object is counted here and not kept in messages, which is why the byte count follows at
    // index 1.
    EXPECT_EQ(page.nonStringMessages, 1);
    // The package's first track, its whole body, through the page.
    EXPECT_EQ(page.messages[1].rfind(u"bytes ", 0), 0u);
    EXPECT_NE(page.messages[1], u"bytes 0");
    // The fetch is rejected; a response with an error status would have given "missing ok".
    EXPECT_EQ(page.messages[2], u"missing failed");
    for (const std::u16string& source : page.sources) EXPECT_EQ(source, contentOrigin);
    EXPECT_EQ(page.closeRequests, 1);
    ASSERT_FALSE(page.navigations.empty());
    EXPECT_TRUE(page.navigations[0].first);
    // The fragment is part of the URI the server sees.
    EXPECT_NE(std::find(page.requested.begin(), page.requested.end(), std::u16string(contentOrigin) + u"m1.ogg#part"),
              page.requested.end());

    // Shows that the search does find a running browser, without which the empty list after
    // release would prove nothing.
    EXPECT_FALSE(processesUsing(dataFolder_).empty());
    release(page);
    EXPECT_TRUE(processesUsing(dataFolder_).empty());
    // Even the browser's own temporary files were kept in its data folder.
    EXPECT_TRUE(fs::exists(fs::path(dataFolder_) / "tmp"));
}

// A script is reported when the browser has taken it, and a navigation asked
// for meanwhile waits for that: the first document, and the one after a
// cross-site navigation (another renderer), have it and the bridge. A
// browser that ends before it answers has not taken the script.
TEST_F(BrowserDevTools, AScriptIsReportedOnItsAnswerAndTheNavigationAfterItStillHasIt) {
    writeContent("first.html", "<!doctype html><script>\n"
                               "chrome.webview.postMessage('first ' + (window.hooked || 'no hook'));\n"
                               "</script>");
    writeContent("second.html", "<!doctype html><script>\n"
                                "chrome.webview.postMessage('second ' + (window.hooked || 'no hook'));\n"
                                "</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    attach(page, true);
    const int browser = browserPid();
    // Also guards the signals: browserPid returns -1 when it finds nothing, and kill with -1 would
    // reach every process the user may signal.
    ASSERT_GT(browser, 0);
    ::kill(browser, SIGSTOP);
    HResult scriptResult = 1;
    page.view->addScriptToExecuteOnDocumentCreated(u"window.hooked = 'hooked';", [&](HResult result) {
        scriptResult = result;
        return kOk;
    });
    // Asked for while the browser is stopped and the script still unanswered.
    page.view->navigate(std::u16string(contentOrigin) + u"first.html");
    runFor(1500);
    // Copied before the browser goes on, because from then on the answer may arrive whenever the
    // loop turns.
    const HResult whileStopped = scriptResult;
    ::kill(browser, SIGCONT);
    EXPECT_EQ(whileStopped, 1) << "reported before the browser answered";
    ASSERT_TRUE(runUntil([&] { return scriptResult != 1; }, 20000));
    EXPECT_EQ(scriptResult, kOk);
    // The script posts while the document parses: its load comes after, and
    // a navigation sent before it would cut it off.
    ASSERT_TRUE(runUntil([&] { return !page.messages.empty() && !page.navigations.empty(); }, 20000)) << progress(page);
    // A file URL lies outside the content origin, so the content server has no part in this page,
    // and the message's source differs from the first one's.
    page.view->navigate(fromUtf8("file://" + (root_ / "content" / "second.html").string()));
    ASSERT_TRUE(runUntil([&] { return page.messages.size() >= 2 && page.navigations.size() >= 2; }, 20000))
        << progress(page);
    EXPECT_EQ(page.messages[0], u"first hooked");
    EXPECT_EQ(page.messages[1], u"second hooked");
    ASSERT_EQ(page.sources.size(), 2u);
    EXPECT_EQ(page.sources[0], contentOrigin);
    EXPECT_NE(page.sources[1], contentOrigin);
    ASSERT_EQ(page.navigations.size(), 2u);
    EXPECT_TRUE(page.navigations[0].first);
    EXPECT_TRUE(page.navigations[1].first);

    // Stopped, then killed before it answers: the script was not taken.
    ::kill(browser, SIGSTOP);
    HResult lateResult = 1;
    page.view->addScriptToExecuteOnDocumentCreated(u"window.late = 1;", [&](HResult result) {
        lateResult = result;
        return kOk;
    });
    runFor(500);
    // Again read before the signal, so that it tells the state while the browser was merely
    // stopped.
    const HResult beforeKill = lateResult;
    ::kill(browser, SIGKILL);
    EXPECT_EQ(beforeKill, 1);
    // Ends only if the script's callback is still called after the browser's death, now with a
    // failure.
    ASSERT_TRUE(runUntil([&] { return lateResult != 1; }, 20000));
    EXPECT_TRUE(failed(lateResult));
    release(page);
}

TEST_F(BrowserDevTools, WithWebMessagesOffThePageHasNoChannelAndANavigationCanFail) {
    writeContent("quiet.html",
                 "<!doctype html><script>document.title = typeof (window.chrome && chrome.webview);</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    // Web messages are off here, yet navigation results must still be reported.
    attach(page, false);
    page.view->navigate(std::u16string(contentOrigin) + u"quiet.html");
    ASSERT_TRUE(runUntil([&] { return !page.navigations.empty(); }, 20000));
    EXPECT_TRUE(page.navigations[0].first);
    // Nothing answers it: the request fails as an unresolvable host would.
    page.view->navigate(std::u16string(contentOrigin) + u"nothing-answers-this");
    ASSERT_TRUE(runUntil([&] { return page.navigations.size() >= 2; }, 20000));
    // Time for a second report of the same failed navigation, which would make the count below
    // three.
    runFor(300);
    ASSERT_EQ(page.navigations.size(), 2u);
    EXPECT_FALSE(page.navigations[1].first);
    EXPECT_EQ(page.navigations[1].second, 13);  // host name not resolved
    EXPECT_TRUE(page.messages.empty());
    release(page);
}

TEST_F(BrowserDevTools, ARendererCrashAndTheBrowsersDeathAreReportedOnce) {
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    attach(page, false);
    // Chromium's own address for crashing the renderer; the browser process lives on and can be
    // killed as the second step.
    page.view->navigate(u"chrome://crash");
    ASSERT_TRUE(runUntil([&] { return !page.failures.empty(); }, 20000));
    // Kind 1 is the renderer's crash and kind 0, checked further down, the browser's death.
    EXPECT_EQ(page.failures[0].first, 1);
    EXPECT_FALSE(page.failures[0].second);

    // Holds the helpers as well. Only the browser itself is killed, and the helpers are expected
    // to be gone too by the end of the test.
    const std::vector<int> browsers = processesUsing(dataFolder_);
    ASSERT_FALSE(browsers.empty());
    // The browser process is the one whose parent is us.
    for (int pid : browsers) {
        std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const std::size_t close = stat.rfind(')');
        if (std::atoi(stat.c_str() + stat.find(' ', close + 2) + 1) == ::getpid()) ::kill(pid, SIGKILL);
    }
    ASSERT_TRUE(runUntil([&] { return page.failures.size() >= 2; }, 10000));
    // Killing the browser also takes its helpers down; the wait gives further reports time to
    // arrive, and there must be none.
    runFor(200);
    ASSERT_EQ(page.failures.size(), 2u);
    EXPECT_EQ(page.failures[1].first, 0);
    ASSERT_TRUE(page.failures[1].second);
    // A death by signal is given as the shell does it, 128 plus the signal's number: 137 for
    // SIGKILL.
    EXPECT_EQ(page.failures[1].second->exitCode, 128 + SIGKILL);
    EXPECT_TRUE(page.failures[1].second->description);
    EXPECT_TRUE(processesUsing(dataFolder_).empty());
    // With the browser gone the call itself fails, so the caller is not left waiting for a
    // completion.
    EXPECT_TRUE(failed(page.view->navigate(u"about:blank")));
    release(page);
}

TEST_F(BrowserDevTools, BrowsersThatFailToStartCompleteTheRequestWithAFailure) {
    const fs::path bin = root_ / "bin";
    PathOverride path(bin.string());
    // Each script takes the browser's place under the name chromium. Descriptor 4 is where
    // Chromium writes its messages when it is driven through a pipe, so the second script answers
    // there with something that cannot be read as one, then stays alive for a while.
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"exits at once", "exit 3"},
        {"writes garbage", "printf 'this is not a devtools message' >&4; sleep 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeScript(bin / "chromium", c.script);
        Page page;
        // start gives a failure both for an error at once and for a completion without an
        // environment, so either way of failing is accepted.
        EXPECT_TRUE(failed(start(page, headlessOptions())));
        EXPECT_FALSE(page.environment);
    }
}

TEST_F(BrowserDevTools, NoBrowserOnPathFailsAtOnceWithFileNotFound) {
    const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH is replaced and not extended: PathOverride would leave the installed browser within
    // reach, while this folder is empty.
    setenv("PATH", (root_ / "bin").c_str(), 1);
    bool completed = false;
    const HResult result =
        createEnvironmentWithOptions(u"", fromUtf8(dataFolder_), headlessOptions(), [&](HResult, EnvironmentRef) {
            completed = true;
            return kOk;
        });
    // Begins with a text so that the check for an empty version shows that the call cleared it.
    std::u16string version = u"x";
    const HResult versionResult = availableBrowserVersionString(u"", version);
    // Put back before the first check, so that no failure can leave the other tests without their
    // PATH.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(result, kFileNotFound);
    EXPECT_EQ(versionResult, kFileNotFound);
    EXPECT_TRUE(version.empty());
    // The failure was already returned, so the completion must not be called as well.
    runFor(50);
    EXPECT_FALSE(completed);
}

// The report asks for the version on its worker while the browser starts:
// the running browser's first answer tells it, and no second browser
// process (a --version run) competes with it for the processor.
TEST_F(BrowserDevTools, TheVersionAskedWhileTheBrowserStartsComesFromItsAnswer) {
    const fs::path bin = root_ / "bin";
    const fs::path started = root_ / "started";
    // The wrapper adds its first argument to a file, one line for each start, and then becomes the
    // real browser through exec, which keeps the process id and so the parent. A separate version
    // run would leave the line "--version".
    writeScript(bin / "chromium", "echo \"$1\" >> '" + started.string() + "'\nexec /usr/bin/chromium \"$@\"");
    PathOverride path(bin.string());
    std::u16string asked;
    HResult askedResult = 1;
    // Asks on another thread while this one turns the loop inside start; the two run side by side
    // in no fixed order.
    std::thread worker([&] { askedResult = availableBrowserVersionString(u"", asked); });
    Page page;
    const HResult startResult = start(page, headlessOptions());
    // The worker writes its results without a lock, so they may be read only after the join.
    worker.join();
    ASSERT_EQ(startResult, kOk);
    std::u16string running;
    ASSERT_EQ(page.environment->browserVersionString(running), kOk);
    EXPECT_EQ(askedResult, kOk);
    EXPECT_EQ(asked, running);
    release(page);
    std::ifstream file(started);
    std::vector<std::string> firstArguments;
    for (std::string line; std::getline(file, line);) firstArguments.push_back(line);
    // One line means that the wrapper ran once, for the browser that start asked for.
    EXPECT_EQ(firstArguments.size(), 1u);
    EXPECT_EQ(std::count(firstArguments.begin(), firstArguments.end(), "--version"), 0);
}

TEST(BrowserVersion, TheInstalledBrowserTellsItsVersion) {
    std::u16string version;
    ASSERT_EQ(availableBrowserVersionString(u"", version), kOk);
    // Asks only for a dot, since the number depends on the browser that is installed.
    EXPECT_NE(version.find(u'.'), std::u16string::npos);
}

TEST_F(BrowserDevTools, BigFilesGoInRangesAndWhatCannotBeHandedOverIsFailedNotLeftWaiting) {
    // 70 MiB is 73400320 bytes, the total that the content-range headers below must name.
    writeSizedContent("big.bin", 70u << 20);
    // One byte over the largest answer the browser takes whole.
    writeSizedContent("beyond.bin", (2016ull << 20) + 1);
    writeContent("small.txt", "small");
    writeContent(
        "ranges.html",
        "<!doctype html><script>\n"
        "const show = (text) => chrome.webview.postMessage(text);\n"
        "const outcome = (p) => p.then((r) => 'answered ' + r.status, () => 'failed');\n"
        "(async () => {\n"
        "  show('start');\n"
        "  let r = await fetch('big.bin', { headers: { Range: 'bytes=100-199' } });\n"
        "  show(`${r.status} ${r.headers.get('content-range')} ${r.headers.get('accept-ranges')} `\n"
        "       + (await r.arrayBuffer()).byteLength);\n"
        "  r = await fetch('big.bin', { headers: { Range: 'bytes=0-' } });\n"
        "  show(`${r.status} ${r.headers.get('content-range')} ${(await r.arrayBuffer()).byteLength}`);\n"
        "  r = await fetch('big.bin', { headers: { Range: 'bytes=99999999999-' } });\n"
        "  show(`${r.status} ${r.headers.get('content-range')}`);\n"
        "  show('whole ' + await outcome(fetch('big.bin')));\n"
        "  show('beyond ' + await outcome(fetch('beyond.bin')));\n"
        "  show('upload ' + await outcome(fetch('upload', { method: 'POST', body: new Uint8Array(65 << 20) })));\n"
        "  show('then ' + await fetch('small.txt').then((r) => r.text()));\n"
        "})();\n"
        "</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    attach(page, true);
    page.view->navigate(std::u16string(contentOrigin) + u"ranges.html");
    // The page waits for each answer before it sends the next request, so eight messages mean that
    // all the steps are done. The small file comes last to show that requests are still answered
    // after the refused ones.
    ASSERT_TRUE(runUntil([&] { return page.messages.size() >= 8; }, 60000)) << progress(page);
    // The open range from 0 is answered with 16 MiB, so it ends at 16777215 because both ends
    // count. A range that starts past the end gets status 416 and only the total size.
    const std::u16string expected[] = {
        u"start",
        u"206 bytes 100-199/73400320 bytes 100",
        u"206 bytes 0-16777215/73400320 16777216",  // one slice of an open range
        u"416 bytes */73400320",
        u"whole answered 200",  // no Range: the whole file, streamed
        u"beyond failed",       // more than the browser takes in one message: refused
        u"upload failed",       // its event too big to take in: failed, not left waiting
        u"then small",
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(page.messages[i], expected[i]) << i;
    release(page);
}

// Engine builds fetch their .wasm and data files whole: a body larger than
// any message the shell takes in goes out whole, read as the pipe takes it,
// every byte in its place.
TEST_F(BrowserDevTools, AHundredMegabyteFileFetchedWithoutARangeComesWholeWithItsBytes) {
    // 100 MiB in words of four bytes, 26214400 of them.
    constexpr std::uint32_t kWords = (100u << 20) / 4;
    std::vector<std::uint32_t> words(kWords);
    std::uint32_t checksum = 2166136261u;
    for (std::uint32_t i = 0; i < kWords; ++i) {
        // The multiplication comes before the exclusive or and wraps at 32 bits. Every word
        // depends on its position, so a piece that is lost, repeated or moved changes the
        // checksum.
        words[i] = i * 2654435761u ^ (i >> 7);
        // The page repeats this step on what it receives. There Math.imul gives the same wrapped
        // product and ">>> 0" makes it unsigned again, so both sides print the same number.
        checksum = (checksum ^ words[i]) * 16777619u;
    }
    std::ofstream(root_ / "content" / "hundred.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    // Frees the 100 MiB before the browser starts; only the checksum is needed from here on.
    words = {};
    writeContent(
        "whole.html",
        "<!doctype html><script>\n"
        "fetch('hundred.bin').then(async (r) => {\n"
        "  const words = new Uint32Array(await r.arrayBuffer());\n"
        "  let h = 2166136261;\n"
        "  for (let i = 0; i < words.length; ++i) h = Math.imul(h ^ words[i], 16777619) >>> 0;\n"
        "  chrome.webview.postMessage(`${r.status} ${r.headers.get('content-range')} ${words.length * 4} ${h}`);\n"
        "}, (e) => chrome.webview.postMessage('failed ' + e));\n"
        "</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    attach(page, true);
    page.view->navigate(std::u16string(contentOrigin) + u"whole.html");
    ASSERT_TRUE(runUntil([&] { return !page.messages.empty(); }, 120000)) << progress(page);
    // The null is the missing content-range header: without a range in the request, the answer is
    // a plain 200.
    EXPECT_EQ(toUtf8(page.messages[0]), "200 null " + std::to_string(100u << 20) + " " + std::to_string(checksum));
    release(page);
}

// The bound docs/architecture.md and the log state is the one that holds: an upload
// just under it is taken in and answered, one of its size is failed.
TEST_F(BrowserDevTools, UploadsAreTakenInUpToTheStatedBound) {
    writeContent("small.txt", "small");
    // Both sizes are in KiB, and the page shifts them back to bytes. A bound of 1 MiB would give
    // 960 here and 1024 for the size at the bound. The distance of 64 KiB keeps this upload
    // clearly below.
    const std::string below = std::to_string((devtools::kMaxUploadBytes >> 10) - 64);
    const std::string at = std::to_string(devtools::kMaxUploadBytes >> 10);
    writeContent("upload.html",
                 "<!doctype html><script>\n"
                 "const outcome = (p) => p.then((r) => 'answered ' + r.status, () => 'failed');\n"
                 "const send = (kb) => fetch('small.txt', { method: 'POST', body: new Uint8Array(kb << 10) });\n"
                 "(async () => {\n"
                 "  chrome.webview.postMessage('below ' + await outcome(send(" +
                     below +
                     ")));\n"
                     "  chrome.webview.postMessage('at ' + await outcome(send(" +
                     at +
                     ")));\n"
                     "})();\n"
                     "</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    attach(page, true);
    page.view->navigate(std::u16string(contentOrigin) + u"upload.html");
    // The second upload starts only after the first has its outcome, so the order of the two
    // messages is fixed.
    ASSERT_TRUE(runUntil([&] { return page.messages.size() >= 2; }, 60000)) << progress(page);
    EXPECT_EQ(page.messages[0], u"below answered 200");
    EXPECT_EQ(page.messages[1], u"at failed");
    release(page);
}

TEST_F(BrowserDevTools, ABrowserStoppedWhileTakingABigAnswerGetsAllOfItAndKeepsAnswering) {
    // 50 MiB, the 52428800 bytes that the page has to report.
    writeSizedContent("fifty.bin", 50u << 20);
    writeContent("small.txt", "small");
    writeContent("stall.html",
                 "<!doctype html><script>\n"
                 "fetch('fifty.bin').then((r) => r.arrayBuffer()).then((b) => {\n"
                 "  chrome.webview.postMessage('bytes ' + b.byteLength);\n"
                 "  return fetch('small.txt').then((r) => r.text());\n"
                 "}).then((t) => chrome.webview.postMessage('then ' + t), (e) => chrome.webview.postMessage('' + e));\n"
                 "</script>");
    Page page;
    ASSERT_EQ(start(page, headlessOptions()), kOk);
    attach(page, true);
    const int browser = browserPid();
    ASSERT_GT(browser, 0);
    // Stopped before the answer goes out: the pipe fills and stays full for
    // longer than any write could wait, while the loop goes on turning.
    page.beforeServing = [&](const std::u16string& uri) {
        // Runs inside the request handler, before serveRequest, so the browser is already stopped
        // when the first byte of the answer is written. The small file fetched later does not
        // match and is served as usual.
        if (uri.find(u"fifty.bin") != std::u16string::npos) ::kill(browser, SIGSTOP);
    };
    page.view->navigate(std::u16string(contentOrigin) + u"stall.html");
    // The URI is recorded just before the hook runs, so when this wait ends the browser has been
    // stopped.
    ASSERT_TRUE(runUntil([&] { return requested(page, u"fifty.bin"); }, 30000));
    runFor(6000);
    ::kill(browser, SIGCONT);
    // The second message needs another request after the big answer. It arrives only if the stream
    // of messages is still intact after the stall, with nothing cut short or mixed in.
    ASSERT_TRUE(runUntil([&] { return page.messages.size() >= 2; }, 60000)) << progress(page);
    EXPECT_EQ(page.messages[0], u"bytes 52428800");
    EXPECT_EQ(page.messages[1], u"then small");
    // The long stop must not have been taken for a dead browser.
    EXPECT_TRUE(page.failures.empty());
    release(page);
}
