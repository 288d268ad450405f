/*
 * Gathers the system facts, fills in their runtime part, then formats them as text and logs that
 * as one entry.
 */
#include "diagnostics/system_report.h"

#include "diagnostics/report_builder.h"
#include "diagnostics/report_facts.h"
#include "diagnostics/session_log.h"

std::u16string buildReport() {
    ReportFacts facts = gatherSystemFacts();
    facts.runtime = gatherRuntimeFacts();
    return buildReportText(facts);
}

void reportWorker() {
    logLine(buildReport());
}
