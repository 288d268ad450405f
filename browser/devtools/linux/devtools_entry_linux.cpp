// The Linux entry points of the browser platform interface: they choose the
// platform pieces (the forked browser process, the loop's watch of its pipe,
// the X11 window embedder, the browser found on PATH) behind the portable
// DevTools core.
#include "browser/browser_platform.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>

#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/devtools_entry.h"
#include "browser/devtools/process/browser_locator.h"
#include "browser/devtools/process/linux/browser_process_linux.h"
#include "browser/devtools/process/launch_arguments.h"
#include "browser/devtools/process/linux/pipe_reader_linux.h"
#include "browser/window_embedder.h"
#include "base/text.h"
#include "base/x11/main_display.h"
#include "base/x11/x11_screen_scale.h"

namespace devtools {

namespace {

// The desktop's one scale: the browser would otherwise multiply the scales
// it finds itself (Xft.dpi and GDK_SCALE both, on a scaled GNOME session).
std::string deviceScaleSwitch(double scale) {
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, scale);
    return "--force-device-scale-factor=" + std::string(digits, error == std::errc() ? end : digits);
}

}  // namespace

std::vector<std::string> browserLaunchArguments(std::u16string_view userDataFolder, const EnvironmentOptions& options) {
    std::vector<std::string> arguments = sharedLaunchArguments(userDataFolder, options);
    // The pipe only: a debugging port would let any local process drive the browser.
    arguments.push_back("--remote-debugging-pipe=cbor");
    arguments.push_back("--ozone-platform=x11");
    arguments.push_back(deviceScaleSwitch(screenDesktopScale(mainDisplay())));
    if (::geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    return arguments;
}

}  // namespace devtools

namespace {

// The browser's own temporary folder when the data folder's path is too long
// for its socket (made by mkdtemp: new, 0700).
std::string& shortTemporaryFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

HResult createEnvironmentWithOptions(std::u16string_view, std::u16string_view userDataFolder,
                                     const EnvironmentOptions& options, EnvironmentCompletion completion) {
    // Without a folder of its own the browser would open the player's own
    // profile (~/.config/chromium) and leave its files there.
    if (userDataFolder.empty()) return kInvalidArgument;
    const std::string program = devtools::locateBrowser();
    if (program.empty()) return kFileNotFound;
    // The browser's own temporary files (its singleton socket folder, for
    // one) go inside the data folder, which the shell removes at every exit,
    // so that a browser that had to be killed leaves nothing behind.
    std::vector<std::string> settings;
    // Only where the browser's socket path still fits a Unix socket address;
    // else in a short private folder of its own (a browser whose socket does
    // not fit ends at once), removed with the data folder.
    const std::string temporary = toUtf8(userDataFolder) + "/tmp";
    if (temporary.size() + sizeof("/org.chromium.Chromium.XXXXXX/SingletonSocket") < 100) {
        std::error_code ignored;
        std::filesystem::create_directories(temporary, ignored);
        settings.push_back("TMPDIR=" + temporary);
    } else if (shortTemporaryFolder().empty()) {
        std::string pattern = "/tmp/quillora-browser-XXXXXX";
        if (::mkdtemp(pattern.data())) shortTemporaryFolder() = pattern;
    }
    if (!shortTemporaryFolder().empty()) settings.push_back("TMPDIR=" + shortTemporaryFolder());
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

void removeBrowserTemporaryFiles(std::u16string_view userDataFolder) {
    if (!shortTemporaryFolder().empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(shortTemporaryFolder(), ignored);
        shortTemporaryFolder().clear();
    }
    if (userDataFolder.empty()) return;
    // The data folder links the socket inside the folder the browser made for
    // it; a browser that was ended leaves that folder behind.
    const std::string link = toUtf8(userDataFolder) + "/SingletonSocket";
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return;
    const std::string socket(target, static_cast<std::size_t>(length));
    const std::size_t slash = socket.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string folder = socket.substr(0, slash);
    // Only a private folder of ours that holds nothing but the browser's
    // Singleton* entries.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return;
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind("Singleton", 0) != 0) return;
        entries.push_back(entry.path());
    }
    if (error) return;
    for (const auto& entry : entries) std::filesystem::remove(entry, error);
    ::rmdir(folder.c_str());
}
