// The Windows entry points of the browser platform interface: they choose
// the platform pieces (the job object process with its pipe threads, the
// reader that posts their batches to the main loop, the Win32 window
// embedder, the browser found through App Paths) behind the portable
// DevTools core.
#include "browser/browser_platform.h"

#include "base/text.h"
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/devtools_entry.h"
#include "browser/devtools/process/browser_locator.h"
#include "browser/devtools/process/win32/browser_process_win32.h"
#include "browser/devtools/process/launch_arguments.h"
#include "browser/window_embedder.h"

namespace {

// Starts the browser; one that ends with 0 before its first answer is
// started once more when mayRetry: Chrome and Edge finish an update that
// way, handing over to the new copy, which has not got our pipe.
HResult startBrowser(const std::string& program, const std::vector<std::string>& arguments,
                     EnvironmentCompletion completion, bool mayRetry) {
    auto process = devtools::WindowsBrowserProcess::start(program, arguments);
    if (!process) return kFail;
    auto reader = process->makeReader();
    auto link = std::make_shared<devtools::BrowserLink>(std::move(process), std::move(reader), makeWindowEmbedder());
    std::weak_ptr<devtools::BrowserLink> weak = link;
    return devtools::startBrowserLink(std::move(link),
                                      [weak, program, arguments, mayRetry,
                                       completion = std::move(completion)](HResult result, EnvironmentRef environment) {
                                          const auto ended = weak.lock();
                                          if (!environment && mayRetry && ended && ended->endedCleanlyBeforeAnswer() &&
                                              !failed(startBrowser(program, arguments, completion, false)))
                                              return kOk;
                                          return completion(result, std::move(environment));
                                      });
}

}  // namespace

HResult createEnvironmentWithOptions(std::u16string_view, std::u16string_view userDataFolder,
                                     const EnvironmentOptions& options, EnvironmentCompletion completion) {
    const std::string program = devtools::locateBrowser();
    if (program.empty()) return kFileNotFound;
    // The process piece adds the pipe's switches (it knows the handles).
    std::vector<std::string> arguments = devtools::windowsLaunchArguments(program, userDataFolder, options);
    arguments.push_back("about:blank");
    return startBrowser(program, arguments, std::move(completion), true);
}

// The browser keeps nothing for its run outside its data folder here.
void removeBrowserTemporaryFiles(std::u16string_view) {}
