/*
 * Gathers the facts of the running Windows system and builds the whole report from them. As the
 * values vary by machine, the checks compare facts with each other, with loose limits or with the
 * system's own answer. The report is checked for its fixed labels and their order.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "unit/support/in_order.h"
#include "diagnostics/report_builder.h"
#include "diagnostics/report_facts.h"
#include "diagnostics/system_report.h"
#include "base/text.h"

namespace {

TEST(ReportFactsWin32, FactsOfThisSystemAreSane) {
    const ReportFacts facts = gatherSystemFacts();
    EXPECT_FALSE(facts.os.productName.empty());
    EXPECT_GE(facts.os.major, 6u);
    EXPECT_GT(facts.os.build, 0u);
    EXPECT_EQ(facts.os.architecture, kArchitectureX64);
    EXPECT_FALSE(facts.localeName.empty());

    EXPECT_GE(facts.cpu.threads, 1u);
    EXPECT_GE(facts.cpu.cores, 1u);
    EXPECT_LE(facts.cpu.cores, facts.cpu.threads);

    EXPECT_GT(facts.memory.totalBytes, 64u << 20);
    EXPECT_LE(facts.memory.availableBytes, facts.memory.totalBytes);
    EXPECT_LE(facts.memory.loadPercent, 100u);

    ASSERT_TRUE(facts.disk.has_value());
    // For a folder such as "C:\Temp" these two characters are the colon and the backslash, so any
    // drive letter passes.
    EXPECT_EQ(facts.disk->temporaryFolder.substr(1, 2), u":\\");
    EXPECT_LE(facts.disk->freeBytes, facts.disk->totalBytes);
    EXPECT_TRUE(facts.power.has_value());

    // SM_CMONITORS counts only real display monitors, so pseudo-monitors must not appear in the
    // facts.
    EXPECT_EQ(facts.monitors.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
    // A system without adapters passes, as the list may be empty. Outputs carry GDI device names
    // such as \\.\DISPLAY1.
    for (const AdapterFacts& adapter : facts.graphics.adapters) {
        EXPECT_FALSE(adapter.description.empty());
        for (const std::u16string& output : adapter.outputs)
            EXPECT_TRUE(output.starts_with(u"\\\\.\\")) << toUtf8(output);
    }
}

TEST(ReportFactsWin32, WholeReportHasEveryLineInOrder) {
    const std::string report = toUtf8(buildReport());
    EXPECT_TRUE(
        appearInOrder(report, {
                                  "===================== SYSTEM CONFIGURATION =====================\nOS:       ",
                                  "\nLocale:   ",
                                  "\nCPU:      ",
                                  "\nRAM:      installed ",
                                  "\nGPU",
                                  "\nDisk:     TEMP drive ",
                                  "\nPower:    ",
                                  "\nWebView2: ",
                              }));
    EXPECT_TRUE(report.ends_with("\n================================================================")) << report;
    // Puts the report in the test log, where values that the checks leave open can be read.
    std::cout << report << "\n";
}

}  // namespace
