#pragma once

#include "core/ParamRows.h"
#include "core/TextTable.h"
#include "engine/EncodingGuess.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What both front ends show of a guess: the candidates' table, their json,
// the rows a candidate gives and the messages of a guess that has no answer.

// The reference as the grid takes it: "$" and upper-case hexadecimal.
std::string ReferenceText(uint32_t reference);

// The columns of the candidates' table, in their order: PtrSize, Motorola,
// PtrReference, PtrStep, AddressMap, strings, pointers, chance, inruns,
// runchance.
inline constexpr size_t kGuessColumns = 10;
extern const std::array<TTextColumn, kGuessColumns> GuessColumns;

// A candidate's cells in the columns' order, unpadded ("True", "$8000", "0.25").
std::array<std::string, kGuessColumns> GuessCells(const TGuessCandidate& candidate);

// What a candidate's line ends with beyond the columns, without the
// leading spaces: a Banked one's BankSize, BankBase and FileHeader, the
// moved block of one off the block's steps, a code form's rows; empty for
// a plain table on the block's steps.
std::string GuessRowsText(const TGuessCandidate& candidate);

// The ranked table of --guess, a header line and one line per candidate; a
// Banked one ends with its BankSize, BankBase and FileHeader, and one whose
// entries stand off the given block's steps (PtrPhase) with the block its
// step counts from, PtrBlockOffset and PtrBlockSize; one of a code form
// with its PtrForm, PtrOpcodes and (ImmediatePair) CodeWindow; a Split
// table with its low table as PtrBlockOffset and PtrBlockSize, then its
// PtrForm and HighBlockOffset.
std::string FormatGuessTable(const TGuessReport& report);

// The json of --guess: an array, best first, of objects with the keys
// PtrSize, Motorola, PtrReference, PtrStep, AddressMap, strings, pointers, chance,
// inruns, runchance, for Banked BankSize, BankBase and FileHeader, and for a PtrPhase
// other than 0 PtrBlockOffset and PtrBlockSize, and for a code form
// PtrForm, PtrOpcodes and (ImmediatePair) CodeWindow; for a Split table
// PtrBlockOffset, PtrBlockSize, PtrForm and HighBlockOffset.
std::string FormatGuessJson(const TGuessReport& report);

// `rows` with the candidate's encoding: PtrSize, PtrReference, PtrStep,
// PtrInterval 0, Motorola, and an AddressMap row after the twelfth (added
// when the map is not Linear, set where the rows have one), and for Banked
// its BankSize, BankBase and FileHeader rows (FileHeader left out where it
// is 0 and the rows have none); for a code form its PtrForm, PtrOpcodes and
// (ImmediatePair) CodeWindow rows, for a Split table its PtrForm,
// HighBlockOffset, PtrBlockOffset and PtrBlockSize rows, for a table a PtrForm row set to Table
// where the rows have one; a PtrShift row set to 0 where the rows have it; for a PtrPhase other
// than 0 the PtrBlockOffset and PtrBlockSize of the block moved to the table's phase.
TParamRows RowsWithEncoding(TParamRows rows, const TGuessCandidate& candidate);

// Why a guess refused to start, for a refusal other than None:
// "the text block has fewer than two string starts" and the like.
std::string GuessRefusalText(TGuessRefusal refusal);

// A guess that found no candidate among `stringStarts` string starts.
std::string NoCandidateText(int64_t stringStarts);
