/*
 * Checks how pointers that reach several string starts are counted and given one home, and how
 * that counting walk reacts to the run control it receives. The constructor does the walk, so a
 * stop request and a block check have to be in place before it.
 */
#include "core/SharedPointers.h"

#include <gtest/gtest.h>

namespace {

// Two 2-byte pointers holding 0 over a text block of 64 Ki + 2 string
// starts: each points at the first start and at the one 64 KiB on.
TEST(SharedPointers, TheFirstWalkObeysTheRunItPrecedes) {
    const std::vector<uint8_t> text(0x10002, 0);
    const std::vector<uint8_t> pointers(4, 0);
    TSearchData data;
    data.TextBlockOffset = 0x100000;
    data.TextBlock = text.data();
    data.TextBlockSize = static_cast<int32_t>(text.size());
    data.TextMultiply = 1;
    data.PtrBlock = pointers.data();
    data.PtrBlockSize = 4;
    data.PtrSize = 2;
    data.PtrStep = 2;
    data.PtrReference = 0x100000;
    // A 2-byte pointer repeats every 0x10000, so the value 0 reaches both 0x100000 and 0x110000.
    // Both pointers are shared, hence 2; a walk that is cut short reports 0.
    const struct {
        const char* name;
        bool stop;
        bool intact;
        int64_t shared;
    } cases[] = {
        {"a run going on", false, true, 2},
        {"a run asked to stop: the first string start only", true, true, 0},
        {"a file that shrank: no pass reported", false, false, 0},
    };
    for (const auto& c : cases) {
        TRunControl run;
        if (c.stop)
            run.RequestStop();
        run.SetBlockCheck([&c] { return c.intact; });
        TSharedPointers shared(data, &run);
        EXPECT_EQ(shared.Count(), c.shared) << c.name;
        EXPECT_EQ(run.End(), TRunEnd::Finished) << c.name << ": finished by the first walk";
        if (c.shared > 0) {
            EXPECT_EQ(shared.Home(0, 0x100000), TPointerHome::Here) << c.name;
            EXPECT_EQ(shared.Home(0, 0x110000), TPointerHome::First) << c.name;
        }
    }
    // Without a run control the walk still goes to its end.
    EXPECT_EQ(TSharedPointers(data, nullptr).Count(), 2);
}

} // namespace
