#pragma once

#include "engine/GuessFacts.h"
#include "engine/GuessStats.h"
#include "engine/GuessValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The guess's votes. A pointer with value x points at a string at address A
// exactly when the reference is R = A - x modulo 2^(8 * width); a sample of
// the string addresses (anchors) paired with a family's values votes for
// every such R, and the references many anchors agree on, above the
// references next to them, are scored on a larger sample of addresses.

// Counts of references, keyed by the reference: collected, then sorted by
// radix and counted in runs, which beats a hash table of votes scattered
// over memory; or, for the votes of many values, counted part by part as
// they are made (see OfDifferences).
class TVotes final {
public:
    explicit TVotes(int64_t pairs) { keys_.reserve(static_cast<size_t>(pairs)); }
    void Add(uint32_t key) { keys_.push_back(key); }
    // The votes (anchor - value) & `mask` of every anchor with every value
    // of `sorted` (ascending, each at most `mask`, which is 2^(8 * width) - 1),
    // finished with `least`. With least of 2 or more and at least
    // kLeastPartedValues values, the votes whose keys share their top byte
    // are made and counted together, in a part that fits the first-level
    // cache (split further by the keys where they crowd): no vote is stored.
    static constexpr size_t kLeastPartedValues = size_t{1} << 14;
    static TVotes OfDifferences(const std::vector<uint32_t>& anchors,
                                const std::vector<uint32_t>& sorted, uint32_t mask, uint32_t least);
    // Call once after the last Add. With `least` of 2 or more, many votes
    // keep only the keys that can have that many: all the votes of a key
    // fall into one bucket of a hashed count, and a bucket of one vote holds
    // no key of two. Get then knows only those keys.
    void Finish(uint32_t least);
    // The votes of `key`; nullopt for one vote or none where only the keys
    // of more were kept.
    std::optional<uint32_t> Get(uint32_t key) const;
    // The `count` references with the most votes (at least the `least` of
    // Finish), the most first, the lower key first among equals.
    std::vector<uint32_t> Best(size_t count, uint32_t least) const;

private:
    std::vector<uint32_t> keys_;                         // the votes, until Finish
    std::vector<std::pair<uint32_t, uint32_t>> counted_; // key and votes, ascending by key
    bool partial_ = false; // counted_ holds only the keys that may have `least` votes or more
};

// A reference worth counting exactly.
struct TGuessProposal {
    TGuessFamily Family;
    uint32_t Reference = 0;                      // below 2^(8 * width)
    double Estimate = 0;                         // strings with a pointer, estimated, at step 1
    std::vector<uint32_t> SampleHits;            // the values that gave the estimate
    std::array<double, kStepCount> EstimateAt{}; // the estimate at each step
    double Lead = 0;      // the best step's estimate above chance and above references next to it
    bool ByLinks = false; // voted for by the linked values of a small block only
};

// The references that `anchors` vote for most above the references at
// `offsets` from them (`mask`: the width's), at most ReferencesPerFamily,
// best first. Widths 1 and 2 count every reference in an array, at most
// 65,535 anchors, with the values that stand at a position of `residues`
// (bit r: a position that is r modulo 8); wider ones through TVotes.
std::vector<uint32_t> NarrowVoteLeaders(const std::vector<uint32_t>& anchors, const TValues& values,
                                        uint32_t mask, const std::vector<uint32_t>& offsets,
                                        const TGuessSettings& settings, uint8_t residues = 0xFF);
std::vector<uint32_t> WideVoteLeaders(const std::vector<uint32_t>& anchors, const TValues& values,
                                      uint32_t mask, const std::vector<uint32_t>& offsets,
                                      const TGuessSettings& settings);

// The proposals of one family from the string addresses `mapped` of its
// map and the family's `values`: the vote leaders whose estimate on a
// sample could count as above chance, that lead the references next to
// them, and that are no echo of a better one (at most the text's span away
// with under half its estimate); at most ProposalsPerFamily, by lead.
std::vector<TGuessProposal> ProposeReferences(const TGuessFacts& facts,
                                              const TMappedStrings& mapped,
                                              const TGuessFamily& family, const TValues& values);
