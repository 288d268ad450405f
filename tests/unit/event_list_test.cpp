#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "browser/devtools/protocol/event_list.h"

namespace {

using Handler = std::function<int(std::string&)>;

// A handler that registers another while the event is raised must not
// invalidate the raise in progress: the new one hears the next raise only.
TEST(EventList, HandlersRunInOrderAndOnesAddedMeanwhileHearTheNextRaise) {
    devtools::EventList<Handler> list;
    list.add([](std::string& seen) {
        seen += "a";
        return 0;
    });
    list.add([&list](std::string& seen) {
        seen += "b";
        for (int i = 0; i < 64; ++i)
            list.add([](std::string& later) {
                later += "n";
                return 0;
            });
        return 0;
    });
    std::string first;
    list.raise(first);
    EXPECT_EQ(first, "ab");
    std::string second;
    list.raise(second);
    EXPECT_EQ(second.substr(0, 2), "ab");
    EXPECT_EQ(second.size(), 2u + 64u);
}

TEST(EventList, RaiseEachLooksAtTheArgumentsAfterEveryHandler) {
    devtools::EventList<Handler> list;
    for (const char* mark : {"x", "y"})
        list.add([mark](std::string& seen) {
            seen = mark;
            return 0;
        });
    std::string seen;
    std::string after;
    list.raiseEach([&after](std::string& now) { after += now; }, seen);
    EXPECT_EQ(after, "xy");
}

}  // namespace
