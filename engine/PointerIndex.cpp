#include "engine/PointerIndex.h"

#include "engine/CodeForms.h"
#include "engine/PointerForms.h"
#include "engine/PointerTarget.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <numeric>
#include <utility>

namespace {

constexpr size_t FirstChunkPairs = size_t{1} << 13;
constexpr size_t LastChunkPairs = size_t{1} << 22;

// The (value, position) pairs of the pass. The largest chunks, 32 MiB, the
// allocator takes from the system and gives back as soon as they are
// drained, so that the memory of the pairs is free again for the lists that
// follow.
class TPairChunks final {
public:
    // A store, the chunk's end aside: the pass's one write per kept pair.
    void Add(uint32_t value, uint32_t position) {
        if (next_ == end_)
            Grow();
        *next_++ = uint64_t{value} << 32 | position;
    }
    size_t Size() const {
        size_t pairs = 0;
        for (size_t chunk = 0; chunk < chunks_.size(); ++chunk)
            pairs += Used(chunk);
        return pairs;
    }
    // Calls visit(position) for every pair in the order added.
    template <class TVisit>
    void VisitPositions(TVisit&& visit) const {
        for (size_t chunk = 0; chunk < chunks_.size(); ++chunk)
            for (size_t k = 0, used = Used(chunk); k < used; ++k)
                visit(static_cast<uint32_t>(chunks_[chunk][k]));
    }
    // Calls visit(value, position) for every pair in the order added and
    // releases them on the way.
    template <class TVisit>
    void Drain(TVisit&& visit) {
        for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            for (size_t k = 0, used = Used(chunk); k < used; ++k) {
                const uint64_t pair = chunks_[chunk][k];
                visit(static_cast<uint32_t>(pair >> 32), static_cast<uint32_t>(pair));
            }
            chunks_[chunk].reset();
        }
        chunks_.clear();
        next_ = end_ = nullptr;
    }

private:
    // Every chunk but the last is full.
    size_t Used(size_t chunk) const {
        return chunk + 1 == chunks_.size() ? static_cast<size_t>(next_ - chunks_[chunk].get())
                                           : PairChunkPairs(chunk);
    }
    [[gnu::cold]] void Grow() {
        const size_t pairs = PairChunkPairs(chunks_.size());
        chunks_.emplace_back(new uint64_t[pairs]);
        next_ = chunks_.back().get();
        end_ = next_ + pairs;
    }

    std::vector<std::unique_ptr<uint64_t[]>> chunks_;
    uint64_t* next_ = nullptr;
    uint64_t* end_ = nullptr;
};

} // namespace

size_t PairChunkPairs(size_t chunk) {
    // Shifted no further than to the largest room: from 51 places on the
    // shift loses the bit, and from 64 on it is undefined.
    constexpr size_t Doublings =
        std::countr_zero(LastChunkPairs) - std::countr_zero(FirstChunkPairs);
    return chunk >= Doublings ? LastChunkPairs : FirstChunkPairs << chunk;
}

struct TPointerIndex::TBuild {
    const TSearchData& Data;
    const std::vector<int64_t>& Starts;
    uint32_t Mask;
    // Per string start that pointers can reach: its value, un-reversed,
    // minus Base, and which of the group's starts it is.
    std::vector<uint32_t> Keys;
    std::vector<uint32_t> Owners;
    uint32_t ValueCount = 0;
    std::vector<uint32_t> Counts; // per value: its kept positions
    TPairChunks Pairs;
};

TPointerIndex::TPointerIndex(const TSearchData& data, const std::vector<int64_t>& starts,
                             TScanPath path, const TFoundPointers* found)
    : BlockSize(data.PtrBlockSize), Step(data.PtrStep), Interval(data.PtrInterval),
      Width(static_cast<uint8_t>(ScannedWidth(data))), Motorola(data.Motorola) {
    int64_t shift = Interval % Step;
    if (shift < 0)
        shift += Step;
    Shift = static_cast<uint32_t>(shift);
    Begin.assign(1, 0);
    StartValue.assign(starts.size(), NoValue);
    StartNumber.assign(starts.size(), 0);
    if (starts.empty())
        return;

    TBuild build{data, starts, FormKeyMask(data), {}, {}, 0, {}, {}};
    if (!ChooseKeyWindow(build))
        return;
    IndexKeys(build);
    CollectPairs(build, path);
    SortPairsByValue(build, !found && Shift == 0, found);
}

// The pass's window is the shortest run of keys, modulo 2^(8 * PtrSize),
// that holds every value of the group, so that the values of a text block
// reject the positions of a file that point elsewhere without a lookup.
bool TPointerIndex::ChooseKeyWindow(TBuild& build) {
    const uint32_t mask = build.Mask;
    // Un-reversed, so that neighbouring addresses are neighbouring keys.
    std::vector<uint32_t>& keys = build.Keys;
    keys.reserve(build.Starts.size());
    build.Owners.reserve(build.Starts.size());
    for (size_t k = 0; k < build.Starts.size(); ++k)
        if (const std::optional<uint32_t> key =
                FormStartNumber(build.Data, build.Starts[k], mask)) {
            keys.push_back(*key);
            build.Owners.push_back(static_cast<uint32_t>(k));
        }
    if (keys.empty())
        return false;

    // Values that rise with the string starts, as a linear rule gives them,
    // span the run from the first to the last.
    uint64_t rise = 0;
    for (size_t k = 1; k < keys.size() && rise <= mask; ++k)
        rise += (keys[k] - keys[k - 1]) & mask;
    uint32_t base = keys[0];
    uint64_t limit = rise;
    if (rise > mask) {
        // Else the run is the complement of the widest gap between values.
        std::vector<uint32_t> sorted;
        if (mask != 0xFFFFFFFFu) {
            std::vector<uint64_t> seen((uint64_t{mask} + 1 + 63) / 64, 0);
            for (uint32_t key : keys)
                seen[key >> 6] |= uint64_t{1} << (key & 63);
            for (size_t word = 0; word < seen.size(); ++word)
                for (uint64_t bits = seen[word]; bits != 0; bits &= bits - 1)
                    sorted.push_back(static_cast<uint32_t>(word * 64) +
                                     static_cast<uint32_t>(std::countr_zero(bits)));
        } else {
            sorted = keys;
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        }
        // The gap after the last value wraps around to the first.
        uint64_t widest = uint64_t{sorted.front()} + mask - sorted.back();
        base = sorted.front();
        for (size_t k = 1; k < sorted.size(); ++k) {
            const uint64_t gap = uint64_t{sorted[k]} - sorted[k - 1] - 1;
            if (gap > widest) {
                widest = gap;
                base = sorted[k];
            }
        }
        limit = uint64_t{mask} - widest;
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        StartNumber[build.Owners[k]] = keys[k];
        keys[k] = (keys[k] - base) & mask;
    }

    Window.Block = build.Data.PtrBlock;
    Window.BlockSize = BlockSize;
    Window.Width = Width;
    Window.Motorola = Motorola;
    Window.Base = base;
    Window.Limit = static_cast<uint32_t>(limit);
    return true;
}

void TPointerIndex::IndexKeys(TBuild& build) {
    const uint64_t run = uint64_t{Window.Limit} + 1;
    Keys = TKeyIndex(build.Keys, Window.Limit, TKeyIndex::IsDense(run, build.Starts.size()));
    build.ValueCount = Keys.Count();
    for (size_t k = 0; k < build.Keys.size(); ++k)
        StartValue[build.Owners[k]] = Keys.Find(build.Keys[k]);
}

// FindPointer examines a position only while it leaves room for a whole
// pointer and for step plus interval before the end; measured from the
// block's start that bound is the same for every scan position. The
// residues of the step that a chain reaches from 0 are the multiples of
// gcd(step, Shift), so only those positions can be hits.
void TPointerIndex::CollectPairs(TBuild& build, TScanPath path) {
    Window.Stride = std::gcd(Step, int64_t{Shift});
    Window.Last = BlockSize - std::max<int64_t>(Step + Interval, Width);
    build.Counts.assign(build.ValueCount, 0);
    if (Window.Last < 0)
        return;
    if (PtrFormInCode(build.Data.PtrForm)) {
        CollectCodePairs(build);
        return;
    }
    constexpr int64_t Batch = 8192;
    std::vector<uint32_t> positions(Batch), keys(Batch);
    for (int64_t first = 0; first <= Window.Last; first += Batch * Window.Stride) {
        const int64_t last = std::min(Window.Last, first + (Batch - 1) * Window.Stride);
        const size_t found =
            build.Data.PtrForm == TPtrForm::Table
                ? FindCandidates(Window, first, last, positions.data(), keys.data(), path)
                : FindFormCandidates(build.Data, Window, first, last, positions.data(), keys.data(),
                                     path);
        // The bitmap's lookup inline: the pass's one call per candidate.
        const bool bitmap = Keys.IsBitmap();
        for (size_t k = 0; k < found; ++k) {
            const uint32_t value = bitmap ? Keys.FindInBitmap(keys[k]) : Keys.Find(keys[k]);
            if (value != NoValue) {
                build.Pairs.Add(value, positions[k]);
                ++build.Counts[value];
            }
        }
    }
}

// Code gives a position as many numbers as it has parts that complete one,
// so the scan's list grows as it must; taken kCodePassPositions at a time,
// it stays the size of their pointers, and what the scan prepares for a
// call (its opcode and low byte sets) costs little beside them. The scan sees the whole file
// and, as its pointer block, the positions of one batch and the bytes of
// their scanned parts, so that a pointer is kept by the batch of its
// position alone.
void TPointerIndex::CollectCodePairs(TBuild& build) {
    const std::optional<TCodeSearch> search = CodeSearchOf(build.Data);
    if (!search)
        return;
    constexpr int64_t Batch = kCodePassPositions;
    const int64_t width = ScannedWidth(build.Data);
    // The low bytes of the group's numbers, with which the scan passes over
    // a low operand or an operand before it reads the rest.
    TValueRun run{Window.Base, Window.Limit};
    run.LowBytes = {};
    for (const uint32_t key : build.Keys) {
        const auto low = static_cast<uint8_t>(key + Window.Base);
        run.LowBytes[low >> 6] |= uint64_t{1} << (low & 63);
    }
    std::vector<TCodePointer> found;
    const bool bitmap = Keys.IsBitmap();
    for (int64_t first = 0; first <= Window.Last; first += Batch) {
        const int64_t last = std::min(Window.Last, first + Batch - 1);
        TCodeArea area = search->Area;
        area.BlockOffset += first;
        area.BlockSize = std::min(last - first + width, BlockSize - first);
        found.clear();
        FindCodePointers(area, search->Format, run, found);
        for (const TCodePointer& pointer : found) {
            const int64_t position = first + pointer.Position;
            if (position > last || (Window.Stride != 1 && position % Window.Stride != 0))
                continue;
            const uint32_t key = (pointer.Value - Window.Base) & build.Mask;
            const uint32_t value = bitmap ? Keys.FindInBitmap(key) : Keys.Find(key);
            if (value != NoValue) {
                build.Pairs.Add(value, static_cast<uint32_t>(position));
                ++build.Counts[value];
            }
        }
    }
}

// The pass keeps its pairs in increasing position, so the runs are one
// look at them in that order.
std::vector<uint32_t> TPointerIndex::PairRuns(TBuild& build, const TFoundPointers* found) const {
    std::vector<uint32_t> positions;
    positions.reserve(build.Pairs.Size());
    build.Pairs.VisitPositions([&](uint32_t position) { positions.push_back(position); });
    std::vector<uint32_t> runs(positions.size());
    if (found)
        found->RunsOf(positions, runs.data());
    else
        RunLengths(positions, RunRuleOf(build.Data), runs.data());
    return runs;
}

// A counting sort by value keeps each value's positions increasing. Where
// chains leave the step's multiples, each list is then ordered by residue
// first, so that a chain finds its next hit within its own residue.
void TPointerIndex::SortPairsByValue(TBuild& build, bool runsOnTheWay,
                                     const TFoundPointers* found) {
    Begin.assign(size_t{build.ValueCount} + 1, 0);
    for (uint32_t value = 0; value < build.ValueCount; ++value)
        Begin[value + 1] = Begin[value] + build.Counts[value];
    std::vector<uint32_t>& next = build.Counts;
    std::copy(Begin.begin(), Begin.end() - 1, next.begin());
    if (runsOnTheWay) {
        // A run is a stretch of neighbours a step apart, or in code at most
        // the gap apart (a position kept for several numbers counting once):
        // its entries get the next number as they come, and its length once
        // it ends.
        Positions.resize(Begin.back());
        uint64_t* positions = Positions.data();
        uint32_t* slots = next.data();
        const TRunRule rule = RunRuleOf(build.Data);
        const auto step = static_cast<uint32_t>(rule.Step);
        const auto gap = static_cast<uint64_t>(rule.Gap);
        uint32_t length = 0;
        uint32_t last = 0;
        uint32_t run = 0;
        build.Pairs.Drain([&](uint32_t value, uint32_t position) {
            if (length > 0 && (step > 0 ? position - last != step : position - last > gap)) {
                RunSizes.push_back(length);
                length = 0;
                ++run;
            }
            length += length == 0 || position != last;
            last = position;
            positions[slots[value]++] = uint64_t{run} << 32 | position;
        });
        if (length > 0)
            RunSizes.push_back(length);
        // The lengths in place of the run numbers, in one pass.
        for (uint64_t& kept : Positions)
            kept = uint64_t{RunSizes[kept >> 32]} << 32 | static_cast<uint32_t>(kept);
        std::vector<uint32_t>().swap(RunSizes);
        return;
    }
    RunSizes = PairRuns(build, found);
    uint32_t pair = 0;
    if (Shift == 0) {
        Positions.resize(Begin.back());
        build.Pairs.Drain([&](uint32_t value, uint32_t position) {
            Positions[next[value]++] = uint64_t{RunSizes[pair++]} << 32 | position;
        });
        std::vector<uint32_t>().swap(RunSizes);
        return;
    }
    // Each entry's run goes with it while the lists are ordered.
    std::vector<std::pair<uint64_t, uint32_t>> ordered(Begin.back());
    build.Pairs.Drain([&](uint32_t value, uint32_t position) {
        const auto residue = static_cast<uint64_t>(position % Step);
        ordered[next[value]++] = {residue << 32 | position, pair++};
    });
    for (uint32_t value = 0; value < build.ValueCount; ++value)
        std::sort(ordered.begin() + Begin[value], ordered.begin() + Begin[value + 1]);
    Entries.resize(ordered.size());
    Runs.resize(ordered.size());
    for (size_t k = 0; k < ordered.size(); ++k) {
        Entries[k] = ordered[k].first;
        Runs[k] = ordered[k].second;
    }
}

void TPointerIndex::AppendFound(std::vector<uint32_t>& positions) const {
    if (Shift == 0) {
        for (uint64_t kept : Positions)
            positions.push_back(static_cast<uint32_t>(kept));
        return;
    }
    for (uint64_t entry : Entries)
        positions.push_back(static_cast<uint32_t>(entry));
}

size_t TPointerIndex::NextEntry(uint32_t value, size_t from, int64_t s) const {
    const size_t end = Begin[value + 1];
    // A chain moves on by a step, so its next hit is nearly always among the
    // next few entries.
    for (int k = 0; k < 8 && from < end; ++k, ++from)
        if (static_cast<uint32_t>(Positions[from]) >= s)
            return from;
    return std::lower_bound(
               Positions.begin() + from, Positions.begin() + end, s,
               [](uint64_t kept, int64_t s) { return static_cast<uint32_t>(kept) < s; }) -
           Positions.begin();
}

size_t TPointerIndex::NextEntryInClass(uint32_t value, uint32_t residue, int64_t s) const {
    const auto first = Entries.begin() + Begin[value];
    const auto last = Entries.begin() + Begin[value + 1];
    const uint64_t wanted = uint64_t{residue} << 32 | static_cast<uint64_t>(s);
    const auto at = std::lower_bound(first, last, wanted);
    if (at == last || (*at >> 32) != residue)
        return Begin[value + 1];
    return at - Entries.begin();
}
