#pragma once

#include "engine/RunControl.h"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Relative search: where a word is stored under an encoding nobody knows
// yet, on the one assumption that its letters are in alphabetical order.
// The 26 upper-case letters hold consecutive code units from `A`'s value on,
// the 26 lower-case ones from `a`'s, the two runs independent of each other.
// A code unit is one byte, or two in either byte order. In a word, `*` is
// any one character; every other character that is no ASCII letter (space,
// digit, punctuation, any other UTF-8 character) is any one code unit that
// is none of the letters', the same unit wherever the character repeats and
// another one for each other character, unless `fixed` says which it is for the
// width and byte order.

// A code unit of an encoding: a character's value, unknown as -1.
using TCodeValue = int32_t;

// The characters other than letters whose code units are known, by their
// UTF-8 text.
using TFixedCodes = std::map<std::string, uint32_t>;

// What a table fixes, for each width and byte order: [0] 8-bit, [1] 16-bit
// little-endian, [2] 16-bit big-endian.
using TFixedByOrder = std::array<TFixedCodes, 3>;

// The encoding a place of a word implies, or several words agree on.
struct TRelativeEncoding {
    uint8_t Width = 1; // bytes per code unit: 1 or 2
    bool Motorola = false;
    TCodeValue UpperA = -1; // the unit of `A`; -1 while no upper-case letter fixed it
    TCodeValue LowerA = -1; // the unit of `a`
    TFixedCodes Fixed;

    bool operator==(const TRelativeEncoding&) const = default;
};

// One place where a word is stored.
struct TRelativePlace {
    uint64_t Offset = 0;        // of the word's first code unit, in bytes
    int Word = 0;               // which of the words, from 0
    uint32_t First = 0;         // the unit of the word's first letter
    TRelativeEncoding Encoding; // what this place alone says
    int Agreed = -1;            // index of the best agreed encoding it belongs to (TRelativeReport)
};

struct TRelativeReport {
    // Every place of every word that belongs to an encoding all the words
    // agree on, by width (1, then 2 little- and 2 big-endian) and offset.
    std::vector<TRelativePlace> Places;
    // The encodings under which every word has a place, each what its
    // places fix together, best first: the most places, then the most
    // values known, then the earliest place.
    std::vector<TRelativeEncoding> Encodings;
    std::vector<int> PlaceCounts; // per encoding, its places
    bool Truncated = false;       // a word had more than kMaxRelativePlaces places
};

// Why `word` cannot be searched for (it needs two letters of one case, so
// that a difference between them says something); empty when it can.
std::string RelativeWordProblem(std::string_view word);

// The places of one word in `bytes`, for every width and byte order, each
// with the encoding it implies (and agreeing with `fixed`), by width and
// offset. One pass over the bytes per width and byte order, its cost a few
// operations per byte whatever the word; the places it keeps are checked
// one by one. `word` must have no RelativeWordProblem.
// At most `maxPlaces` are kept (the first ones of the pass): a word whose
// letters differ little matches every position of a run of equal bytes.
inline constexpr size_t kMaxRelativePlaces = size_t{1} << 16;
std::vector<TRelativePlace> FindRelativeWord(std::span<const uint8_t> bytes, std::string_view word,
                                             const TFixedByOrder& fixed = {},
                                             size_t maxPlaces = kMaxRelativePlaces);

// The places of every word under the encodings they all agree on: a place
// of each word whose known values (A, a, the other characters' units) do
// not contradict one another. At most kMaxAgreedEncodings are kept.
inline constexpr size_t kMaxAgreedEncodings = 4096;
TRelativeReport FindRelativeWords(std::span<const uint8_t> bytes,
                                  const std::vector<std::string>& words,
                                  const TFixedByOrder& fixed = {});

// The same, steered by `run`. Its progress counts the bytes passed over,
// word after word, of words.size() * bytes.size(): reported after every
// kRelativeStepBytes of a word's pass and at its end, and once more as the
// whole when the places have been agreed. A stop request is seen at each
// of those steps but the last and between the places being agreed; the
// run then ends Stopped and answers an empty report.
inline constexpr size_t kRelativeStepBytes = size_t{1} << 20;
TRelativeReport FindRelativeWords(std::span<const uint8_t> bytes,
                                  const std::vector<std::string>& words, const TFixedByOrder& fixed,
                                  TRunControl& run);

// Whether `a` and `b` can be one encoding, and the encoding both describe.
bool MergeEncodings(const TRelativeEncoding& a, const TRelativeEncoding& b,
                    TRelativeEncoding& merged);

// The characters of `word`, one UTF-8 sequence each (a broken sequence is
// one character per byte).
std::vector<std::string> WordCharacters(std::string_view word);
