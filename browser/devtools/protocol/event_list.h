// The handlers registered for one event of the view. A handler may add or
// remove handlers while it runs, so each raise calls a copy of the list.
#pragma once

#include <utility>
#include <vector>

namespace devtools {

template <typename Handler>
class EventList {
public:
    void add(Handler handler) { handlers_.push_back(std::move(handler)); }
    bool empty() const { return handlers_.empty(); }

    template <typename... Args>
    void raise(Args&... args) const {
        const std::vector<Handler> current = handlers_;
        for (const Handler& handler : current) handler(args...);
    }

    // Raises the event and calls after(args...) once each handler has run.
    template <typename After, typename... Args>
    void raiseEach(After after, Args&... args) const {
        const std::vector<Handler> current = handlers_;
        for (const Handler& handler : current) {
            handler(args...);
            after(args...);
        }
    }

private:
    std::vector<Handler> handlers_;
};

}  // namespace devtools
