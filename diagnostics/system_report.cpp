#include "diagnostics/system_report.h"

#include "diagnostics/session_log.h"

std::u16string buildReport() {
    return u"===================== SYSTEM CONFIGURATION =====================\n"
           u"================================================================";
}

void reportWorker() {
    logLine(buildReport());
}
