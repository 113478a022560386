#pragma once

#include "engine/CodeForms.h"

#include <cstdint>
#include <vector>

// The code forms in their plainest reading, kept as the reference that
// FindCodePointers is compared with: every scanned position, every
// combination of parts in order, nothing skipped or remembered.

// Whether a pointer of the form holding `value` (masked to PtrSize bytes)
// has its scanned part at `position` of the pointer block. When it does,
// `parts` gets the first combination that makes it: the nearest high operand
// or instruction, then for it the nearest bank operand.
bool LiteralCodePointerAt(const TCodeArea& area, const TCodeFormat& format, int64_t position,
                          uint32_t value, TCodePointer* parts = nullptr);

// Every pointer of the form whose number `run` keeps: for each position of
// the block in turn, each combination of parts in turn, each number the
// first time it comes at that position.
std::vector<TCodePointer> LiteralFindCodePointers(const TCodeArea& area, const TCodeFormat& format,
                                                  TValueRun run);
