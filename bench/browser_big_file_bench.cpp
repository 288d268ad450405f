// A 300 MB file beside the start document, read by a page one Range request
// after another, through the content server against the same file from a
// loopback nginx, in the same Chromium, side by side. Prints the ratio of the
// medians (target: at most 1.2), where the time goes (per answer: request to
// headers, headers to the last byte; CPU of the shell, the browser, nginx) and
// the longest stall of the main loop while the content server answers
// (target: under 50 ms), seen as the lateness of a 5 ms timer. Then the
// whole file fetched at once without a Range (as engine builds fetch their
// .wasm and data files), against nginx, with the shell's peak resident
// memory above its idle figure meanwhile (target: under 64 MB).
//
//   build/bench/browser_big_file_bench
//   build/bench/browser_big_file_bench --largest   (the largest whole answer
//       the browser takes: sparse files of growing size, fetched whole)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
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
  if (location.search.includes('whole')) {
    // One request, no Range; the body read as it comes, as a page's fetch would.
    const name = new URLSearchParams(location.search).get('file') || 'big.bin';
    const start = performance.now();
    try {
      const r = await fetch(name + '?r=' + Math.random(), { cache: 'no-store' });
      const reader = r.body.getReader();
      let bytes = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        bytes += value.byteLength;
      }
      chrome.webview.postMessage(`done ${performance.now() - start} ${r.status === 200 ? bytes : -1} 1 0 0`);
    } catch (e) {
      chrome.webview.postMessage(`done ${performance.now() - start} -1 0 0 0`);
    }
    return;
  }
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
Side contentClosed, nginxClosed, contentOpen, nginxOpen, contentWhole, nginxWhole;

// The shell's resident memory (this process: the core runs in it), in MB.
double residentMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}
// Idle resident memory before the whole-file reads, and the peak during them.
double idleMb = 0, wholePeakMb = 0;

// The loop settles, then the peak restarts from now (5 in clear_refs resets VmHWM).
void markIdle() {
    runFor(1000);
    std::ofstream("/proc/self/clear_refs") << "5";
    idleMb = residentMb("VmRSS:");
}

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

// Sparse files of growing size (made at once, read as zeros), each fetched
// whole: which the browser takes in one message.
int probeLargest(const fs::path& root) {
    const std::uint64_t sizes[] = {512ull << 20,  1ull << 30,    1536ull << 20,
                                   1984ull << 20, 2016ull << 20, 2047ull << 20};
    for (const std::uint64_t size : sizes) {
        const std::string name = "sparse-" + std::to_string(size >> 20) + ".bin";
        std::ofstream(root / name, std::ios::binary).put('Q');
        fs::resize_file(root / name, size);
        const double ms = loadOnce(std::u16string(contentOrigin) + u"bench.html?whole&file=" + fromUtf8(name));
        const bool whole = ms >= 0 && browser.lastBytes == double(size);
        std::printf("%6llu MB whole: %s (%.0f ms)\n", static_cast<unsigned long long>(size >> 20),
                    whole    ? "taken"
                    : ms < 0 ? "no answer"
                             : "failed",
                    ms);
        std::fflush(stdout);
        fs::remove(root / name);
        if (!whole) break;
    }
    return 0;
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
    // As the program does: a browser that dies while it is written to is an EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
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
    if (argc > 1 && std::strcmp(argv[1], "--largest") == 0) {
        const int code = probeLargest(root);
        browser.stop();
        nginx.stop();
        devtools::waitForClosedBrowsers();
        for (const fs::path& folder : {root, browser.dataFolder, nginxFolder}) fs::remove_all(folder);
        return code;
    }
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
    // The whole file at once, after the ranges: the peak is counted afresh
    // from the idle figure when the first of these rounds starts.
    for (int round = 0; round < 3; ++round) {
        const std::string r = std::to_string(round);
        for (auto [name, side] :
             {std::pair {"content_server", &contentWhole}, std::pair {"loopback_nginx", &nginxWhole}}) {
            const std::u16string url = (side == &contentWhole ? contentUrl : nginxUrl) + u"?whole";
            benchmark::RegisterBenchmark(("big_file/whole/" + std::string(name) + "/" + r).c_str(),
                                         [url, side](benchmark::State& s) {
                                             if (idleMb == 0) markIdle();
                                             run(s, url, *side);
                                         })
                ->UseManualTime()
                ->Iterations(2)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    wholePeakMb = residentMb("VmHWM:");
    report("8 MB ranges", contentClosed, nginxClosed);
    report("open ranges (as a media element asks)", contentOpen, nginxOpen);
    report("whole file, no Range", contentWhole, nginxWhole);
    std::printf("  shell resident memory: idle %.0f MB, peak during the whole-file reads %.0f MB: %.0f MB above idle "
                "(target < 64)\n",
                idleMb, wholePeakMb, wholePeakMb - idleMb);
    browser.stop();
    nginx.stop();
    launchSettings().contentRoot.clear();
    devtools::waitForClosedBrowsers();
    for (const fs::path& folder : {root, browser.dataFolder, nginxFolder}) fs::remove_all(folder);
    return 0;
}
