// A page fetching game.html and the five tracks (4.8 MB) through the content
// server (request interception over the DevTools pipe, CBOR bodies),
// against the same files from a loopback nginx, in the same Chromium, side
// by side. Prints the ratio of the medians (target: at most 1.2), and where
// the time goes: the CPU time of this process (the content server), of the
// browser's processes and of nginx, per page fetch on each side.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/browser_bench_support.h"
#include "bench/fetch_page.h"
#include "browser/devtools/process/browser_process.h"
#include "content/content_server.h"
#include "shell/command_line.h"

using namespace benchsupport;

namespace {

const char* const kPage = kFetchPage;

BenchBrowser browser;
LoopbackNginx nginx;
fs::path nginxFolder;
std::vector<double> timesContent, timesNginx;
// CPU per fetch on each side, summed over its rounds.
CpuSpent spentContent, spentNginx;

bool startNginx() {
    nginxFolder = freshFolder("nginx");
    const fs::path www = nginxFolder / "www";
    fs::create_directories(www);
    writeFile(www / "bench.html", kPage);
    writeResource(www / "game.html", kGameDocument);
    for (int i = 0; i < 5; ++i) writeResource(www / trackFileName(i), kFirstTrack + i);
    if (!nginx.start(nginxFolder, www, "types { text/html html; audio/ogg ogg; }")) return false;
    runFor(500);
    return true;
}

double loadOnce(const std::u16string& url) {
    return browser.loadOnce(url, 30000);
}

void run(benchmark::State& state, const std::u16string& url, std::vector<double>& times, CpuSpent& spent) {
    const CpuSpent before = cpuNow(nginx.pid);
    for (auto _ : state) {
        const double ms = loadOnce(url);
        if (ms < 0) {
            state.SkipWithError("the page did not report");
            return;
        }
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    addSpent(spent, before, cpuNow(nginx.pid));
    state.counters["MB"] = browser.lastBytes / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = freshFolder("content-root");
    writeFile(root / "bench.html", kPage);
    launchSettings().contentRoot = fromUtf8(root.string());
    if (!browser.start("content") || !startNginx()) {
        std::fprintf(stderr, "no browser or no nginx\n");
        return 1;
    }
    const std::u16string contentUrl = std::u16string(contentOrigin) + u"bench.html";
    const std::u16string nginxUrl = fromUtf8(nginx.origin) + u"bench.html";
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
    browser.stop();
    nginx.stop();
    launchSettings().contentRoot.clear();
    devtools::waitForClosedBrowsers();
    for (const fs::path& folder : {root, browser.dataFolder, nginxFolder}) fs::remove_all(folder);
    return 0;
}
