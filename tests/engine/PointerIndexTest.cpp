#include "engine/PointerIndex.h"

#include "engine/PointerScan.h"
#include "engine/PointerTarget.h"
#include "tests/support/IndexCheck.h"
#include "tests/support/LiteralSearch.h"
#include "tests/support/SearchCase.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const TScanPath Paths[] = {TScanPath::Portable, TScanPath::Best};

const char* PathName(TScanPath path) {
    return path == TScanPath::Portable ? "portable" : "best";
}

// A block of exactly `size` bytes from a small alphabet, so that keys near
// the window's edges come up often.
std::vector<uint8_t> SmallAlphabetBlock(TCaseBytes& bytes, size_t size) {
    static constexpr uint8_t Alphabet[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFE, 0xFF};
    std::vector<uint8_t> block(size);
    for (uint8_t& b : block)
        b = Alphabet[bytes.Below(sizeof Alphabet)];
    return block;
}

} // namespace

// Every stride the vector pass treats apart (1, 2, 4, the patterned ones up
// to 32 and the plain loop beyond), every width and byte order, blocks whose
// ends fall on every byte of a chunk, and windows that are narrow, wrap
// around or take every key.
TEST(CandidateScan, SameAsEveryPositionCheckedAlone) {
    TCaseBytes bytes(0x5CA17);
    const int64_t strides[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 31, 32, 33, 100};
    for (uint8_t width = 1; width <= 4; ++width)
        for (bool motorola : {false, true})
            for (int64_t stride : strides)
                for (size_t size : {size_t{0}, size_t{1}, size_t{4}, size_t{34}, size_t{35},
                                    size_t{36}, size_t{67}, size_t{99}, size_t{1000}}) {
                    const std::vector<uint8_t> block = SmallAlphabetBlock(bytes, size);
                    TKeyWindow window;
                    window.Block = block.empty() ? nullptr : block.data();
                    window.BlockSize = static_cast<int64_t>(size);
                    window.Width = width;
                    window.Motorola = motorola;
                    window.Stride = stride;
                    window.Last = static_cast<int64_t>(size) - width - bytes.Between(0, 3);
                    const uint32_t bases[] = {0, 0xFFu, 0x7F80u, 0xFFFFFFFEu,
                                              static_cast<uint32_t>(bytes.Wide())};
                    const uint32_t limits[] = {0, 1, 0x200, 0x10000, 0xFFFFFFFFu};
                    for (uint32_t base : bases)
                        for (uint32_t limit : limits)
                            for (TScanPath path : Paths) {
                                window.Base = base;
                                window.Limit = limit;
                                const std::string difference = CandidateDifference(window, path);
                                ASSERT_TRUE(difference.empty())
                                    << difference << "; width " << int(width) << " motorola "
                                    << motorola << " stride " << stride << " size " << size
                                    << " base " << base << " limit " << limit << " "
                                    << PathName(path);
                            }
                }
}

// A range that starts past the block's first position, as the index's
// batches do, finds the same candidates as the whole pass finds there.
TEST(CandidateScan, RangesAddUpToTheWholePass) {
    TCaseBytes bytes(0xBA7C4);
    for (int round = 0; round < 300; ++round) {
        const std::vector<uint8_t> block =
            SmallAlphabetBlock(bytes, static_cast<size_t>(bytes.Between(40, 700)));
        TKeyWindow window;
        window.Block = block.data();
        window.BlockSize = static_cast<int64_t>(block.size());
        window.Width = static_cast<uint8_t>(bytes.Between(1, 4));
        window.Motorola = bytes.Below(2) == 1;
        window.Stride = bytes.Between(1, 40);
        window.Last = window.BlockSize - window.Width;
        window.Base = static_cast<uint32_t>(bytes.Wide());
        window.Limit = bytes.Below(2) == 0 ? 0xFFFFFFFFu : bytes.Below(0x300);
        const size_t room = static_cast<size_t>(window.Last / window.Stride + 1);
        for (TScanPath path : Paths) {
            std::vector<uint32_t> wholePositions(room), wholeKeys(room);
            wholePositions.resize(FindCandidates(window, 0, window.Last, wholePositions.data(),
                                                 wholeKeys.data(), path));
            wholeKeys.resize(wholePositions.size());
            std::vector<uint32_t> pieces, pieceKeys;
            std::vector<uint32_t> positions(room), keys(room);
            const int64_t piece = window.Stride * bytes.Between(1, 50);
            for (int64_t first = 0; first <= window.Last; first += piece) {
                const size_t found =
                    FindCandidates(window, first, std::min(window.Last, first + piece - 1),
                                   positions.data(), keys.data(), path);
                pieces.insert(pieces.end(), positions.begin(), positions.begin() + found);
                pieceKeys.insert(pieceKeys.end(), keys.begin(), keys.begin() + found);
            }
            ASSERT_EQ(pieces, wholePositions) << "round " << round << " " << PathName(path);
            ASSERT_EQ(pieceKeys, wholeKeys) << "round " << round << " " << PathName(path);
        }
    }
}

// Groups of string starts that a walk never makes (any order, duplicates,
// spread over 2^31 bytes or in clusters at both ends), linear or through
// each address map, so that their values take every shape: a rising run, a
// run around the widest gap, a bitmap and a hash table of keys, values
// shared by many starts, starts inside a header with no value.
TEST(PointerIndex, ChainsOfAnyGroupMatchFindPointer) {
    TCaseBytes bytes(0x1DE4);
    for (int round = 0; round < 4000; ++round) {
        const uint32_t map = bytes.Below(10);
        TSearchCase c =
            map < 3 ? MakeSearchCase(bytes)
                    : MakeMappedSearchCase(bytes, MakeAddressMapping(bytes, TAddressMap(map - 3)));
        TSearchData& data = c.Data;
        if (data.PtrStep <= 0)
            data.PtrStep = data.PtrSize;
        const std::vector<int64_t> starts = MakeGroupStarts(bytes);
        // Pointers to the group's own starts, over the block's random bytes.
        if (data.PtrBlockSize >= data.PtrSize && !starts.empty())
            for (int k = bytes.Between(0, 30); k > 0; --k) {
                const uint32_t value =
                    PointerTarget(data, starts[bytes.Below(static_cast<uint32_t>(starts.size()))])
                        .value_or(0);
                const uint32_t at =
                    bytes.Below(static_cast<uint32_t>(data.PtrBlockSize - data.PtrSize + 1));
                for (uint8_t b = 0; b < data.PtrSize; ++b)
                    c.Ptr[at + b] = static_cast<uint8_t>(value >> (8 * b));
            }
        data.PtrBlock = c.Ptr.empty() ? nullptr : c.Ptr.data();
        for (TScanPath path : Paths) {
            const std::string difference = IndexDifference(data, starts, path);
            ASSERT_TRUE(difference.empty())
                << "round " << round << " " << PathName(path) << ": " << difference;
        }
    }
}

// The densest searches: a string at every byte of the text and random
// bytes in the block that nearly always form a pointer to one of them, at
// every byte or every step; narrow pointers, where many strings share each
// value, both byte orders and a few intervals.
TEST(PointerIndex, DenseSearchesMatchTheLiteralSearch) {
    struct Case {
        const char* name;
        uint8_t size;
        bool motorola;
        int32_t step;
        int32_t interval;
        int32_t textSize;
        int64_t ptrSize;
    };
    const Case cases[] = {
        {"2-byte pointers at every byte", 2, false, 1, 0, 1024, 24 << 10},
        {"2-byte big-endian pointers at every byte", 2, true, 1, 0, 700, 16 << 10},
        {"1-byte pointers, every value twice over", 1, false, 1, 0, 600, 16 << 10},
        {"1-byte pointers passing 3 bytes after each hit", 1, false, 1, 3, 600, 8 << 10},
        {"2-byte pointers at every other byte, an odd interval", 2, false, 2, 1, 1024, 8 << 10},
        {"3-byte pointers at every third byte", 3, false, 3, 0, 2048, 16 << 10},
        {"3-byte big-endian pointers, an interval back to every byte", 3, true, 3, -2, 2048,
         4 << 10},
    };
    TCaseBytes bytes(0xDE15E);
    for (const Case& c : cases)
        for (TScanPath path : Paths) {
            TSearchCase search;
            search.Text.resize(static_cast<size_t>(c.textSize), 0x41);
            search.Ptr.resize(static_cast<size_t>(c.ptrSize));
            // Values below the text's size, which are its strings'.
            for (size_t k = 0; k < search.Ptr.size(); ++k) {
                const uint8_t b = bytes.Byte();
                const size_t high = c.motorola ? 0 : 2;
                search.Ptr[k] = c.size == 1     ? b
                                : c.size == 2   ? b & 3
                                : k % 3 == high ? 0
                                : k % 3 == 1    ? b & 7
                                                : b;
            }
            TSearchData& d = search.Data;
            d.TextBlockOffset = 0x10000;
            d.TextBlockSize = c.textSize;
            d.PtrBlockOffset = 0x800000;
            d.PtrBlockSize = c.ptrSize;
            d.TextMultiply = 1; // with no terminator: a string at every byte
            d.PtrReference = 0x10000;
            d.PtrSize = c.size;
            d.Motorola = c.motorola;
            d.PtrStep = c.step;
            d.PtrInterval = c.interval;
            const TSearchOutcome expected = RunSearch(search, LiteralSearchPointers);
            const TSearchOutcome engine =
                RunSearch(search, [path](std::vector<std::string>& results, TSearchData data,
                                         const std::string& notFound, TProgressProc progress) {
                    TResultLineSink lines(results, notFound);
                    TRunControl run([progress](int64_t done, int64_t) {
                        progress(static_cast<int32_t>(done));
                    });
                    WalkText(std::move(data), lines, run,
                             TSearchBatchLimits{int64_t{1} << 22, int64_t{1} << 27, path});
                });
            EXPECT_GT(expected.Lines.size(), search.Ptr.size() / (2 * c.step)) << c.name;
            EXPECT_EQ(FirstDifference(expected, engine), "") << c.name << " " << PathName(path);
        }
}

// A block of hundreds of MiB that holds one value everywhere keeps a pair per
// position: the chunks must stay at their largest room however many follow.
TEST(PointerIndex, PairChunksDoubleToTheirLargestAndStayThere) {
    constexpr size_t Largest = size_t{1} << 22;
    const struct {
        size_t chunk;
        size_t pairs;
    } cases[] = {{0, size_t{1} << 13}, {1, size_t{1} << 14}, {8, size_t{1} << 21},
                 {9, Largest},         {10, Largest},        {50, Largest},
                 {51, Largest},        {63, Largest},        {64, Largest},
                 {65, Largest},        {1000, Largest},      {SIZE_MAX, Largest}};
    for (const auto& c : cases)
        EXPECT_EQ(PairChunkPairs(c.chunk), c.pairs) << "chunk " << c.chunk;
}
