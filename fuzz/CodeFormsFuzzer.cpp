// Decodes each input into a code form scan (a form, its opcodes and window,
// a file of code, a block and a run of numbers) and stops at the first case
// where the scan and the literal reading of the form differ.
#include "tests/support/CodeFormsCase.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCaseBytes bytes(data, size);
    const std::string difference = CodeFormsDifference(MakeCodeFormsCase(bytes));
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
