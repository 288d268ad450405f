// A 300 MB file beside the start document, read by a page one Range request
// after another, through the content server against the same file from a
// loopback nginx, in the same Chromium, side by side. Prints the ratio of the
// medians (target: at most 1.2), where the time goes (per answer: request to
// headers, headers to the last byte; CPU of the shell, the browser, nginx) and
// the longest stall of the main loop while the content server answers
// (target: under 50 ms), seen as the lateness of a 5 ms timer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "bench/browser_bench_support.h"
#include "browser/devtools/process/browser_process.h"
#include "content/content_server.h"
#include "shell/command_line.h"

using namespace benchsupport;

namespace {

constexpr std::size_t kFileBytes = 300u << 20;

// The page reads the file one Range request after another and reports its
// time, its bytes, how many answers it took, and per answer the medians of
// request to headers and headers to the last byte. "?open" asks open ranges
// ("bytes=a-"), as a media element does: nginx answers the rest of the file
// at once, the content server a slice at a time. Otherwise it asks 8 MB at a
// time, which both sides answer alike.
const char* kPage = R"(<!doctype html><script>
(async () => {
  const open = location.search.includes('open');
  const start = performance.now();
  let at = 0, total = Infinity, bytes = 0;
  const toHeaders = [], toBody = [];
  while (at < total) {
    const asked = performance.now();
    const r = await fetch('big.bin?r=' + Math.random(), { cache: 'no-store',
      headers: { Range: open ? `bytes=${at}-` : `bytes=${at}-${at + (8 << 20) - 1}` } });
    const headed = performance.now();
    total = Number(r.headers.get('content-range').split('/')[1]);
    const got = (await r.arrayBuffer()).byteLength;
    toHeaders.push(headed - asked);
    toBody.push(performance.now() - headed);
    if (!got) break;
    at += got;
    bytes += got;
  }
  const median = (v) => v.sort((a, b) => a - b)[v.length >> 1];
  chrome.webview.postMessage(`done ${performance.now() - start} ${bytes} ${toHeaders.length} `
    + `${median(toHeaders)} ${median(toBody)}`);
})();
</script>)";

BenchBrowser browser;
LoopbackNginx nginx;
fs::path nginxFolder;

// What one side gave over its runs of one pattern.
struct Side {
    std::vector<double> times, toHeaders, toBody;
    double answers = 0;
    CpuSpent spent;
    // The 5 ms timer's longest lateness while it serves: with nginx the loop
    // has nothing to do, so that figure is what the machine's load alone gives.
    double longestStallMs = 0;
};
Side contentClosed, nginxClosed, contentOpen, nginxOpen;

void writeBigFile(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (std::size_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), block.size());
}

bool startNginx(const fs::path& bigFile) {
    nginxFolder = freshFolder("big-file-nginx");
    const fs::path www = nginxFolder / "www";
    fs::create_directories(www);
    writeFile(www / "bench.html", kPage);
    fs::create_symlink(bigFile, www / "big.bin");
    if (!nginx.start(nginxFolder, www, "sendfile on; types { text/html html; }")) return false;
    runFor(500);
    return true;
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
    return browser.loadOnce(url, 120000);
}

void run(benchmark::State& state, const std::u16string& url, Side& side) {
    const CpuSpent before = cpuNow(nginx.pid);
    for (auto _ : state) {
        stallWatch.start(&side.longestStallMs);
        const double ms = loadOnce(url);
        stallWatch.on = false;
        double answers = 0, toHeaders = 0, toBody = 0;
        if (ms < 0 || browser.lastBytes != double(kFileBytes) ||
            std::sscanf(browser.lastReport.c_str(), "done %*f %*f %lf %lf %lf", &answers, &toHeaders, &toBody) != 3) {
            state.SkipWithError("the page did not read the whole file");
            return;
        }
        side.times.push_back(ms);
        side.toHeaders.push_back(toHeaders);
        side.toBody.push_back(toBody);
        side.answers = answers;
        state.SetIterationTime(ms / 1000.0);
    }
    addSpent(side.spent, before, cpuNow(nginx.pid));
    state.counters["MB/s"] =
        benchmark::Counter(double(kFileBytes) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void report(const char* pattern, const Side& content, const Side& loopback) {
    const double c = median(content.times), n = median(loopback.times);
    std::printf(
        "\n%s: median 300 MB read: content server %.0f ms, loopback nginx %.0f ms, ratio %.2f (target <= 1.2)\n",
        pattern, c, n, n > 0 ? c / n : 0.0);
    std::printf("  answers per read: content server %.0f, nginx %.0f; per answer, request to headers %.1f / %.1f ms, "
                "headers to last byte %.1f / %.1f ms\n",
                content.answers, loopback.answers, median(content.toHeaders), median(loopback.toHeaders),
                median(content.toBody), median(loopback.toBody));
    const double rc = static_cast<double>(content.times.size()), rn = static_cast<double>(loopback.times.size());
    if (rc > 0 && rn > 0)
        std::printf("  CPU ms per read: content server side: shell %.0f, browser %.0f; nginx side: shell %.0f, "
                    "browser %.0f, nginx %.0f\n",
                    content.spent.shell / rc, content.spent.browser / rc, loopback.spent.shell / rn,
                    loopback.spent.browser / rn, loopback.spent.server / rn);
    std::printf("  longest main-loop stall while the content server answered: %.1f ms (target < 50); with the loop "
                "idle beside nginx: %.1f ms\n",
                content.longestStallMs, loopback.longestStallMs);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = freshFolder("big-file-root");
    writeFile(root / "bench.html", kPage);
    writeBigFile(root / "big.bin");
    launchSettings().contentRoot = fromUtf8(root.string());
    if (!browser.start("big-file") || !startNginx(root / "big.bin")) {
        std::fprintf(stderr, "no browser or no nginx\n");
        return 1;
    }
    const std::u16string contentUrl = std::u16string(contentOrigin) + u"bench.html";
    const std::u16string nginxUrl = fromUtf8(nginx.origin) + u"bench.html";
    loadOnce(contentUrl);
    loadOnce(nginxUrl);
    // Interleaved rounds, so both sides see the same machine load.
    for (int round = 0; round < 3; ++round) {
        const std::string r = std::to_string(round);
        const auto add = [](const std::string& name, const std::u16string& url, Side& side) {
            benchmark::RegisterBenchmark(name.c_str(), [url, &side](benchmark::State& s) { run(s, url, side); })
                ->UseManualTime()
                ->Iterations(2)
                ->Unit(benchmark::kMillisecond);
        };
        add("big_file/8mb_ranges/content_server/" + r, contentUrl, contentClosed);
        add("big_file/8mb_ranges/loopback_nginx/" + r, nginxUrl, nginxClosed);
        add("big_file/open_ranges/content_server/" + r, contentUrl + u"?open", contentOpen);
        add("big_file/open_ranges/loopback_nginx/" + r, nginxUrl + u"?open", nginxOpen);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    report("8 MB ranges", contentClosed, nginxClosed);
    report("open ranges (as a media element asks)", contentOpen, nginxOpen);
    browser.stop();
    nginx.stop();
    launchSettings().contentRoot.clear();
    devtools::waitForClosedBrowsers();
    for (const fs::path& folder : {root, browser.dataFolder, nginxFolder}) fs::remove_all(folder);
    return 0;
}
