#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run as a crash that libFuzzer keeps, naming the promise broken.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}
