// The game document and the five tracks fetched by the fake browser through
// the Windows layer (the job object process and its pipe threads, the
// posted reader, the DevTools core, the content server from this program's
// resources), timed from the navigation to the fake's report of the last
// track, with the CPU time of this process and of the fake per fetch. Run
// under Wine by scripts/bench-windows.sh, which registers the fake as Edge
// and gives it its switches (--fake-stay, --fake-window=none).
// With "page" the browser is a real Chromium (through the relay of
// tests/chromium_relay/, registered as Edge): it loads the page of the Linux
// content bench (bench/fetch_page.h) from a start document folder, which
// fetches the six files at once, and the page's own time is taken, as the
// Linux bench takes it.
// Usage: content_fetch_win32_bench [fetches] [page]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/launch_settings.h"
#include "base/main_loop.h"
#include "base/text.h"
#include "bench/fetch_page.h"
#include "browser/browser_platform.h"
#include "browser/content_requests.h"
#include "browser/devtools/process/child_processes.h"

namespace {

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double nowMs() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double cpuMs(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    const auto ms = [](FILETIME t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

// The browser: every process below this one.
double browserCpuMs() {
    double total = 0;
    for (const devtools::ChildProcess& child : devtools::descendantProcesses(static_cast<int>(::GetCurrentProcessId())))
        if (const HANDLE process =
                ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child.pid))) {
            total += cpuMs(process);
            ::CloseHandle(process);
        }
    return total;
}

struct Browser {
    EnvironmentRef environment;
    ControllerRef controller;
    ViewRef view;
    int reported = 0;  // findings of the current fetch
    int asPackaged = 0;
    bool lastTrack = false;
    double answeringMs = -1;  // the fake's sum of its requests' pause to answer
    double pageMs = -1;       // the fetch page's own time ("done <ms> <bytes>")
    double pageBytes = 0;
} browser;

bool startBrowser(const std::filesystem::path& data, bool page) {
    bool done = false;
    EnvironmentOptions options;
    // The real browser as the Linux bench starts it.
    if (page)
        options.additionalBrowserArguments =
            u"--headless --disable-gpu --disable-background-networking --disable-component-update";
    if (failed(createEnvironmentWithOptions(u"", fromUtf8(data.string()), options, [&](HResult, EnvironmentRef e) {
            browser.environment = e;
            done = true;
            return kOk;
        })))
        return false;
    runUntil([&] { return done; }, 30000);
    if (!browser.environment) return false;
    done = false;
    browser.environment->createController(0, [&](HResult, ControllerRef c) {
        browser.controller = c;
        done = true;
        return kOk;
    });
    runUntil([&] { return done; }, 30000);
    if (!browser.controller) return false;
    browser.view = browser.controller->coreWebView2();
    browser.view->settings()->setIsWebMessageEnabled(true);
    EnvironmentRef environment = browser.environment;
    browser.view->addWebResourceRequestedFilter(std::u16string(contentOrigin) + u"*", ResourceContext::All);
    browser.view->addWebResourceRequested(
        [environment](WebResourceRequestedArgs& arguments) { return serveRequest(*environment, arguments); });
    browser.view->addWebMessageReceived([](WebMessageReceivedArgs& arguments) {
        std::u16string text;
        if (failed(arguments.tryGetWebMessageAsString(text))) return kOk;
        const std::string line = toUtf8(text);
        if (std::sscanf(line.c_str(), "done %lf %lf", &browser.pageMs, &browser.pageBytes) == 2) return kOk;
        if (line.rfind("L\nfake browser: ", 0) != 0) return kOk;
        double ms = 0;
        if (std::sscanf(line.c_str(), "L\nfake browser: answered in %lf ms", &ms) == 1) {
            browser.answeringMs = ms;
            return kOk;
        }
        ++browser.reported;
        if (line.find(" as packaged") != std::string::npos && line.find("NOT") == std::string::npos)
            ++browser.asPackaged;
        if (line.find("fake browser: m5.ogg ") != std::string::npos) browser.lastTrack = true;
        return kOk;
    });
    return true;
}

// The real browser loads the fetch page: its own time, or -1.
double pageFetchOnce() {
    browser.pageMs = -1;
    browser.view->navigate(std::u16string(contentOrigin) + u"bench.html?" +
                           fromUtf8(std::to_string(::GetTickCount64())));
    if (!runUntil([] { return browser.pageMs >= 0; }, 30000) || browser.pageBytes < 4e6) return -1;
    return browser.pageMs;
}

double fetchOnce() {
    browser.reported = browser.asPackaged = 0;
    browser.lastTrack = false;
    const double start = nowMs();
    browser.view->navigate(std::u16string(contentOrigin) + u"game.html");
    browser.answeringMs = -1;
    if (!runUntil([] { return browser.lastTrack && browser.answeringMs >= 0; }, 30000) || browser.asPackaged != 6)
        return -1;
    return nowMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int fetches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const bool page = argc > 2 && std::string(argv[2]) == "page";
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / ("qb-fetch-data-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(data);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("qb-fetch-root-" + std::to_string(::GetCurrentProcessId()));
    if (page) {
        std::filesystem::create_directories(root);
        std::ofstream(root / "bench.html", std::ios::binary) << kFetchPage;
        launchSettings().contentRoot = fromUtf8(root.string());
    }
    const auto once = page ? pageFetchOnce : fetchOnce;
    if (!startBrowser(data, page)) {
        std::fprintf(stderr, "no browser (is the fake browser registered as Edge?)\n");
        return 1;
    }
    if (once() < 0) {  // a warm-up, not counted
        std::fprintf(stderr, page ? "the page did not report its fetch\n"
                                  : "the fake browser did not get the files as packaged\n");
        return 1;
    }
    std::vector<double> times, answering;
    const HANDLE self = ::GetCurrentProcess();
    const double shellBefore = cpuMs(self), browserBefore = browserCpuMs();
    for (int i = 0; i < fetches; ++i) {
        const double ms = once();
        if (ms < 0) {
            std::fprintf(stderr, "fetch %d failed\n", i + 1);
            return 1;
        }
        times.push_back(ms);
        answering.push_back(browser.answeringMs);
    }
    const double shellSpent = cpuMs(self) - shellBefore, browserSpent = browserCpuMs() - browserBefore;
    if (page) {
        // Chromium runs on Linux, out of this process's sight; the stand-in's
        // CPU time, as Wine 8 tells it, came out equal to this process's own
        // round after round, so it is left out.
        std::printf("windows layer under Wine, Chromium through the relay: median page fetch of the document and 5 "
                    "tracks %.1f ms (%d fetches, %.1f..%.1f ms); CPU ms per fetch: shell %.1f\n",
                    median(times), fetches, *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), shellSpent / fetches);
    } else {
        // The rest of a fetch is the fake's own work (reading and comparing the
        // packaged files) and the messages between the requests.
        std::printf("windows layer under Wine, fake browser: median fetch of the document and 5 tracks %.1f ms "
                    "(%d fetches, %.1f..%.1f ms), of it from each request's pause to its answer %.1f ms; CPU ms per "
                    "fetch: shell %.1f, fake browser %.1f\n",
                    median(times), fetches, *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), median(answering), shellSpent / fetches,
                    browserSpent / fetches);
    }
    browser = {};
    waitForBrowsersToEnd();
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    std::filesystem::remove_all(root, ignored);
    return 0;
}
