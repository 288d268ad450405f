// A page fetching game.html and the five tracks (4.8 MB) through the content
// server (request interception over the DevTools pipe, CBOR bodies),
// against the same files from a loopback nginx, in the same Chromium, side
// by side. Prints the ratio of the medians (target: at most 1.2), and where
// the time goes: the CPU time of this process (the content server), of the
// browser's processes and of nginx, per page fetch on each side.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "bench/browser_bench_support.h"
#include "browser/devtools/browser_process.h"
#include "browser/content_requests.h"
#include "content/content_server.h"
#include "shell/launch_settings.h"

using namespace benchsupport;

namespace {

const char* kPage = R"(<!doctype html><script>
const names = ['game.html', 'm1.ogg', 'm2.ogg', 'm3.ogg', 'm4.ogg', 'm5.ogg'];
const start = performance.now();
Promise.all(names.map((n) => fetch(n + '?r=' + Math.random(), { cache: 'no-store' }).then((r) => r.arrayBuffer())))
  .then((bodies) => chrome.webview.postMessage('done ' + (performance.now() - start) + ' '
    + bodies.reduce((sum, b) => sum + b.byteLength, 0)));
</script>)";

struct Browser {
    EnvironmentRef environment;
    ControllerRef controller;
    ViewRef view;
    double lastMs = -1;
    double lastBytes = 0;
} browser;

pid_t nginx = -1;
fs::path dataFolder, nginxFolder;
std::string nginxOrigin;
std::vector<double> timesContent, timesNginx;

// CPU milliseconds spent so far: by this process, by the browser with all
// its helpers, by nginx.
struct CpuSpent {
    double shell = 0, browser = 0, server = 0;
};
// Per fetch on each side, summed over its rounds.
CpuSpent spentContent, spentNginx;

double ownCpuMs() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// utime + stime of a process in ms and its parent, from /proc/<pid>/stat.
bool processCpu(int pid, int& parent, double& ms) {
    std::string path = "/proc/";
    path += std::to_string(pid);
    path += "/stat";
    std::ifstream file(path);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    char state = 0;
    unsigned long long ticks[13] = {};
    if (std::sscanf(stat.c_str() + close + 2, "%c %d %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &state,
                    &parent, &ticks[0], &ticks[1], &ticks[2], &ticks[3], &ticks[4], &ticks[5], &ticks[6], &ticks[7],
                    &ticks[8], &ticks[9], &ticks[10]) != 13)
        return false;
    ms = (ticks[9] + ticks[10]) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return true;
}

// The browser: the processes below this one (its helpers below it in turn).
double browserCpuMs() {
    std::vector<std::pair<int, int>> parents;
    std::vector<double> spent;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        int parent = 0;
        double ms = 0;
        if (pid > 0 && pid != nginx && processCpu(pid, parent, ms)) {
            parents.emplace_back(pid, parent);
            spent.push_back(ms);
        }
    }
    closedir(proc);
    std::vector<int> ours {static_cast<int>(::getpid())};
    double total = 0;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < parents.size(); ++i)
            if (parents[i].first && std::find(ours.begin(), ours.end(), parents[i].second) != ours.end()) {
                ours.push_back(parents[i].first);
                total += spent[i];
                parents[i].first = 0;
                grew = true;
            }
    }
    return total;
}

CpuSpent cpuNow() {
    CpuSpent now;
    now.shell = ownCpuMs();
    now.browser = browserCpuMs();
    int parent = 0;
    processCpu(nginx, parent, now.server);
    return now;
}

bool startBrowser() {
    EnvironmentOptions options;
    options.additionalBrowserArguments =
        u"--headless --disable-gpu --disable-background-networking --disable-component-update";
    const fs::path data = freshFolder("content-data");
    dataFolder = data;
    bool done = false;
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
        double ms = 0, bytes = 0;
        if (std::sscanf(toUtf8(text).c_str(), "done %lf %lf", &ms, &bytes) == 2) {
            browser.lastMs = ms;
            browser.lastBytes = bytes;
        }
        return kOk;
    });
    return true;
}

bool startNginx() {
    const fs::path folder = freshFolder("nginx");
    nginxFolder = folder;
    fs::create_directories(folder / "www");
    fs::create_directories(folder / "tmp");
    writeFile(folder / "www" / "bench.html", kPage);
    writeResource(folder / "www" / "game.html", kGameDocument);
    for (int i = 0; i < 5; ++i) writeResource(folder / "www" / trackFileName(i), kFirstTrack + i);
    const int port = freeLoopbackPort();
    const std::string f = folder.string();
    writeFile(folder / "nginx.conf",
              "daemon off; master_process off; worker_processes 1; pid " + f + "/nginx.pid; error_log " + f +
                  "/error.log;\nevents {}\nhttp { access_log off; types { text/html html; audio/ogg ogg; }\n"
                  "client_body_temp_path " +
                  f + "/tmp; proxy_temp_path " + f + "/tmp; fastcgi_temp_path " + f + "/tmp; uwsgi_temp_path " + f +
                  "/tmp; scgi_temp_path " + f +
                  "/tmp;\n"
                  "server { listen 127.0.0.1:" +
                  std::to_string(port) + "; root " + f + "/www; } }\n");
    nginx = ::fork();
    if (nginx == 0) {
        ::execlp("nginx", "nginx", "-p", f.c_str(), "-c", (f + "/nginx.conf").c_str(), "-e", (f + "/error.log").c_str(),
                 nullptr);
        ::_exit(127);
    }
    nginxOrigin = "http://127.0.0.1:" + std::to_string(port) + "/";
    runFor(500);
    return nginx > 0;
}

double loadOnce(const std::u16string& url) {
    browser.lastMs = -1;
    browser.view->navigate(url);
    runUntil([] { return browser.lastMs >= 0; }, 30000);
    return browser.lastMs;
}

void run(benchmark::State& state, const std::u16string& url, std::vector<double>& times, CpuSpent& spent) {
    const CpuSpent before = cpuNow();
    for (auto _ : state) {
        const double ms = loadOnce(url);
        if (ms < 0) {
            state.SkipWithError("the page did not report");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    const CpuSpent after = cpuNow();
    spent.shell += after.shell - before.shell;
    spent.browser += after.browser - before.browser;
    spent.server += after.server - before.server;
    state.counters["MB"] = browser.lastBytes / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = freshFolder("content-root");
    writeFile(root / "bench.html", kPage);
    launchSettings().contentRoot = fromUtf8(root.string());
    if (!startBrowser() || !startNginx()) {
        std::fprintf(stderr, "no browser or no nginx\n");
        return 1;
    }
    const std::u16string contentUrl = std::u16string(contentOrigin) + u"bench.html";
    const std::u16string nginxUrl = fromUtf8(nginxOrigin) + u"bench.html";
    // Warm both paths once before measuring.
    loadOnce(contentUrl);
    loadOnce(nginxUrl);
    // Interleaved rounds, so both sides see the same machine load.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark(
            ("page_fetch/content_server/" + std::to_string(round)).c_str(),
            [contentUrl](benchmark::State& s) { run(s, contentUrl, timesContent, spentContent); })
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("page_fetch/loopback_nginx/" + std::to_string(round)).c_str(),
                                     [nginxUrl](benchmark::State& s) { run(s, nginxUrl, timesNginx, spentNginx); })
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double content = median(timesContent), loopback = median(timesNginx);
    std::printf("\nmedian page fetch: content server %.1f ms, loopback nginx %.1f ms, ratio %.2f (target <= 1.2)\n",
                content, loopback, loopback > 0 ? content / loopback : 0.0);
    const double nc = static_cast<double>(timesContent.size()), nn = static_cast<double>(timesNginx.size());
    if (nc > 0 && nn > 0)
        std::printf("CPU ms per page fetch: content server side: shell %.1f, browser %.1f; nginx side: shell %.1f, "
                    "browser %.1f, nginx %.1f\n",
                    spentContent.shell / nc, spentContent.browser / nc, spentNginx.shell / nn, spentNginx.browser / nn,
                    spentNginx.server / nn);
    browser = {};
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    launchSettings().contentRoot.clear();
    devtools::waitForClosedBrowsers();
    for (const fs::path& folder : {root, dataFolder, nginxFolder}) fs::remove_all(folder);
    return 0;
}
