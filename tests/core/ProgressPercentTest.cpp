#include "core/ProgressPercent.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

namespace {

struct TPercentCase {
    int32_t textIndex, size;
    int64_t percent;
};

// The cases where the way of rounding shows: exact halves going to the even
// neighbour, quotients that double arithmetic rounds the other way, and the
// one family (29.5) where the extended product falls below the half.
const TPercentCase kCases[] = {
    {0, 3504, 0},
    {1464, 3504, 42},
    {3504, 3504, 100},
    {1, 8, 12},
    {3, 8, 38},
    {5, 8, 62},
    {7, 8, 88},
    {1, 2, 50},
    {1, 3, 33},
    {2, 3, 67},
    {1, 200, 0},
    {3, 200, 2},
    {199, 200, 100},
    {1, 150, 1},
    {59, 200, 29},
    {118, 400, 29},
    {590000000, 2000000000, 29},
    {633507662, 2147483600, 29},
    {23, 40, 58},
    {109, 200, 54},
    {115, 200, 58},
    {1, INT32_MAX, 0},
    {INT32_MAX - 1, INT32_MAX, 100},
    {INT32_MAX, INT32_MAX, 100},
    {INT32_MIN, INT32_MIN, 100},
    {INT32_MAX, 1, int64_t{INT32_MAX} * 100},
    {INT32_MIN, -1, (int64_t{1} << 31) * 100},
    {-59, 200, -29},
    {59, -200, -29},
    {-59, -200, 29},
    {-1, 200, 0},
    // An empty text block: its one string start is its end, the walk is done.
    {0, 0, 100},
    {5, 0, 100},
};

TEST(ProgressPercent, RoundsAsExtendedArithmeticDoes) {
    for (const TPercentCase& c : kCases)
        EXPECT_EQ(ProgressPercent(c.textIndex, c.size), c.percent)
            << c.textIndex << " of " << c.size;
}

#if LDBL_MANT_DIG == 64
// Where long double is the x87 extended type, the percentage equals its
// computation: the quotient, then times 100, each rounded to 64 bits, then a
// half to even.
int64_t X87Percent(int32_t textIndex, int32_t size) {
    const long double quotient = static_cast<long double>(textIndex) / size;
    const long double product = quotient * 100.0L;
    return static_cast<int64_t>(std::nearbyint(product));
}

TEST(ProgressPercent, EqualsTheX87Computation) {
    for (const TPercentCase& c : kCases)
        if (c.size != 0) {
            EXPECT_EQ(X87Percent(c.textIndex, c.size), c.percent)
                << c.textIndex << " of " << c.size;
        }

    // Every text index of the small blocks.
    for (int32_t size = 1; size <= 400; ++size)
        for (int32_t index = 0; index <= size; ++index)
            ASSERT_EQ(ProgressPercent(index, size), X87Percent(index, size))
                << index << " of " << size;

    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> bits(1, 31);
    for (int i = 0; i < 1000000; ++i) {
        // A text index within a block of a size spread over all magnitudes,
        // as the progress reports give them, and any two numbers at all.
        const int32_t size =
            static_cast<int32_t>(static_cast<uint32_t>(any(random)) >> (32 - bits(random)) | 1u);
        const int32_t index = static_cast<int32_t>(static_cast<uint64_t>(random()) %
                                                   (static_cast<uint64_t>(size) + 1));
        ASSERT_EQ(ProgressPercent(index, size), X87Percent(index, size)) << index << " of " << size;
        const int32_t a = any(random), b = any(random);
        if (b != 0) {
            ASSERT_EQ(ProgressPercent(a, b), X87Percent(a, b)) << a << " of " << b;
        }
    }
    // Exact halves of every size up to 2^31 that has them.
    for (int64_t size = 200; size <= INT32_MAX; size += 200 * 7919) {
        for (int64_t k = 0; k < 100; ++k) {
            const auto index = static_cast<int32_t>((2 * k + 1) * (size / 200));
            ASSERT_EQ(ProgressPercent(index, static_cast<int32_t>(size)),
                      X87Percent(index, static_cast<int32_t>(size)))
                << index << " of " << size;
        }
    }
}
#endif

} // namespace
