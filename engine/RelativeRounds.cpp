// The one loop of the relative search that reads every byte, so it is
// counted in loads and operations per byte. The 8-bit test at p and the
// 16-bit one at p - X both start from the byte at p + X, and when the
// letters lie evenly spaced (Z - Y == Y - X) the 8-bit unit at Z is also the
// 16-bit one at Y: four loads and three subtractions for 32 positions of
// both tests, where each test on its own would take three and two.
#include "engine/RelativeRounds.h"

#if defined(__x86_64__) || defined(__i386__)
#define VORLIX_ROUNDS_AVX2 1
#include <immintrin.h>
#endif

namespace {

bool Passes(const uint8_t* b, size_t p, const TRoundTest& t) {
    const uint8_t u0 = b[p + t.X];
    const bool narrow = static_cast<uint8_t>(b[p + t.Y] - u0) == t.D1 &&
                        static_cast<uint8_t>(b[p + t.Z] - u0) == t.D2;
    const bool wide = static_cast<uint8_t>(b[p + 2 * t.Y - t.X] - u0) == t.D1 &&
                      static_cast<uint8_t>(b[p + 2 * t.Z - t.X] - u0) == t.D2;
    return narrow || wide;
}

size_t PortableRounds(const uint8_t* b, size_t from, size_t to, const TRoundTest& t,
                      size_t* flagged) {
    size_t count = 0;
    for (size_t r = from; r < to; r += kRelativeRound) {
        bool any = false;
        for (size_t p = r; p < r + kRelativeRound; ++p)
            any = any || Passes(b, p, t);
        flagged[count] = r;
        count += any;
    }
    return count;
}

#ifdef VORLIX_ROUNDS_AVX2

__attribute__((target("avx2"))) inline __m256i Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Both tests over the 32 positions from `p`, all ones where either holds.
// The distances are counted from p + X.
template <bool kEven>
__attribute__((target("avx2"))) inline __m256i
Hits(const uint8_t* p, size_t y, size_t z, size_t wideY, size_t wideZ, __m256i d1, __m256i d2) {
    const __m256i u0 = Load(p);
    const __m256i atY = _mm256_sub_epi8(Load(p + y), u0);
    const __m256i atZ = _mm256_sub_epi8(Load(p + z), u0);
    const __m256i atWideY = kEven ? atZ : _mm256_sub_epi8(Load(p + wideY), u0);
    const __m256i atWideZ = _mm256_sub_epi8(Load(p + wideZ), u0);
    const __m256i narrow = _mm256_and_si256(_mm256_cmpeq_epi8(atY, d1), _mm256_cmpeq_epi8(atZ, d2));
    const __m256i wide =
        _mm256_and_si256(_mm256_cmpeq_epi8(atWideY, d1), _mm256_cmpeq_epi8(atWideZ, d2));
    return _mm256_or_si256(narrow, wide);
}

// A round's four blocks share one test; its start is written whether it
// holds a position or not, so that no branch waits on the test.
template <bool kEven>
__attribute__((target("avx2"))) size_t Avx2Rounds(const uint8_t* bytes, size_t from, size_t to,
                                                  const TRoundTest& t, size_t* flagged) {
    static_assert(kRelativeRound == 4 * 32);
    const size_t y = t.Y - t.X, z = t.Z - t.X;
    const size_t wideY = 2 * t.Y - 2 * t.X, wideZ = 2 * t.Z - 2 * t.X;
    const __m256i d1 = _mm256_set1_epi8(static_cast<char>(t.D1));
    const __m256i d2 = _mm256_set1_epi8(static_cast<char>(t.D2));
    const uint8_t* const base = bytes + t.X;
    size_t count = 0;
    for (size_t r = from; r < to; r += kRelativeRound) {
        const uint8_t* p = base + r;
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(Hits<kEven>(p, y, z, wideY, wideZ, d1, d2),
                                            Hits<kEven>(p + 32, y, z, wideY, wideZ, d1, d2)),
                            _mm256_or_si256(Hits<kEven>(p + 64, y, z, wideY, wideZ, d1, d2),
                                            Hits<kEven>(p + 96, y, z, wideY, wideZ, d1, d2)));
        flagged[count] = r;
        count += !_mm256_testz_si256(any, any);
    }
    return count;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

size_t FlagRelativeRounds(const uint8_t* bytes, size_t from, size_t to, const TRoundTest& test,
                          size_t* flagged, TScanPath path) {
#ifdef VORLIX_ROUNDS_AVX2
    if (path == TScanPath::Best && HasAvx2())
        return 2 * test.Y - test.X == test.Z ? Avx2Rounds<true>(bytes, from, to, test, flagged)
                                             : Avx2Rounds<false>(bytes, from, to, test, flagged);
#else
    (void)path;
#endif
    return PortableRounds(bytes, from, to, test, flagged);
}
