// Web messages: the bridge script calls the shell's binding; the browser
// tells the calling execution context, whose origin a page cannot forge.
#include "browser/devtools/protocol/browser_link.h"
#include "browser/devtools/protocol/interface_objects.h"
#include "base/launch_settings.h"
#include "base/text.h"
#include "diagnostics/session_log.h"

namespace devtools {

namespace {

class MessageArgs : public WebMessageReceivedArgs {
public:
    MessageArgs(std::string payload, std::string source) : payload_(std::move(payload)), source_(std::move(source)) {}
    // The bridge marks a string "s"; anything else was posted as no string.
    HResult tryGetWebMessageAsString(std::u16string& text) override {
        text.clear();
        if (payload_.empty() || payload_[0] != 's') return kInvalidArgument;
        text = fromUtf8(std::string_view(payload_).substr(1));
        return kOk;
    }
    // The origin of the posting document followed by "/".
    std::u16string source() override { return fromUtf8(source_); }

private:
    std::string payload_;
    std::string source_;
};

}  // namespace

void BrowserLink::onBindingCalled(const Value& params, const std::string& session) {
    if (params["name"].asString() != kBindingName) return;
    const std::string& payload = params["payload"].asString();
    if (payload.empty()) return;
    const auto contexts = page_.contexts.find(session);
    if (contexts == page_.contexts.end()) return;
    const auto context = contexts->second.find(params["executionContextId"].asInt());
    if (context == contexts->second.end()) return;
    if (payload == "c") {
        // Only the game's own top document may close the window: a page the
        // game went to elsewhere has the bridge too.
        if (session != page_.session || !context->second.isDefault || context->second.frameId != page_.targetId) return;
        if (context->second.origin + "/" == toUtf8(contentOrigin))
            raiseClose();
        else
            logFormat(u"[PAGE] close request ignored: not the game's own document (%s)",
                      fromUtf8(context->second.origin.substr(0, 200)));
        return;
    }
    if (payload[0] == 'p') {
        notePermissionRequest(payload.substr(1));
        return;
    }
    auto target = view();
    if (!target || !settings.webMessages) return;
    MessageArgs args(payload, context->second.origin + "/");
    target->messageReceived.raise(args);
}

}  // namespace devtools
