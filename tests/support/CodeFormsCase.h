#pragma once

#include "engine/CodeForms.h"
#include "tests/support/SearchCase.h"

#include <string>
#include <vector>

// A code form scan with a file of its own: a heap buffer of exactly its
// size, so that a read past it shows under AddressSanitizer.
struct TCodeFormsCase {
    std::vector<uint8_t> File;
    int64_t BlockOffset = 0;
    int64_t BlockSize = 0;
    TCodeFormat Format;
    TValueRun Run;
    std::vector<uint32_t> Targets; // numbers to look for one at a time
    TCodeArea Area() const {
        return {File.empty() ? nullptr : File.data(), static_cast<int64_t>(File.size()),
                BlockOffset, BlockSize};
    }
    std::string Describe() const;
};

// A random case of a random form: code of a few opcodes and operands, with
// pointers' parts planted at any distance, windows from 0 to 20, the block
// anywhere in the file, and a run of numbers around a planted one or all.
TCodeFormsCase MakeCodeFormsCase(TCaseBytes& bytes);

// Empty when FindCodePointers agrees with the literal reading on the case,
// for its run and for each target alone; else the first difference and the
// case.
std::string CodeFormsDifference(const TCodeFormsCase& codeCase);
