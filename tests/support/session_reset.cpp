/*
 * Resets the log by closing and reopening it with the logging setting briefly off, then puts the
 * caller's setting back.
 */
#include "tests/support/session_reset.h"

#include "base/launch_settings.h"
#include "content/content_server.h"
#include "diagnostics/session_log.h"

void resetLogForTesting() {
    closeLog();
    LaunchSettings& settings = launchSettings();
    const bool logging = settings.loggingEnabled;
    settings.loggingEnabled = false;
    openLog();
    settings.loggingEnabled = logging;
}

void forgetLoggedUrisForTesting() {
    loggedUriRecord() = {};
}
