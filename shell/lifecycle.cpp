#include "shell/lifecycle.h"

#include "browser/browser_state.h"
#include "diagnostics/session_log.h"
#include "page/page_messages.h"
#include "shell/launch_settings.h"
#include "shell/os.h"

int runShell() {
    readCommandLine();
    openLog();
    if (logActive()) {
        installCrashFilter();
        const LocalTime now = localTime();
        logFormat(u"[SESSION] start %04u-%02u-%02u %02u:%02u:%02u", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
        logFormat(u"[SESSION] exe: %s (%d-bit process)", executablePath(), static_cast<int>(sizeof(void*) * 8));
        logFormat(u"[SESSION] developer mode: %s; log: %s", launchSettings().developerMode ? u"ON" : u"off",
                  logFilePath());
    }
    launchSettings().dataFolder = computeDataFolder();
    releaseBrowserReferences();
    if (logActive()) {
        const double duration = static_cast<double>(tickCount64() - sessionStartTick()) / 1000.0;
        logFormat(u"[SESSION] end. Duration %.1f s, unique shaders saved: %u", duration, shaderStore().uniqueCount());
        closeLog();
    }
    retireLogLock();
    return 0;
}
