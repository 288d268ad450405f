// A 300 MB file beside the start document, read by a page as a media element
// reads it (one Range request after another), through the content server
// against the same file from a loopback nginx, in the same Chromium, side by
// side. Prints the ratio of the medians (target: at most 1.2) and the longest
// stall of the main loop while the content server answers (target: under
// 50 ms), seen as the lateness of a 5 ms timer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>

#include "bench/browser_bench_support.h"
#include "browser/devtools/browser_process.h"
#include "browser/content_requests.h"
#include "content/content_server.h"
#include "shell/launch_settings.h"

using namespace benchsupport;

namespace {

constexpr std::size_t kFileBytes = 300u << 20;

// The page asks for 8 MB at a time, as the content server answers an open range.
const char* kPage = R"(<!doctype html><script>
(async () => {
  const start = performance.now();
  let at = 0, total = Infinity, bytes = 0;
  while (at < total) {
    const r = await fetch('big.bin?r=' + Math.random(), { cache: 'no-store',
      headers: { Range: `bytes=${at}-${at + (8 << 20) - 1}` } });
    total = Number(r.headers.get('content-range').split('/')[1]);
    const got = (await r.arrayBuffer()).byteLength;
    if (!got) break;
    at += got;
    bytes += got;
  }
  chrome.webview.postMessage('done ' + (performance.now() - start) + ' ' + bytes);
})();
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
// The 5 ms timer's longest lateness while each side serves: with nginx the
// loop has nothing to do, so that figure is what the machine's load alone gives.
double longestStallMs = 0, longestIdleStallMs = 0;

bool startBrowser() {
    EnvironmentOptions options;
    options.additionalBrowserArguments =
        u"--headless --disable-gpu --disable-background-networking --disable-component-update";
    dataFolder = freshFolder("big-file-data");
    bool done = false;
    if (failed(
            createEnvironmentWithOptions(u"", fromUtf8(dataFolder.string()), options, [&](HResult, EnvironmentRef e) {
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

void writeBigFile(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (std::size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), block.size());
}

bool startNginx(const fs::path& bigFile) {
    nginxFolder = freshFolder("big-file-nginx");
    const fs::path& folder = nginxFolder;
    fs::create_directories(folder / "www");
    fs::create_directories(folder / "tmp");
    writeFile(folder / "www" / "bench.html", kPage);
    fs::create_symlink(bigFile, folder / "www" / "big.bin");
    const int port = freeLoopbackPort();
    const std::string f = folder.string();
    writeFile(folder / "nginx.conf",
              "daemon off; master_process off; worker_processes 1; pid " + f + "/nginx.pid; error_log " + f +
                  "/error.log;\nevents {}\nhttp { access_log off; sendfile on; types { text/html html; }\n"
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

// While it runs, a 5 ms timer on the loop notes how late it comes.
struct StallWatch {
    bool on = false;
    double last = 0;
    double* longest = nullptr;
    int generation = 0;
    void start(double* into) {
        longest = into;
        on = true;
        last = nowMs();
        arm(++generation);
    }
    void arm(int armed) {
        startTimer(5, [this, armed] {
            if (armed != generation || !on) return;
            const double now = nowMs();
            *longest = std::max(*longest, now - last - 5);
            last = now;
            arm(armed);
        });
    }
} stallWatch;

double loadOnce(const std::u16string& url) {
    browser.lastMs = -1;
    browser.view->navigate(url);
    runUntil([] { return browser.lastMs >= 0; }, 120000);
    return browser.lastMs;
}

void run(benchmark::State& state, const std::u16string& url, std::vector<double>& times, double* longestStall) {
    for (auto _ : state) {
        stallWatch.start(longestStall);
        const double ms = loadOnce(url);
        stallWatch.on = false;
        if (ms < 0 || browser.lastBytes != double(kFileBytes)) {
            state.SkipWithError("the page did not read the whole file");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(kFileBytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = freshFolder("big-file-root");
    writeFile(root / "bench.html", kPage);
    writeBigFile(root / "big.bin");
    launchSettings().contentRoot = fromUtf8(root.string());
    if (!startBrowser() || !startNginx(root / "big.bin")) {
        std::fprintf(stderr, "no browser or no nginx\n");
        return 1;
    }
    const std::u16string contentUrl = std::u16string(contentOrigin) + u"bench.html";
    const std::u16string nginxUrl = fromUtf8(nginxOrigin) + u"bench.html";
    loadOnce(contentUrl);
    loadOnce(nginxUrl);
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark(
            ("big_file/content_server/" + std::to_string(round)).c_str(),
            [contentUrl](benchmark::State& s) { run(s, contentUrl, timesContent, &longestStallMs); })
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("big_file/loopback_nginx/" + std::to_string(round)).c_str(),
            [nginxUrl](benchmark::State& s) { run(s, nginxUrl, timesNginx, &longestIdleStallMs); })
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double content = median(timesContent), loopback = median(timesNginx);
    std::printf("\nmedian 300 MB read: content server %.0f ms, loopback nginx %.0f ms, ratio %.2f (target <= 1.2)\n",
                content, loopback, loopback > 0 ? content / loopback : 0.0);
    std::printf("longest main-loop stall while the content server answered: %.1f ms (target < 50); "
                "with the loop idle beside nginx: %.1f ms\n",
                longestStallMs, longestIdleStallMs);
    browser = {};
    ::kill(nginx, SIGTERM);
    ::waitpid(nginx, nullptr, 0);
    launchSettings().contentRoot.clear();
    devtools::waitForClosedBrowsers();
    for (const fs::path& folder : {root, dataFolder, nginxFolder}) fs::remove_all(folder);
    return 0;
}
