/*
 * Compares the fast pointer index and candidate scan with slow readings of the same data.
 * IndexDifference walks the index's chain for each start and sets it against one built by repeated
 * FindPointer calls, then checks the index's hit bound. CandidateDifference recomputes each
 * examined key and expects the scan's output in the same order. Both stop at the first difference
 * and return a text with what is needed to repeat it. MakeGroupStarts supplies groups of starts
 * for such comparisons.
 */
#include "tests/support/IndexCheck.h"

#include "engine/LiteralScan.h"
#include "engine/PointerIndex.h"

#include <optional>
#include <sstream>

namespace {

// What one start yields. NothingFurther tells the two endings apart: true when a last scan found
// nothing, false when no room was left for another scan.
struct TChain {
    std::vector<int64_t> Hits;
    bool NothingFurther = false;
    bool operator==(const TChain&) const = default;
};

// FindPointer encodes the address it is given as if it were a file offset.
TChain LiteralChain(const TSearchData& data, int64_t t) {
    const std::optional<uint32_t> address =
        MapAddress(data.AddressMapping,
                   static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t));
    const TPointerFormat format = PointerFormatOf(data);
    TChain chain;
    int64_t s = 0;
    for (;;) {
        // A start that the map gives no address counts as a scan that found nothing, so its chain
        // is empty and NothingFurther is true.
        const int32_t i =
            address ? FindPointer(*address, data.PtrBlock + s, format, data.PtrBlockSize - s) : -1;
        if (i < 0) {
            chain.NothingFurther = true;
            return chain;
        }
        // FindPointer counts from where its scan began. A hit at 4 in a scan from 10 is position
        // 14, and with step 2 and interval 0 the next scan starts at 16.
        chain.Hits.push_back(s + i);
        s += i + data.PtrInterval + data.PtrStep;
        if (s + data.PtrSize > data.PtrBlockSize)
            return chain;
    }
}

std::string Describe(const TSearchData& data, const std::vector<int64_t>& starts) {
    std::ostringstream text;
    text << "map " << AddressMapName(data.AddressMapping.Map) << " header "
         << data.AddressMapping.FileHeader << " bank " << data.AddressMapping.BankSize << "/"
         << data.AddressMapping.BankBase << " TextBlockOffset " << data.TextBlockOffset
         << " PtrBlockSize " << data.PtrBlockSize << " PtrReference " << data.PtrReference
         << " PtrSize " << int(data.PtrSize) << " Motorola " << data.Motorola << " PtrStep "
         << data.PtrStep << " PtrInterval " << data.PtrInterval << "; " << starts.size()
         << " starts:";
    // Only the first 40 starts are listed, though the count before them is the full one.
    for (size_t k = 0; k < starts.size() && k < 40; ++k)
        text << ' ' << starts[k];
    return text.str();
}

} // namespace

std::string IndexDifference(const TSearchData& data, const std::vector<int64_t>& starts,
                            TScanPath path) {
    const TPointerIndex index(data, starts, path);
    for (size_t k = 0; k < starts.size(); ++k) {
        TChain chain;
        chain.NothingFurther = index.WalkChain(
            k, [&chain](int64_t position, uint32_t) { chain.Hits.push_back(position); });
        const TChain expected = LiteralChain(data, starts[k]);
        if (chain != expected) {
            std::ostringstream text;
            text << "start " << starts[k] << " (number " << k << "): expected "
                 << expected.Hits.size() << " hits ending " << expected.NothingFurther << ", got "
                 << chain.Hits.size() << " ending " << chain.NothingFurther;
            // Runs to the longer of the two lists, so a missing or surplus hit counts as a
            // difference. When only the endings differ, no hit is named.
            for (size_t h = 0; h < expected.Hits.size() || h < chain.Hits.size(); ++h)
                if (h >= expected.Hits.size() || h >= chain.Hits.size() ||
                    expected.Hits[h] != chain.Hits[h]) {
                    text << "; first different hit " << h;
                    break;
                }
            return text.str() + "\n" + Describe(data, starts);
        }
        // The bound may never be below the true number of hits. It may be above it only when
        // PtrInterval is not 0, and otherwise has to be exact.
        if (index.HitBound(k) < chain.Hits.size() ||
            (data.PtrInterval == 0 && index.HitBound(k) != chain.Hits.size()))
            return "start " + std::to_string(starts[k]) + ": bound " +
                   std::to_string(index.HitBound(k)) + " for " + std::to_string(chain.Hits.size()) +
                   " hits\n" + Describe(data, starts);
    }
    return {};
}

std::vector<int64_t> MakeGroupStarts(TCaseBytes& bytes) {
    std::vector<int64_t> starts(bytes.Between(0, 40));
    // Drawn once, so that the whole group has one shape. The group itself may be empty.
    const int shape = static_cast<int>(bytes.Below(4));
    const int64_t origin = bytes.Between(0, 1 << 20);
    for (int64_t& t : starts) {
        switch (shape) {
        case 0: // anywhere in the widest text block
            t = bytes.Between(0, INT32_MAX);
            break;
        case 1: // a few hundred bytes, in any order
            t = origin + bytes.Between(0, 300);
            break;
        case 2: // a few values of 2- and 1-byte pointers, many times over
            // Starts 65536 apart agree in their low two bytes, and those 256 apart in their lowest
            // one: origin + 1 and origin + 65537 look alike to a 2-byte pointer.
            t = origin + bytes.Between(0, 3) * 65536 + bytes.Between(0, 3) * 256 +
                bytes.Between(0, 2);
            break;
        default: // two clusters far apart
            t = bytes.Below(2) == 0 ? bytes.Between(0, 50) : INT32_MAX - bytes.Between(0, 50);
            break;
        }
    }
    return starts;
}

std::string CandidateDifference(const TKeyWindow& window, TScanPath path) {
    // With Last 10 and Stride 4, positions 0, 4 and 8 are examined, which makes 3. A negative Last
    // means that there are none.
    const int64_t examined = window.Last < 0 ? 0 : window.Last / window.Stride + 1;
    // Room for every examined position, as all of them may turn out to be candidates.
    std::vector<uint32_t> positions(static_cast<size_t>(examined)),
        keys(static_cast<size_t>(examined));
    const size_t found =
        FindCandidates(window, 0, window.Last, positions.data(), keys.data(), path);
    const uint32_t mask = window.Width >= 4 ? 0xFFFFFFFFu : (uint32_t{1} << (8 * window.Width)) - 1;
    size_t k = 0;
    for (int64_t position = 0; position <= window.Last; position += window.Stride) {
        uint32_t stored = StoredNumber(window.Block + position, window.Width);
        if (window.Motorola)
            stored = ReverseBytes(stored, window.Width);
        // Unsigned wrap under the mask makes one comparison enough for both ends of the range: a
        // number just below Base becomes a huge key and fails the Limit test.
        const uint32_t key = (stored - window.Base) & mask;
        if (key > window.Limit)
            continue;
        std::ostringstream text;
        // Candidates have to come in rising position, so the k-th one expected is compared with
        // the k-th one found.
        if (k >= found || positions[k] != position || keys[k] != key) {
            text << "candidate " << k << ": expected position " << position << " key " << key;
            if (k < found)
                text << ", got position " << positions[k] << " key " << keys[k];
            else
                text << ", got only " << found;
            return text.str();
        }
        ++k;
    }
    // Missing and wrong candidates were caught in the loop, so what remains here is a scan that
    // reported too many.
    if (k != found)
        return "expected " + std::to_string(k) + " candidates, got " + std::to_string(found);
    return {};
}
