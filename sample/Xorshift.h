#pragma once

#include <cstdint>

// xorshift64*: small, fast and the same on every platform, so that a sample
// is the same bytes wherever it is generated. State must not be 0.
struct TXorshift {
    uint64_t State;
    uint64_t Next() {
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        return State * 0x2545F4914F6CDD1Dull;
    }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};
