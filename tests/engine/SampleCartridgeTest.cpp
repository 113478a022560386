#include "engine/TextWalk.h"
#include "sample/Cartridge.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

// The bundled sample with the grid's initial parameters finds every pointer
// the generator placed, and nothing in its filler.
TEST(SampleCartridge, InitialParametersFindEveryPlacedPointer) {
    const TCartridgeLayout layout;
    const TCartridge cart = MakeCartridge(layout);
    ASSERT_EQ(cart.Image.size(), 0x400000u);
    TSearchData data;
    data.TextBlockOffset = 0x21E4C4;
    data.TextBlock = cart.Image.data() + 0x21E4C4;
    data.TextBlockSize = 0xDB0;
    data.PtrBlockOffset = 0x21F274;
    data.PtrBlock = cart.Image.data() + 0x21F274;
    data.PtrBlockSize = 0x1A7C;
    data.TextMultiply = 4;
    data.StopData = {0x00};
    data.PtrSize = 4;
    data.PtrReference = 0xF8000000;
    data.PtrStep = 4;

    std::vector<std::string> lines;
    SearchPointers(lines, data, "", nullptr);
    EXPECT_GE(lines.size(), 200u);
    EXPECT_EQ(lines.size(), cart.PointerCount);

    // Every hit is an aligned slot of the table holding 0x08000000 + a string start.
    const std::set<uint32_t> starts(cart.StringStarts.begin(), cart.StringStarts.end());
    for (const std::string& line : lines) {
        const uint32_t at = static_cast<uint32_t>(std::stoul(line, nullptr, 16));
        ASSERT_EQ(line.size(), 8u);
        ASSERT_EQ((at - 0x21F274) % 4, 0u) << line;
        uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = (value << 8) | cart.Image[at + k];
        EXPECT_TRUE(starts.count(value - 0x08000000)) << line;
    }
    // Some strings are pointed at twice, some not at all.
    EXPECT_GT(cart.PointerCount, cart.StringStarts.size() / 2);
    std::vector<std::string> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}
