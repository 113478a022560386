/*
 * Counts exactly which strings a set of encodings finds in a block, reading the block once per run
 * of nearby values instead of once per encoding. Table condenses the mapped strings, Add pairs a
 * table with a reference, Scan adds hits to the tallies, and Results turns the tallies into
 * counts. Table and Add belong before the Scan that should see them, since both discard the chosen
 * runs and the next Scan chooses them anew. Tallies grow from scan to scan, so an aligned scan
 * followed by an unaligned one covers every position once. CountEncodingSteps runs that whole
 * sequence for a single encoding.
 */
#include "engine/GuessCounter.h"

#include "engine/EncodingGuess.h"
#include "engine/GuessParallel.h"
#include "engine/PointerScan.h"
#include "engine/StringStarts.h"

#include <algorithm>
#include <cmath>
#include <limits>

// With mask 0xFF and the values 2, 4 and 0xF0, the gap that wraps around holds 2 + 255 - 240 = 17
// values and the one after 4 holds 235. So first_ is 2, base_ is 0xF0 and limit_ is 255 - 235 =
// 20, and 0xF0, 2 and 4 get the keys 0, 18 and 20.
TValueIndex::TValueIndex(const std::vector<uint32_t>& sorted, uint32_t mask)
    : mask_(mask), size_(static_cast<uint32_t>(sorted.size())) {
    // size_ stays 0 here, which makes Find answer kNone at once; front and back below need at
    // least one value.
    if (sorted.empty())
        return;
    // The gap after the last value wraps around to the first.
    uint64_t widest = uint64_t{sorted.front()} + mask - sorted.back();
    for (size_t k = 1; k < sorted.size(); ++k) {
        const uint64_t gap = uint64_t{sorted[k]} - sorted[k - 1] - 1;
        // Strict, so that on a tie the gap found first stays, the wrapping one before all others.
        if (gap > widest) {
            widest = gap;
            first_ = static_cast<uint32_t>(k);
        }
    }
    base_ = sorted[first_];
    limit_ = static_cast<uint32_t>(uint64_t{mask} - widest);
    // In the order of the arc, so that a key's number is its place from base_.
    std::vector<uint32_t> keys;
    keys.reserve(sorted.size());
    for (size_t k = 0; k < sorted.size(); ++k)
        keys.push_back((sorted[(first_ + k) % sorted.size()] - base_) & mask);
    keys_ = TKeyIndex(keys, limit_, TKeyIndex::IsDense(uint64_t{limit_} + 1, sorted.size()));
}

// Strings whose addresses agree in the low width bytes look the same to a pointer and share one
// entry: at width 2, 0x18000 and 0x28000 both become 0x8000, with a Count of 2. The vectors of the
// table are parallel, and a place in them is what Flags and the runs' Pointers refer to.
size_t TExactCounter::Table(const TMappedStrings& mapped) {
    const uint32_t mask = MaskOfWidth(width_);
    std::vector<uint32_t> order(mapped.Address.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<uint32_t>(k);
    // Ascending addresses may no longer ascend once cut to the width, as 0x1FFFF and 0x20000 at
    // width 2, so the test is on the masked values. Both the merging of equal neighbours below and
    // TValueIndex need that order.
    if (!std::is_sorted(mapped.Address.begin(), mapped.Address.end(),
                        [mask](uint32_t a, uint32_t b) { return (a & mask) < (b & mask); }))
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return (mapped.Address[a] & mask) < (mapped.Address[b] & mask);
        });
    TTable table;
    for (uint32_t k : order) {
        const uint32_t address = mapped.Address[k] & mask;
        const uint32_t index = mapped.Index[k];
        if (table.Address.empty() || table.Address.back() != address) {
            table.Address.push_back(address);
            table.Count.push_back(0);
            table.StringHash.push_back(0);
            table.First.push_back(index);
        }
        ++table.Count.back();
        // A sum, so the order in which the strings of one address come does not matter.
        table.StringHash.back() += MixBits(index);
        table.First.back() = std::min(table.First.back(), index);
    }
    table.Index = TValueIndex(table.Address, mask);
    tables_.push_back(std::move(table));
    runs_.clear();
    return tables_.size() - 1;
}

// The table must exist already, as Flags gets one byte for each of its addresses. The reference is
// cut to the width because values are compared modulo 2^(8 * width).
size_t TExactCounter::Add(size_t table, uint32_t reference, bool keepPositions) {
    TEncoding encoding;
    encoding.Table = table;
    encoding.Reference = reference & MaskOfWidth(width_);
    encoding.KeepsPositions = keepPositions;
    encoding.Tally.Flags.assign(tables_[table].Address.size(), 0);
    encodings_.push_back(std::move(encoding));
    // The runs chosen so far lack the new encoding.
    runs_.clear();
    return encodings_.size() - 1;
}

// Weighs what one more stretch costs in memory: a flag per address of every encoding, plus the
// positions at their fullest. At 16 MiB per stretch, 64 MiB pay for 4 beyond the first, so 5 in
// all.
size_t TExactCounter::PiecesWithin(size_t pieces, int64_t positions) const {
    size_t perPiece = 0;
    for (const TEncoding& encoding : encodings_)
        perPiece += encoding.Tally.Flags.size() +
                    (encoding.KeepsPositions ? maxHitPositions_ * sizeof(uint32_t) : 0);
    const size_t affordable = 1 + kPieceTallyBytes / std::max<size_t>(perPiece, 1);
    // At least four positions for each stretch keep the starts in Scan distinct after they are
    // rounded down to multiples of 4. The upper bound is never below 1, as std::clamp requires.
    return std::clamp<size_t>(std::min(pieces, affordable), 1,
                              static_cast<size_t>(std::max<int64_t>(positions / 4, 1)));
}

// Adds to what earlier scans found. After a stop the tallies hold only a part of this scan's hits:
// those the first stretch got to, while the other stretches' are dropped. Results then gives
// partial counts, so the caller has to remember that it stopped.
void TExactCounter::Scan(const uint8_t* block, int64_t size, bool aligned,
                         const std::function<bool()>& stop, size_t pieces) {
    if (encodings_.empty() || size < width_)
        return;
    // Runs chosen for one block serve later scans too: the size only weighs how arcs are grouped,
    // not which values are looked for.
    if (runs_.empty())
        ChooseRuns(size);
    const int64_t last = size - width_;
    const size_t count = PiecesWithin(pieces, last + 1);
    // Each stretch starts at a multiple of 4 and has tallies of its own but
    // the first, whose hits go straight to the encodings. An encoding's hits
    // come stretch after stretch in the order of their positions, as one
    // pass finds them, so that the positions kept are the same.
    std::vector<int64_t> starts;
    // With 103 positions and 3 stretches the starts are 0, 32 (from 34) and 68, and 103 closes the
    // last one. An aligned scan steps by 4 from each start, so a start off the multiples of 4
    // would miss its positions.
    for (size_t k = 0; k < count; ++k)
        starts.push_back(static_cast<int64_t>(k) * (last + 1) / static_cast<int64_t>(count) / 4 *
                         4);
    starts.push_back(last + 1);
    std::vector<std::vector<TTally>> apart(count);
    std::vector<TTallies> tallies(count);
    for (size_t k = 0; k < count; ++k) {
        // Sized in full before the addresses of its tallies are taken below; growing it later
        // would leave those pointers dangling.
        apart[k].resize(k == 0 ? 0 : encodings_.size());
        for (size_t e = 0; e < encodings_.size(); ++e) {
            TTally& tally = k == 0 ? encodings_[e].Tally : apart[k][e];
            if (k > 0)
                tally.Flags.assign(encodings_[e].Tally.Flags.size(), 0);
            tallies[k].push_back(&tally);
        }
    }
    // One char per stretch, not a vector<bool>, whose elements share bytes and could not be
    // written from several threads at once.
    std::vector<char> stopped(count, 0);
    auto scanPiece = [&](size_t k) {
        bool own = false;
        for (const TRun& run : runs_) {
            ScanRun(run, block, size, aligned, starts[k], starts[k + 1] - 1, tallies[k], stop, own);
            if (own)
                break;
        }
        stopped[k] = own;
    };
    if (count == 1)
        scanPiece(0);
    else
        ForEachOnCores(count, scanPiece);
    if (std::find(stopped.begin(), stopped.end(), 1) != stopped.end())
        return;
    // Pointers and hashes add up, while flags are merged by OR, so that a string with pointers in
    // two stretches still counts once.
    for (size_t k = 1; k < count; ++k)
        for (size_t e = 0; e < encodings_.size(); ++e) {
            TTally& into = encodings_[e].Tally;
            const TTally& from = apart[k][e];
            for (size_t a = 0; a < into.Flags.size(); ++a)
                into.Flags[a] |= from.Flags[a];
            for (int s = 0; s < kStepCount; ++s) {
                into.Pointers[s] += from.Pointers[s];
                into.Hash[s] += from.Hash[s];
            }
            // The limit holds for the encoding as a whole: with 900 positions kept of at most
            // 1000, only the first 100 of the next stretch are taken.
            const size_t room =
                maxHitPositions_ - std::min(maxHitPositions_, into.Positions.size());
            const size_t taken = std::min(room, from.Positions.size());
            into.Positions.insert(into.Positions.end(), from.Positions.begin(),
                                  from.Positions.begin() + static_cast<std::ptrdiff_t>(taken));
        }
    // A second scan appends its positions after those of the first, multiples of 4 before the
    // others, so only sorting makes the list ascending.
    for (TEncoding& encoding : encodings_)
        std::sort(encoding.Tally.Positions.begin(), encoding.Tally.Positions.end());
}

// Goes through the positions in batches: FindCandidates fills the two buffers, the loop after it
// thins them out, and what is left is tallied through the run's lists or by a lookup per encoding.
// It changes no member, so that several stretches can run at once on tallies of their own.
void TExactCounter::ScanRun(const TRun& run, const uint8_t* block, int64_t size, bool aligned,
                            int64_t from, int64_t to, const TTallies& tallies,
                            const std::function<bool()>& stop, bool& stopped) const {
    const uint32_t mask = MaskOfWidth(width_);
    constexpr int64_t kBatch = 8192;
    std::vector<uint32_t> positions(kBatch), keys(kBatch);
    TKeyWindow window;
    window.Block = block;
    window.BlockSize = size;
    window.Width = static_cast<uint8_t>(width_);
    window.Motorola = motorola_;
    window.Stride = aligned ? 4 : 1;
    window.Last = size - width_;
    window.Base = run.Base;
    window.Limit = run.Limit;
    for (int64_t first = from; first <= to; first += kBatch * window.Stride) {
        // True for the first batch of every 4 MiB, the very first included: one batch in 128 when
        // aligned, one in 512 otherwise.
        if (((first - from) & 0x3FFFFF) < kBatch * window.Stride && stop()) {
            stopped = true;
            return;
        }
        // At most kBatch positions from first to last, which is what the buffers hold.
        const int64_t last = std::min(to, first + (kBatch - 1) * window.Stride);
        const size_t found = FindCandidates(window, first, last, positions.data(), keys.data());
        // The candidates that the bitmap keeps, moved to the front without
        // a branch on each: most fail it, at random.
        size_t kept = 0;
        const uint64_t* wanted = run.Wanted.empty() ? nullptr : run.Wanted.data();
        for (size_t k = 0; k < found; ++k) {
            const uint32_t key = keys[k];
            positions[kept] = positions[k];
            keys[kept] = key;
            // An unaligned scan passes over multiples of 4 as well and drops them here; otherwise
            // they would be counted again after an aligned scan. Since kept never exceeds k, the
            // copy overwrites no candidate still to be read.
            kept += (aligned || (positions[k] & 3) != 0) &&
                    (wanted == nullptr || ((wanted[key >> 6] >> (key & 63)) & 1) != 0);
        }
        // The lists already name the encoding and the place of each pointer, so no lookup is
        // needed.
        if (!run.Begin.empty()) {
            for (size_t k = 0; k < kept; ++k)
                for (uint32_t j = run.Begin[keys[k]]; j < run.Begin[keys[k] + 1]; ++j)
                    HitAt(*tallies[run.Pointers[j].first], run.Pointers[j].first,
                          run.Pointers[j].second, positions[k], size);
            continue;
        }
        for (size_t k = 0; k < kept; ++k) {
            // Back from key to value, then to an address: with Base 0x100, key 5 and reference
            // 0x8000 the value is 0x105 and the address looked up is 0x8105. Hit ignores addresses
            // that the encoding's table lacks.
            const uint32_t value = (run.Base + keys[k]) & mask;
            for (uint32_t e : run.Encodings)
                Hit(tallies, e, (value + encodings_[e].Reference) & mask, positions[k], size);
        }
    }
}

// Strings are added up from the flags only here, each address once per step with all the strings
// it stands for. The tallies stay as they are, so more scans may follow.
std::vector<TExactCount> TExactCounter::Results(bool withPositions) const {
    std::vector<TExactCount> results(encodings_.size());
    for (size_t id = 0; id < results.size(); ++id) {
        const TEncoding& encoding = encodings_[id];
        const TTable& table = tables_[encoding.Table];
        TExactCount& exact = results[id];
        // Stays at the maximum for a step without a hit.
        exact.FirstString.fill(std::numeric_limits<uint32_t>::max());
        exact.Pointers = encoding.Tally.Pointers;
        exact.Hash = encoding.Tally.Hash;
        if (withPositions)
            exact.Positions = encoding.Tally.Positions;
        // A list that is exactly full counts as cut short, since nothing tells whether more hits
        // followed.
        exact.AllPositions = withPositions && encoding.KeepsPositions &&
                             encoding.Tally.Positions.size() < maxHitPositions_;
        for (size_t a = 0; a < encoding.Tally.Flags.size(); ++a) {
            const uint8_t flags = encoding.Tally.Flags[a];
            if (flags == 0)
                continue;
            for (int s = 0; s < kStepCount; ++s)
                if (flags & (1u << s)) {
                    exact.Strings[s] += table.Count[a];
                    exact.FirstString[s] = std::min(exact.FirstString[s], table.First[a]);
                }
        }
    }
    return results;
}

// One pointer counts once for every string at its address, so a hit on an address with 3 strings
// adds 3 to Pointers at each step that examines the position.
void TExactCounter::HitAt(TTally& tally, uint32_t e, uint32_t a, uint32_t position,
                          int64_t size) const {
    const TEncoding& encoding = encodings_[e];
    const TTable& table = tables_[encoding.Table];
    const int64_t i = position;
    const uint8_t steps = StepsAt(i, width_, size);
    if (steps != 0) {
        tally.Flags[a] |= steps;
        const int64_t count = table.Count[a];
        // Multiplying by an odd number loses no bits of the mixed position. The products are
        // summed, so the order of hits and stretches does not matter, and the strings enter by
        // index, so two maps that give the same hits give the same hash.
        const uint64_t hash = MixBits(static_cast<uint64_t>(i) + 1) * (table.StringHash[a] | 1);
        for (int s = 0; s < kStepCount; ++s)
            if ((steps >> s) & 1) {
                tally.Pointers[s] += count;
                tally.Hash[s] += hash;
            }
    }
    if (encoding.KeepsPositions && tally.Positions.size() < maxHitPositions_)
        tally.Positions.push_back(position);
}

// Each encoding looks for the values of an arc of the circle of values: its
// table's run shifted down by the reference. The arcs that overlap are one
// run, and so are arcs with gaps between them that cost less than a pass
// of their own would: a position of random bytes falls into a gap of g
// values with probability g / 2^(8 * Width), and a pass costs about as much
// as PassCost such positions do.
std::vector<TExactCounter::TSpan> TExactCounter::ChooseSpans(int64_t size) const {
    const uint32_t mask = MaskOfWidth(width_);
    const double circle = std::ldexp(1.0, 8 * width_);
    // Only the multiples of 4 are weighed, even if the scan that asks is an unaligned one.
    const double positions = static_cast<double>(std::max<int64_t>(size / 4, 1));
    struct TArc {
        uint32_t Start;
        uint64_t Length; // values, 2^(8 * Width) for the whole circle
        uint32_t Encoding;
    };
    std::vector<TArc> arcs;
    for (size_t e = 0; e < encodings_.size(); ++e) {
        const TValueIndex& index = tables_[encodings_[e].Table].Index;
        // An address a is found as the value a - reference, so the table's arc starts at its base
        // less the reference, wrapping below zero.
        arcs.push_back({(index.Base() - encodings_[e].Reference) & mask,
                        uint64_t{index.Limit()} + 1, static_cast<uint32_t>(e)});
    }
    std::sort(arcs.begin(), arcs.end(),
              [](const TArc& a, const TArc& b) { return a.Start < b.Start; });
    // Runs in the order of their starts; the last may reach around to the first.
    std::vector<TSpan> spans;
    for (const TArc& arc : arcs) {
        if (!spans.empty()) {
            TSpan& span = spans.back();
            const uint64_t offset = uint64_t{arc.Start} - span.Start;
            // Negative where the arcs overlap. At width 2 a block of 1 MiB has 262144 such
            // positions on a circle of 65536 values, so each value of a gap costs 4 positions and
            // a gap of 100 costs 400.
            const double gap = static_cast<double>(offset) - static_cast<double>(span.Length);
            if (gap * positions / circle <= passCost_) {
                // The larger of the two, as an arc may end inside the run it joins.
                span.Length = std::max(span.Length, offset + arc.Length);
                span.Encodings.push_back(arc.Encoding);
                continue;
            }
        }
        spans.push_back({arc.Start, arc.Length, {arc.Encoding}});
    }
    // The last run joins the first across the top of the circle.
    while (spans.size() > 1) {
        const TSpan& last = spans.back();
        const double gap = static_cast<double>(spans.front().Start) + circle -
                           static_cast<double>(last.Start) - static_cast<double>(last.Length);
        if (gap * positions / circle > passCost_)
            break;
        TSpan& first = spans.front();
        // At width 1, a last run of 8 values from 0xF0 and a first one of 4 from 2 leave a gap of
        // 10. Joined, they start at 0xF0 with 2 + 256 - 240 + 4 = 22 values, up to 5.
        const uint64_t length =
            std::max(last.Length, uint64_t{first.Start} + (uint64_t{1} << (8 * width_)) -
                                      last.Start + first.Length);
        first.Encodings.insert(first.Encodings.end(), last.Encodings.begin(), last.Encodings.end());
        first.Start = last.Start;
        first.Length = length;
        spans.pop_back();
    }
    return spans;
}

// Many encodings on a short run get a list of pointers per key; others a
// bitmap of the keys wanted where it is small enough, else none.
TExactCounter::TRun TExactCounter::RunOfSpan(TSpan& span) const {
    const uint32_t mask = MaskOfWidth(width_);
    TRun run;
    run.Base = span.Start;
    // Joined arcs can add up to more than the circle, so the length is capped before 1 is taken
    // off; at width 4 the result then still fits 32 bits.
    run.Limit = static_cast<uint32_t>(std::min<uint64_t>(span.Length, uint64_t{mask} + 1) - 1);
    run.Encodings = std::move(span.Encodings);
    std::sort(run.Encodings.begin(), run.Encodings.end());
    const uint64_t bits = uint64_t{run.Limit} + 1;
    // Calls visit(key, encoding, place in its table) for every pointer of the run.
    auto each = [&](auto&& visit) {
        for (uint32_t e : run.Encodings) {
            const std::vector<uint32_t>& table = tables_[encodings_[e].Table].Address;
            for (uint32_t a = 0; a < table.size(); ++a) {
                const uint32_t key = (table[a] - encodings_[e].Reference - run.Base) & mask;
                if (key <= run.Limit)
                    visit(key, e, a);
            }
        }
    };
    if (run.Encodings.size() > checkedOneByOne_ && bits <= (uint64_t{1} << 20)) {
        // A counting sort: the pointers of a key are counted one place further on, and the running
        // sum turns counts into starts. Keys with 2, 0 and 1 pointers give 0, 2, 2, 3.
        run.Begin.assign(bits + 1, 0);
        each([&](uint32_t key, uint32_t, uint32_t) { ++run.Begin[key + 1]; });
        for (size_t k = 1; k < run.Begin.size(); ++k)
            run.Begin[k] += run.Begin[k - 1];
        run.Pointers.resize(run.Begin.back());
        // A copy moves on as the pointers are placed, so Begin keeps the starts that ScanRun
        // reads.
        std::vector<uint32_t> next(run.Begin.begin(), run.Begin.end() - 1);
        each([&](uint32_t key, uint32_t e, uint32_t a) { run.Pointers[next[key]++] = {e, a}; });
    } else if (bits <= (uint64_t{1} << 24)) {
        // At most 2 MiB of bits. A longer run keeps Wanted empty, and each of its candidates is
        // looked up for every encoding.
        run.Wanted.assign((bits + 63) / 64, 0);
        each([&](uint32_t key, uint32_t, uint32_t) {
            run.Wanted[key >> 6] |= uint64_t{1} << (key & 63);
        });
    }
    return run;
}

void TExactCounter::ChooseRuns(int64_t size) {
    std::vector<TSpan> spans = ChooseSpans(size);
    for (TSpan& span : spans)
        runs_.push_back(RunOfSpan(span));
}

// Collects the string starts, maps them and counts the one encoding that the data describes, under
// default settings.
std::vector<TStepCount> CountEncodingSteps(const TSearchData& data,
                                           const TAddressMapping& mapping) {
    TGuessStrings strings;
    strings.TextOffset = static_cast<uint64_t>(data.TextBlockOffset);
    for (int64_t t = 0; t <= data.TextBlockSize; t = NextStringStart(data, t))
        strings.TextIndex.push_back(static_cast<uint32_t>(t));
    const TMappedStrings mapped = MapStrings(strings, mapping);
    const TGuessSettings settings;
    TExactCounter counter(data.PtrSize, data.Motorola, settings);
    counter.Add(counter.Table(mapped), data.PtrReference);
    const auto stop = [] { return false; };
    // The two scans together examine every position once; steps 1 and 2 need both.
    counter.Scan(data.PtrBlock, data.PtrBlockSize, true, stop);
    counter.Scan(data.PtrBlock, data.PtrBlockSize, false, stop);
    const TExactCount exact = counter.Results()[0];
    std::vector<TStepCount> counts;
    for (int s = 0; s < kStepCount; ++s) {
        TStepCount count;
        count.Step = kGuessSteps[s];
        count.Strings = exact.Strings[s];
        count.Pointers = exact.Pointers[s];
        count.Positions = PositionsAtStep(data.PtrBlockSize, data.PtrSize, kGuessSteps[s]);
        // Only strings that have an address under the mapping enter the chance, not all that were
        // collected.
        count.Chance = ChanceOfPointers(static_cast<int64_t>(mapped.Address.size()), data.PtrSize,
                                        count.Positions);
        counts.push_back(count);
    }
    return counts;
}
