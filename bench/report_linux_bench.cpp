// The system configuration report with this machine's facts, timed the way
// the shell runs it: on a worker thread of its own. Target: the whole report
// in at most 500 ms. The parts show where the time goes; run under a display
// (xvfb-run) to include the monitors.
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <thread>

#include "diagnostics/report_builder.h"
#include "diagnostics/report_facts.h"
#include "diagnostics/linux/report_facts_linux.h"
#include "diagnostics/system_report.h"

namespace {

void WholeReportOnWorkerThread(benchmark::State& state) {
    std::size_t characters = 0;
    for (auto _ : state) {
        std::thread worker([&] { characters = buildReport().size(); });
        worker.join();
    }
    state.counters["characters"] = static_cast<double>(characters);
}
BENCHMARK(WholeReportOnWorkerThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void SystemFacts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gatherSystemFacts());
}
BENCHMARK(SystemFacts)->Unit(benchmark::kMillisecond);

void MonitorFacts(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gatherMonitors());
}
BENCHMARK(MonitorFacts)->Unit(benchmark::kMillisecond);

void RuntimeVersion(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gatherRuntimeFacts());
}
BENCHMARK(RuntimeVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

void ReportText(benchmark::State& state) {
    const ReportFacts facts = gatherSystemFacts();
    for (auto _ : state) benchmark::DoNotOptimize(buildReportText(facts));
}
BENCHMARK(ReportText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The shell's own connection stays open while the report runs; without
    // any client an X server resets itself after each report's disconnect.
    Display* shellConnection = XOpenDisplay(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (shellConnection) XCloseDisplay(shellConnection);
    return 0;
}
