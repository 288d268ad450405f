// Range headers against a body size: the part answered, cut to a slice.
#include <gtest/gtest.h>

#include "browser/devtools/protocol/byte_range.h"

using devtools::ByteRange;
using devtools::kMaxRangeSliceBytes;
using devtools::rangeFor;

TEST(ByteRange, ReadsOneRangeAndFallsBackToTheWholeBody) {
    using Kind = ByteRange::Kind;
    const std::uint64_t big = 300ull << 20;
    struct Case {
        const char* header;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first, last;
    } cases[] = {
        {"", 1000, Kind::Whole, 0, 0},
        {"bytes=0-", 1000, Kind::Part, 0, 999},
        {"bytes=100-199", 1000, Kind::Part, 100, 199},
        {"Bytes=100- 5000", 1000, Kind::Part, 100, 999},
        {"bytes=-10", 1000, Kind::Part, 990, 999},
        {"bytes=-5000", 1000, Kind::Part, 0, 999},
        {"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        // Media ask for everything from a point on: one slice of it.
        {"bytes=0-", big, Kind::Part, 0, kMaxRangeSliceBytes - 1},
        {"bytes=104857600-", big, Kind::Part, 104857600, 104857600 + kMaxRangeSliceBytes - 1},
        // What this does not read is ignored, as HTTP allows: the whole body.
        {"bytes=5-1", 1000, Kind::Whole, 0, 0},
        {"bytes=0-1,5-9", 1000, Kind::Whole, 0, 0},
        {"items=0-1", 1000, Kind::Whole, 0, 0},
        {"bytes=a-b", 1000, Kind::Whole, 0, 0},
        {"bytes=-", 1000, Kind::Whole, 0, 0},
        {"bytes=99999999999999999999-", 1000, Kind::Whole, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const ByteRange range = rangeFor(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind);
        if (c.kind != Kind::Part) continue;
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
}
