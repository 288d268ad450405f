// The Linux entry points of the browser platform interface: they choose the
// platform pieces (the forked browser process, the loop's watch of its pipe,
// the X11 window embedder, the browser found on PATH) behind the portable
// DevTools core.
#include "browser/browser_platform.h"

#include <unistd.h>

#include <filesystem>

#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/devtools_entry.h"
#include "browser/devtools/process/browser_locator.h"
#include "browser/devtools/process/linux/browser_process_linux.h"
#include "browser/devtools/process/launch_arguments.h"
#include "browser/devtools/process/linux/pipe_reader_linux.h"
#include "browser/window_embedder.h"
#include "base/text.h"

namespace devtools {

std::vector<std::string> browserLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options) {
    std::vector<std::string> arguments = sharedLaunchArguments(userDataFolder, options);
    // The pipe only: a debugging port would let any local process drive the browser.
    arguments.push_back("--remote-debugging-pipe=cbor");
    arguments.push_back("--ozone-platform=x11");
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    return arguments;
}

}  // namespace devtools

HResult createEnvironmentWithOptions(std::u16string_view, std::u16string_view userDataFolder,
                                     const EnvironmentOptions& options, EnvironmentCompletion completion) {
    const std::string program = devtools::locateBrowser();
    if (program.empty()) return kFileNotFound;
    // The browser's own temporary files (its singleton socket folder, for
    // one) go inside the data folder, which the shell removes at every exit,
    // so that a browser that had to be killed leaves nothing behind.
    std::vector<std::string> settings;
    // Only where the browser's socket path still fits a Unix socket address.
    const std::string temporary = toUtf8(userDataFolder) + "/tmp";
    if (!userDataFolder.empty() && temporary.size() + sizeof("/org.chromium.Chromium.XXXXXX/SingletonSocket") < 100) {
        std::error_code ignored;
        std::filesystem::create_directories(temporary, ignored);
        settings.push_back("TMPDIR=" + temporary);
    }
    // The browser's crash database and GTK's settings cache go to the user's
    // ~/.config and ~/.cache whatever --user-data-dir says (--crash-dumps-dir
    // does not move the database): point those folders into the data folder
    // too, and keep GTK's settings in memory.
    if (!userDataFolder.empty()) {
        const std::string data = toUtf8(userDataFolder);
        settings.push_back("XDG_CONFIG_HOME=" + data + "/config");
        settings.push_back("XDG_CACHE_HOME=" + data + "/cache");
        settings.push_back("XDG_DATA_HOME=" + data + "/share");
        settings.push_back("GSETTINGS_BACKEND=memory");
    }
    auto process = std::make_unique<devtools::LinuxBrowserProcess>(
        program, devtools::browserLaunchArguments(userDataFolder, options), settings);
    if (!process->valid()) return kFail;
    auto reader = std::make_unique<devtools::LinuxPipeReader>(process->readDescriptor());
    auto link = std::make_shared<devtools::BrowserLink>(std::move(process), std::move(reader), makeWindowEmbedder());
    return devtools::startBrowserLink(std::move(link), std::move(completion));
}
