/*
 * Runs the report worker on a thread of its own between two ordinary log lines and checks that its
 * many lines land in the log as one entry, in the middle.
 */
#include <gtest/gtest.h>

#include <thread>

#include "diagnostics/session_log.h"
#include "diagnostics/system_report.h"
#include "unit/support/log_fixture.h"

namespace {

class ReportWorker : public LogTest {};

TEST_F(ReportWorker, WritesTheWholeReportAsOneEntry) {
    openLogIn(LogPlace::TemporaryFolder);
    logLine(u"before");
    std::thread worker(reportWorker);
    // Joined before the next line is logged, which fixes the order of the three entries.
    worker.join();
    logLine(u"after");
    closeLog();

    const std::vector<std::string> entries = entryTexts();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "before");
    EXPECT_TRUE(entries[1].starts_with("===================== SYSTEM CONFIGURATION =====================\nOS:       "))
        << entries[1];
    EXPECT_TRUE(entries[1].ends_with("\n================================================================"))
        << entries[1];
    EXPECT_EQ(entries[2], "after");
    EXPECT_TRUE(parsedLog().onlyCrLf);
}

}  // namespace
