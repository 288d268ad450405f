// The session log's costs: a call with logging off (limit 10 ns: it returns
// before any formatting or allocation), one logged entry with masking,
// formatting, conversion and the write (limit 5 us), and the same entry from
// 4 threads at once. After the runs a table sets each figure beside its limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "diagnostics/session_log.h"
#include "shell/command_line.h"
#include "base/os.h"
#include "tests/support/session_reset.h"

namespace fs = std::filesystem;

namespace {

const std::u16string kUri = u"https://quillora.invalid/music/m1.ogg";

void openBenchLog() {
    if (logActive()) return;
    launchSettings().loggingEnabled = true;
    openLog();
}

void closeBenchLog() {
    const fs::path file(logFilePath()), shaders(shaderFolder());
    resetLogForTesting();
    launchSettings().loggingEnabled = false;
    if (file.empty()) return;
    // fs::remove takes folders only when they are empty.
    std::error_code error;
    fs::remove(file, error);
    fs::remove(shaders, error);
    fs::remove(file.parent_path(), error);
}

void LogLineOff(benchmark::State& state) {
    closeBenchLog();
    for (auto _ : state) logLine(u"[PAGE] navigate to https://quillora.invalid/game.html");
}

void LogFormatOff(benchmark::State& state) {
    closeBenchLog();
    for (auto _ : state) logFormat(u"[RES] %-4s %s (%s, %s)", u"exe", kUri, u"audio/ogg", u"1 MB");
}

void LogFormatEntry(benchmark::State& state) {
    if (state.thread_index() == 0) openBenchLog();
    for (auto _ : state) logFormat(u"[RES] %-4s %s (%s, %s)", u"exe", kUri, u"audio/ogg", u"1 MB");
    if (state.thread_index() == 0) {
        if (!logActive()) state.SkipWithError("the session log did not open");
        closeBenchLog();
    }
}

void LogLineLongEntry(benchmark::State& state) {
    // A 2000-character page message with a document name and line breaks.
    std::u16string message = u"[JS ERROR] at https://quillora.invalid/game.html:12\n";
    while (message.size() < 2000) message += u"    at frame (https://quillora.invalid/game.html:99:7)\n";
    if (state.thread_index() == 0) openBenchLog();
    for (auto _ : state) logLine(message);
    if (state.thread_index() == 0) closeBenchLog();
}

// The operating-system write of one entry's bytes alone, for comparison.
void WriteAlone(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / "quillora_log_bench.bin";
    const OutputFile out = OutputFile::createOrReplace(file.u16string());
    const std::string bytes(100, 'x');
    for (auto _ : state) out.write(bytes.data(), bytes.size());
    std::error_code error;
    fs::remove(file, error);
}

BENCHMARK(LogLineOff);
BENCHMARK(LogFormatOff);
BENCHMARK(LogFormatEntry)->UseRealTime();
BENCHMARK(LogFormatEntry)->Threads(4)->UseRealTime();
BENCHMARK(LogLineLongEntry)->UseRealTime();
BENCHMARK(WriteAlone)->UseRealTime();

// Keeps each run's time per call for the table at the end.
class LimitsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanoseconds_[run.benchmark_name()] = run.GetAdjustedRealTime() * toNanoseconds(run.time_unit);
    }
    void printLimits() const {
        struct Row {
            const char* name;
            const char* what;
            double limitNs;
            double perCallFactor;
        };
        // With 4 threads the real time per iteration is the wall time of one
        // call on each thread, i.e. of 4 entries.
        const Row rows[] = {
            {"LogLineOff", "logLine, logging off", 10, 1},
            {"LogFormatOff", "logFormat, logging off", 10, 1},
            {"LogFormatEntry/real_time", "one logged entry", 5000, 1},
            {"LogFormatEntry/real_time/threads:4", "4 threads, wall time per entry", 5000, 0.25},
            {"LogLineLongEntry/real_time", "2000-character entry", 0, 1},
            {"WriteAlone/real_time", "write() of 100 bytes alone", 0, 1},
        };
        std::printf("\n%-32s %12s %10s %8s\n", "figure", "measured", "limit", "ratio");
        for (const Row& row : rows) {
            const auto found = nanoseconds_.find(row.name);
            if (found == nanoseconds_.end()) continue;
            const double measured = found->second * row.perCallFactor;
            if (row.limitNs == 0) {
                std::printf("%-32s %9.1f ns %10s %8s\n", row.what, measured, "-", "-");
                continue;
            }
            std::printf("%-32s %9.1f ns %7.0f ns %8.2f%s\n", row.what, measured, row.limitNs, measured / row.limitNs,
                        measured <= row.limitNs ? "" : "  over the limit");
        }
    }

private:
    static double toNanoseconds(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kSecond:
            return 1e9;
        }
        return 1;
    }
    std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
    // The log opens in the executable's folder ("logs"); its file is removed
    // after each run. The figures are for one machine: an unloaded one shows
    // them best.
    benchmark::Initialize(&argc, argv);
    LimitsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printLimits();
    benchmark::Shutdown();
    return 0;
}
