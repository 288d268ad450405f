// The interface objects the DevTools core hands out: the environment, the
// controller, the view (which holds the event handlers) and its settings.
// They share one BrowserLink; the last of them to go closes the browser.
#pragma once

#include <memory>

#include "browser/browser_platform.h"
#include "browser/devtools/protocol/event_list.h"

namespace devtools {

class BrowserLink;

class DevToolsView : public View {
public:
    explicit DevToolsView(std::shared_ptr<BrowserLink> link) : link_(std::move(link)) {}

    std::shared_ptr<Settings> settings() override;
    HResult navigate(std::u16string_view url) override;
    HResult addScriptToExecuteOnDocumentCreated(std::u16string_view script, ScriptAddedHandler completion) override;
    HResult addWebResourceRequestedFilter(std::u16string_view uriPattern, ResourceContext) override;
    HResult addWebResourceRequested(ResourceRequestedHandler handler) override;
    HResult addWebMessageReceived(WebMessageHandler handler) override;
    HResult addNavigationCompleted(NavigationCompletedHandler handler) override;
    HResult addProcessFailed(ProcessFailedHandler handler) override;
    HResult addWindowCloseRequested(WindowCloseRequestedHandler handler) override;
    HResult addLocalStorageChanged(StorageChangedHandler handler) override;
    HResult putBackLocalStorage(std::vector<StorageChange> changes, std::function<void()> applied) override;

    EventList<ResourceRequestedHandler> resourceRequested;
    EventList<WebMessageHandler> messageReceived;
    EventList<NavigationCompletedHandler> navigationCompleted;
    EventList<ProcessFailedHandler> processFailed;
    EventList<WindowCloseRequestedHandler> closeRequested;

private:
    std::shared_ptr<BrowserLink> link_;
    std::vector<std::string> patterns_;
};

EnvironmentRef makeEnvironment(std::shared_ptr<BrowserLink> link);

}  // namespace devtools
