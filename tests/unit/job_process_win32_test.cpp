// The browser process on Windows, against the fake browser: the pipe reaches
// it both ways and nothing else is inherited, replies come to the main
// thread in whole messages, every way the pipe can end is reported once with
// the real exit code, writes never block, and closing the job leaves no
// process behind.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "browser/devtools/wire/cbor.h"
#include "browser/devtools/process/win32/job_process_win32.h"
#include "unit/support/fake_browser_win32.h"

namespace {

using devtools::Value;
using win32browser::BrowserProcess;
using win32browser::PipeEnd;

// Builds one CBOR-encoded command; the id is what lets Recorder::reply find the answer later.
std::vector<unsigned char> command(int id, const char* method) {
    Value message = Value::object();
    message.set("id", Value(id));
    message.set("method", Value(method));
    return devtools::encodeCborMessage(message);
}

// Collects what the process handlers deliver. The handlers capture this object's address, so it
// must stay in place and outlive the BrowserProcess; the tests declare it before the browser,
// which is therefore destroyed first.
struct Recorder {
    std::vector<Value> messages;
    std::vector<PipeEnd> ends;
    int batches = 0;
    bool offMainThread = false;
    // Taken when the recorder is constructed, so it has to be created on the thread that later
    // pumps messages.
    DWORD mainThread = ::GetCurrentThreadId();

    win32browser::ProcessHandlers handlers() {
        return {[this](std::vector<std::vector<unsigned char>> batch) {
                    ++batches;
                    if (::GetCurrentThreadId() != mainThread) offMainThread = true;
                    // Bytes that do not decode are dropped silently, so a test that expects a
                    // reply sees it missing rather than garbled.
                    for (const auto& bytes : batch)
                        if (auto value = devtools::decodeCbor(bytes.data(), bytes.size())) messages.push_back(*value);
                },
                [this](const PipeEnd& end) { ends.push_back(end); }};
    }
    // Returns null until the reply has arrived. The pointer leads into the messages vector, and a
    // later batch may move its elements, so use it before pumping again.
    const Value* reply(int id) const {
        for (const Value& message : messages)
            if (message["id"].asInt() == id) return &message;
        return nullptr;
    }
};

// Gives null both when no fake browser is configured and when the start fails. Callers skip on the
// first case beforehand, so a null they see afterwards is a real failure.
std::unique_ptr<BrowserProcess> startFake(Recorder& recorder, std::vector<std::u16string> arguments) {
    const std::u16string fake = fakeBrowserPath();
    if (fake.empty()) return nullptr;
    return BrowserProcess::start(fake, arguments, recorder.handlers());
}

// An id that can no longer be opened counts as ended. Otherwise a wait of zero milliseconds only
// asks whether the process object is signalled, which happens at exit.
bool processEnded(DWORD pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

TEST(Win32BrowserProcess, PipeReachesTheBrowserBothWaysAndNothingElseIsInherited) {
    if (fakeBrowserPath().empty()) GTEST_SKIP() << "QUILLORA_FAKE_BROWSER names the fake browser";
    // The TRUE marks this event as inheritable, so a child created with plain handle inheritance
    // would receive it. That makes it a probe for handles leaking into the browser.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const HANDLE probe = ::CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_TRUE(probe);
    Recorder recorder;
    // An inherited handle keeps its numeric value in the child, so passing the number in decimal
    // is enough for the fake to test it. The digits are ASCII and can be widened one by one.
    auto browser = startFake(recorder, {u"--fake-window=none", u"--fake-probe-handle=" + [&] {
                                            const std::string digits =
                                                std::to_string(reinterpret_cast<std::uintptr_t>(probe));
                                            return std::u16string(digits.begin(), digits.end());
                                        }()});
    ASSERT_TRUE(browser);
    browser->write(command(1, "Browser.getVersion"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.reply(1); }));
    const Value& result = (*recorder.reply(1))["result"];
    EXPECT_EQ(result["product"].asString(), "Chrome/149.0.1.2");
    // The fake reports its own findings in this text; probe=closed is its answer for the handle
    // number passed above.
    EXPECT_EQ(result["fakeFacts"].asString(), "pipes=crt+switch probe=closed");
    EXPECT_FALSE(recorder.offMainThread);
    EXPECT_TRUE(recorder.ends.empty());
    ::CloseHandle(probe);
}

TEST(Win32BrowserProcess, ManyRepliesArriveWholeAndInOrderInFewBatches) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    Recorder recorder;
    auto browser = startFake(recorder, {u"--fake-window=none"});
    ASSERT_TRUE(browser);
    // One write holding 200 commands: the replies come back in a burst.
    std::vector<unsigned char> burst;
    // The encoded commands are joined without separators, so the receiver has to find each
    // message's end from the bytes themselves.
    for (int id = 1; id <= 200; ++id) {
        const auto one = command(id, "Page.enable");
        burst.insert(burst.end(), one.begin(), one.end());
    }
    browser->write(burst);
    ASSERT_TRUE(pumpUntil([&] { return recorder.messages.size() >= 200; }));
    for (int id = 1; id <= 200; ++id) EXPECT_EQ(recorder.messages[id - 1]["id"].asInt(), id);
    // With 200 messages in fewer than 200 batches, at least one batch must have carried several.
    EXPECT_LT(recorder.batches, 200) << "one wake-up per batch, not per message";
}

TEST(Win32BrowserProcess, EveryEndOfThePipeIsReportedOnceWithTheRealExitCode) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    // The first three modes end the process, so its exit code 21 must come through. Garbage is the
    // other kind of end: the process has not exited, so the code stays 0 and only unreadable is
    // set.
    struct Case {
        const char16_t* mode;
        const char* send;  // a command first, or none
        bool exited;
        DWORD code;
        bool unreadable;
    } cases[] = {
        {u"--fake-mode=exit-at-once", nullptr, true, 21, false},
        {u"--fake-mode=close-mid-message", "Browser.getVersion", true, 21, false},
        {u"--fake-mode=normal", "Browser.close", true, 21, false},
        {u"--fake-mode=garbage", nullptr, false, 0, true},
    };
    for (const Case& c : cases) {
        // The mode names are ASCII, so narrowing them character by character loses nothing in the
        // trace.
        SCOPED_TRACE(std::string(c.mode, c.mode + std::char_traits<char16_t>::length(c.mode)));
        Recorder recorder;
        auto browser = startFake(recorder, {c.mode, u"--fake-exit-code=21", u"--fake-window=none"});
        ASSERT_TRUE(browser);
        if (c.send) browser->write(command(1, c.send));
        ASSERT_TRUE(pumpUntil([&] { return !recorder.ends.empty(); }));
        // The condition is never true, so this pumps for the whole 100 ms and gives a second,
        // unwanted end report time to show up.
        pumpUntil([] { return false; }, 100);  // nothing more may follow
        ASSERT_EQ(recorder.ends.size(), 1u);
        EXPECT_EQ(recorder.ends[0].exited, c.exited);
        EXPECT_EQ(recorder.ends[0].exitCode, c.code);
        EXPECT_EQ(recorder.ends[0].unreadable, c.unreadable);
        if (c.exited) {
            // The process object must agree with the code already delivered in the end report.
            EXPECT_EQ(browser->exitCode(), std::optional<std::uint32_t>(c.code));
        }
        // Half a message is never handed on as one.
        for (const Value& message : recorder.messages) EXPECT_TRUE(message.isObject());
    }
}

TEST(Win32BrowserProcess, WritesToABrowserThatStoppedReadingNeverBlock) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    Recorder recorder;
    auto browser = startFake(recorder, {u"--fake-mode=ignore-close", u"--fake-window=none"});
    ASSERT_TRUE(browser);
    browser->write(command(1, "Browser.close"));
    // Waiting for this reply fixes the order: the large writes below must start only after the
    // fake has handled the close command, from which point it stops reading.
    ASSERT_TRUE(pumpUntil([&] { return recorder.reply(1); }));
    // Far more than the pipe holds; the browser reads none of it.
    Value big = Value::object();
    big.set("id", Value(2));
    big.set("method", Value("Fetch.fulfillRequest"));
    // Each body is 8 MiB (8u << 20 bytes), so the four writes below queue over 32 MiB.
    big.set("params", Value::object({{"body", Value::binary(Value::Bytes(8u << 20, 0x55))}}));
    const ULONGLONG before = ::GetTickCount64();
    for (int i = 0; i < 4; ++i) browser->write(devtools::encodeCborMessage(big));
    EXPECT_LT(::GetTickCount64() - before, 2000u);
    // The browser must still be running here, or its end after the reset would prove nothing.
    EXPECT_FALSE(browser->waitForExit(0));
    // The id has to be read first, since the object is gone after the reset.
    const DWORD pid = browser->processId();
    browser.reset();  // ends the hung browser and frees the blocked writer
    EXPECT_TRUE(processEnded(pid));
}

TEST(Win32BrowserProcess, ClosingTheJobEndsTheBrowserAndWhatItStarted) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    Recorder recorder;
    auto browser = startFake(recorder, {u"--fake-window=helper", u"--fake-mode=silence"});
    ASSERT_TRUE(browser);
    ASSERT_TRUE(pumpUntil([&] { return browser->processIds().size() == 2; }, 15000)) << "the helper joins the job";
    std::vector<HANDLE> processes;
    // Handles are opened while both processes live. An open handle keeps the process object, so
    // its end can still be observed after the job is closed and the id cannot pass to another
    // process.
    for (const std::uint32_t pid : browser->processIds()) {
        const HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
        ASSERT_TRUE(process) << pid;
        processes.push_back(process);
        // The job lists a process from its creation on; Wine's server
        // crashes when one is killed before its first thread has started
        // (on a loaded machine that takes a while), so both are running
        // their message loops first.
        EXPECT_EQ(::WaitForInputIdle(process, 30000), 0u) << pid;
    }
    // FALSE waits for either process, so a timeout shows that neither has ended yet. After the
    // reset TRUE waits for both, so a surviving helper fails the test.
    EXPECT_EQ(::WaitForMultipleObjects(2, processes.data(), FALSE, 0), WAIT_TIMEOUT);
    browser.reset();
    EXPECT_EQ(::WaitForMultipleObjects(2, processes.data(), TRUE, 5000), WAIT_OBJECT_0);
    for (const HANDLE process : processes) ::CloseHandle(process);
}

// Run only as the child of the test below: a shell that holds a browser
// and is then killed from outside.
TEST(Win32BrowserProcessHost, HoldsABrowserUntilKilled) {
    // The variable is set only by the parent test, so an ordinary run of the whole suite skips
    // this one at once.
    const char* pidFile = std::getenv("QUILLORA_BROWSER_HOST_FILE");
    if (!pidFile) GTEST_SKIP() << "started by TheBrowserEndsWithTheShellHoweverItEnds";
    Recorder recorder;
    // A browser hung on Browser.close: the end of its pipe does not end it.
    auto browser = startFake(recorder, {u"--fake-mode=ignore-close", u"--fake-window=none"});
    ASSERT_TRUE(browser);
    browser->write(command(1, "Browser.close"));
    ASSERT_TRUE(pumpUntil([&] { return recorder.reply(1); }));
    // The id is written under another name and then renamed. The parent polls for the final name
    // and so cannot read a half-written number. The temporary stream closes at the end of its
    // statement, before the rename.
    const std::string partial = std::string(pidFile) + ".partial";
    std::ofstream(partial) << browser->processId();
    ::MoveFileExA(partial.c_str(), pidFile, MOVEFILE_REPLACE_EXISTING);
    // Holds the browser until the parent kills this process; after a minute it gives up, so a
    // failed parent leaves no host behind for good.
    pumpUntil([] { return false; }, 60000);
}

TEST(Win32BrowserProcess, TheBrowserEndsWithTheShellHoweverItEnds) {
    if (fakeBrowserPath().empty()) GTEST_SKIP();
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // This process's id in the name keeps runs at the same time apart, and deleting the file first
    // removes an id left by an earlier run.
    const std::wstring pidFile =
        std::wstring(temp) + L"quillora-host-" + std::to_wstring(::GetCurrentProcessId()) + L".pid";
    ::DeleteFileW(pidFile.c_str());
    ::SetEnvironmentVariableW(L"QUILLORA_BROWSER_HOST_FILE", pidFile.c_str());
    // CreateProcessW may write into its command line buffer, so the string must not be const.
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=Win32BrowserProcessHost.HoldsABrowserUntilKilled";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION host = {};
    // The null environment makes the child copy this process's variables at creation. The variable
    // is therefore set before the call and removed right after it, so that the host test still
    // skips in this process.
    const BOOL started =
        ::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &host);
    ::SetEnvironmentVariableW(L"QUILLORA_BROWSER_HOST_FILE", nullptr);
    ASSERT_TRUE(started);
    DWORD browserPid = 0;
    // Until the host has renamed its file, opening or reading fails and the condition is simply
    // tried again.
    ASSERT_TRUE(pumpUntil([&] {
        std::ifstream in {std::filesystem::path(pidFile)};
        return in >> browserPid && browserPid != 0;
    }));
    // Opened before the host is killed, so the wait below concerns this very process even if its
    // id is reused.
    const HANDLE browser = ::OpenProcess(SYNCHRONIZE, FALSE, browserPid);
    ASSERT_TRUE(browser);
    EXPECT_EQ(::WaitForSingleObject(browser, 0), WAIT_TIMEOUT);
    // As a crash would: no destructor of the shell's runs.
    ::TerminateProcess(host.hProcess, 3);
    EXPECT_EQ(::WaitForSingleObject(browser, 5000), WAIT_OBJECT_0) << "the job ended the browser with its shell";
    ::CloseHandle(browser);
    ::CloseHandle(host.hThread);
    ::CloseHandle(host.hProcess);
    ::DeleteFileW(pidFile.c_str());
}

TEST(Win32BrowserProcess, CommandLineReadsBackAsTheSameArguments) {
    // Each argument strains one quoting rule. An empty one needs a pair of quotes to exist at all.
    // A backslash at the end of a quoted argument must be doubled, or it would escape the closing
    // quote; backslashes before a quote mark need the same care, while those elsewhere stay
    // single.
    const std::vector<std::u16string> arguments = {
        u"plain",
        u"two words",
        u"",
        u"quote\"inside",
        u"C:\\dir with space\\",
        u"back\\\\slashes\\\"quote",
        u"--user-data-dir=C:\\Users\\A B\\data",
        u"tab\there",
    };
    const std::u16string line = win32browser::buildCommandLine(u"C:\\Program Files\\B\\b.exe", arguments);
    int count = 0;
    // Windows' own parser is the judge here. Its wchar_t is 16 bits wide, so the cast keeps the
    // code units as they are.
    wchar_t** parsed = ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
    ASSERT_TRUE(parsed);
    // The program path comes first in the parsed list, hence one more than the arguments and the i
    // + 1 below.
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
    EXPECT_EQ(std::wstring(parsed[0]), L"C:\\Program Files\\B\\b.exe");
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(parsed[i + 1])), arguments[i]) << i;
    ::LocalFree(parsed);
}

}  // namespace
