/*
 * Views the file as one- or two-byte units in line with a given place and sorts them, through the
 * encoding, into letters, other known characters and unknown units. FindTextBlock builds on that
 * in a fixed order: it votes for a terminator in the gaps around the place, cuts the place's own
 * string, adds neighbours on both sides, then derives alignment and size from the strings' starts.
 * Each later step compares units with the terminator, so none runs without one. Positions stay
 * unit indices until the resulting rows turn them into byte offsets.
 */
#include "core/TextDraft.h"

#include "core/Exports.h"

#include <algorithm>
#include <map>

namespace {

// Reads whole units of one width and byte order, numbered from a base
// offset, so that the units stay in line with the place's.
class TUnits {
public:
    // The remainder of the offset is the phase of all units: in a 7-byte file with width 2 and
    // offset 3 the base is 1, the count 3, and offset 3 is unit 1. The size check keeps the
    // subtraction from wrapping when the file is shorter than the base.
    TUnits(std::span<const uint8_t> file, uint64_t anyOffset, const TRelativeEncoding& encoding)
        : file_(file), width_(encoding.Width), motorola_(encoding.Motorola),
          base_(anyOffset % encoding.Width),
          count_(file.size() >= base_ ? (file.size() - base_) / encoding.Width : 0) {}

    uint64_t Count() const { return count_; }
    uint64_t IndexOf(uint64_t offset) const { return (offset - base_) / width_; }
    uint64_t OffsetOf(uint64_t index) const { return base_ + index * width_; }
    // Does no bounds check, so `index` must be below Count(). Any width other than 1 is read as
    // two bytes.
    uint32_t At(uint64_t index) const {
        const uint8_t* p = file_.data() + OffsetOf(index);
        if (width_ == 1)
            return p[0];
        return motorola_ ? (static_cast<uint32_t>(p[0]) << 8 | p[1])
                         : (static_cast<uint32_t>(p[1]) << 8 | p[0]);
    }

private:
    std::span<const uint8_t> file_;
    uint8_t width_;
    bool motorola_;
    // Must stay declared before count_, whose initializer reads it: members are initialized in
    // declaration order.
    uint64_t base_;
    uint64_t count_;
};

enum class TUnitClass : uint8_t { None, Letter, Other };

// What the drafted table reads a unit as.
class TDraftReader {
public:
    // Keeps a reference, so the encoding must outlive the reader. Where two texts share a unit,
    // emplace keeps the first.
    explicit TDraftReader(const TRelativeEncoding& encoding) : encoding_(encoding) {
        for (const auto& [text, unit] : encoding.Fixed)
            others_.emplace(unit, text);
    }

    TUnitClass ClassOf(uint32_t unit) const {
        if (InRun(unit, encoding_.UpperA) || InRun(unit, encoding_.LowerA))
            return TUnitClass::Letter;
        return others_.count(unit) ? TUnitClass::Other : TUnitClass::None;
    }

    std::string Text(uint32_t unit) const {
        if (InRun(unit, encoding_.UpperA))
            return std::string(1, static_cast<char>('A' + (unit - encoding_.UpperA)));
        if (InRun(unit, encoding_.LowerA))
            return std::string(1, static_cast<char>('a' + (unit - encoding_.LowerA)));
        const auto other = others_.find(unit);
        return other != others_.end() ? other->second : ".";
    }

private:
    // A negative `first` marks a case that no word fixed, which then matches nothing; the sign is
    // tested before the cast, which would make it a huge unit.
    static bool InRun(uint32_t unit, TCodeValue first) {
        return first >= 0 && unit >= static_cast<uint32_t>(first) &&
               unit <= static_cast<uint32_t>(first) + 25;
    }

    const TRelativeEncoding& encoding_;
    std::map<uint32_t, std::string> others_;
};

std::string HexOfBytes(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t b : bytes)
        text += HexText(b, 2);
    return text;
}

// The unit in most gaps between runs of text around `center`.
std::optional<uint32_t> Terminator(const TUnits& units, const TDraftReader& reader, uint64_t center,
                                   uint64_t reach) {
    const uint64_t first = center > reach ? center - reach : 0;
    const uint64_t last = std::min(units.Count(), center + reach);
    std::map<uint32_t, int> gaps;
    std::map<uint32_t, int> inner; // lone units between two letters
    uint64_t k = first;
    // The window may open in the middle of a text; skipping that text puts k at the first gap.
    while (k < last && reader.ClassOf(units.At(k)) != TUnitClass::None)
        ++k;
    while (k < last) {
        const uint64_t gapStart = k;
        while (k < last && reader.ClassOf(units.At(k)) == TUnitClass::None)
            ++k;
        // A gap that the window's end cuts off may hold more units than seen, so it casts no vote.
        if (k == last)
            break;
        // The same holds for a gap cut off by the window's start. Leaving it out also means that
        // gapStart - 1 below is a known unit inside the window.
        if (gapStart == first) {
            while (k < last && reader.ClassOf(units.At(k)) != TUnitClass::None)
                ++k;
            continue;
        }
        if (k - gapStart == 1 && reader.ClassOf(units.At(gapStart - 1)) == TUnitClass::Letter &&
            reader.ClassOf(units.At(k)) == TUnitClass::Letter) {
            ++inner[units.At(gapStart)];
        } else {
            // Punctuation ends a text, right before the terminator; so a
            // unit counts once a gap where it comes later than first, and
            // a little where it is first.
            std::map<uint32_t, int> score;
            // For a gap of 21 00 00, unit 21 scores 1 and unit 00 scores 2, adding 1 and 1024 to
            // their totals. The score map makes repeats within one gap count once, so long padding
            // has no more say than a single terminator.
            for (uint64_t g = gapStart; g < k; ++g)
                score[units.At(g)] = std::max(score[units.At(g)], g == gapStart ? 1 : 2);
            for (const auto& [unit, points] : score)
                gaps[unit] += points == 2 ? 1024 : 1;
        }
        while (k < last && reader.ClassOf(units.At(k)) != TUnitClass::None)
            ++k;
    }
    const std::map<uint32_t, int>& counted = gaps.empty() ? inner : gaps;
    if (counted.empty())
        return std::nullopt;
    // On a tie the smaller unit: the map is in order and only a larger count wins.
    return std::max_element(counted.begin(), counted.end(),
                            [](const auto& x, const auto& y) { return x.second < y.second; })
        ->first;
}

struct TStringSpan {
    uint64_t Begin = 0; // unit indices; End is the terminator's
    uint64_t End = 0;
};

bool ReadsAsText(const TUnits& units, const TDraftReader& reader, const TStringSpan& s) {
    uint64_t letters = 0;
    uint64_t known = 0;
    for (uint64_t k = s.Begin; k < s.End; ++k) {
        const TUnitClass c = reader.ClassOf(units.At(k));
        letters += c == TUnitClass::Letter;
        known += c != TUnitClass::None;
    }
    // Integer form of the 60% rule: 3 known units of 5 give 30 >= 30 and pass, 2 of 5 fail. An
    // empty span fails on the letter count.
    return letters >= 2 && known * 10 >= (s.End - s.Begin) * 6;
}

// Where the string of the text from `from` to `end` (its terminator)
// begins: after the terminator before it, where that makes a string that
// reads as text; otherwise (it follows other data) where the units the
// table reads before `from`, with at most one other between two of them,
// begin.
uint64_t TextBegin(const TUnits& units, const TDraftReader& reader, uint32_t stop, uint64_t from,
                   uint64_t end) {
    uint64_t begin = from;
    // The distance is limited in units, so a place far from any terminator does not scan the whole
    // file.
    while (begin > 0 && units.At(begin - 1) != stop && from - begin < kDraftWindow)
        --begin;
    if (begin > 0 && units.At(begin - 1) == stop &&
        ReadsAsText(units, reader, TStringSpan{begin, end}))
        return begin;
    const auto known = [&](uint64_t k) { return reader.ClassOf(units.At(k)) != TUnitClass::None; };
    begin = from;
    while (begin > 0) {
        // The terminator is an unknown unit, as it was picked from the gaps, so a known unit needs
        // no comparison with it; only the one stepped over does. With known units at 0, 1 and 3
        // and a stray at 2, a start at 4 walks to 3, then 1, then 0.
        if (known(begin - 1))
            --begin;
        else if (begin > 1 && known(begin - 2) && units.At(begin - 1) != stop)
            begin -= 2;
        else
            break;
    }
    return begin;
}

} // namespace

std::vector<uint8_t> UnitBytes(uint32_t unit, const TRelativeEncoding& encoding) {
    if (encoding.Width == 1)
        return {static_cast<uint8_t>(unit)};
    const auto high = static_cast<uint8_t>(unit >> 8);
    const auto low = static_cast<uint8_t>(unit);
    return encoding.Motorola ? std::vector<uint8_t>{high, low} : std::vector<uint8_t>{low, high};
}

std::string DraftTableText(const TRelativeEncoding& encoding, std::span<const uint8_t> stop) {
    // Keyed by unit, which sorts the lines and leaves one entry a unit; a fixed character replaces
    // a letter set before it.
    std::map<uint32_t, std::string> entries;
    for (int k = 0; k < 26; ++k) {
        if (encoding.UpperA >= 0)
            entries[static_cast<uint32_t>(encoding.UpperA + k)] = std::string(1, char('A' + k));
        if (encoding.LowerA >= 0)
            entries[static_cast<uint32_t>(encoding.LowerA + k)] = std::string(1, char('a' + k));
    }
    for (const auto& [text, unit] : encoding.Fixed)
        entries[unit] = text;
    std::string table;
    for (const auto& [unit, text] : entries)
        table += HexOfBytes(UnitBytes(unit, encoding)) + "=" + text + "\r\n";
    if (!stop.empty())
        table += "/" + HexOfBytes(stop) + "=<END>\r\n";
    return table;
}

std::string DraftContext(std::span<const uint8_t> file, uint64_t offset,
                         const TRelativeEncoding& encoding, size_t reach) {
    const TUnits units(file, offset, encoding);
    const TDraftReader reader(encoding);
    const uint64_t center = units.IndexOf(offset);
    const uint64_t unitsReach = reach / encoding.Width;
    const uint64_t first = center > unitsReach ? center - unitsReach : 0;
    const uint64_t last = std::min(units.Count(), center + unitsReach);
    std::string text;
    for (uint64_t k = first; k < last; ++k)
        text += reader.Text(units.At(k));
    return text;
}

std::optional<TTextBlockRows> FindTextBlock(std::span<const uint8_t> file, uint64_t offset,
                                            const TRelativeEncoding& encoding) {
    const TUnits units(file, offset, encoding);
    const TDraftReader reader(encoding);
    const uint64_t center = units.IndexOf(offset);
    // A place in a trailing partial unit has no whole unit to read.
    if (center >= units.Count())
        return std::nullopt;
    const std::optional<uint32_t> stop =
        Terminator(units, reader, center, kDraftWindow / encoding.Width);
    if (!stop)
        return std::nullopt;
    const auto isStop = [&](uint64_t k) { return units.At(k) == *stop; };

    // The place's own string, then its neighbours while they read as text.
    TStringSpan own{center, center};
    while (own.End < units.Count() && !isStop(own.End))
        ++own.End;
    own.Begin = TextBegin(units, reader, *stop, center, own.End);
    std::vector<TStringSpan> strings = {own};
    // Each round needs a terminator right before k, so the walk ends where the last string begins
    // after other data. Runs of terminators are passed as one; `end` is below k and an empty
    // string breaks, so k always shrinks.
    for (uint64_t k = own.Begin; k > 0;) {
        uint64_t end = k;
        while (end > 0 && isStop(end - 1))
            --end;
        if (end == 0 || end == k)
            break;
        TStringSpan before{TextBegin(units, reader, *stop, end, end), end};
        if (before.Begin == before.End || !ReadsAsText(units, reader, before))
            break;
        strings.insert(strings.begin(), before);
        k = before.Begin;
    }
    // Does not run when the place's own string reaches the end of the file, as k is then Count().
    for (uint64_t k = own.End; k < units.Count();) {
        uint64_t begin = k;
        while (begin < units.Count() && isStop(begin))
            ++begin;
        TStringSpan after{begin, begin};
        while (after.End < units.Count() && !isStop(after.End))
            ++after.End;
        // A string that runs to the end of the file has no terminator.
        if (after.End == units.Count() || begin == after.End || !ReadsAsText(units, reader, after))
            break;
        strings.push_back(after);
        k = after.End;
    }

    TTextBlockRows rows;
    rows.Stop = UnitBytes(*stop, encoding);
    rows.Offset = units.OffsetOf(strings.front().Begin);
    rows.Multiply = encoding.Width;
    // Tried from the largest down, so the first that fits wins: starts 0, 12 and 20 bytes into the
    // block fail 8 and keep 4. A lone string has only distance 0 and gets 8.
    for (const int multiply : {8, 4, 2}) {
        if (multiply < encoding.Width)
            break;
        const bool kept = std::all_of(strings.begin(), strings.end(), [&](const TStringSpan& s) {
            return (units.OffsetOf(s.Begin) - rows.Offset) % static_cast<uint64_t>(multiply) == 0;
        });
        if (kept) {
            rows.Multiply = std::max(multiply, rows.Multiply);
            break;
        }
    }
    const uint64_t lastEnd = strings.back().End;
    uint64_t after = lastEnd;
    while (after < units.Count() && isStop(after))
        ++after;
    // The walk's next start: past the terminator, rounded up to TextMultiply.
    const uint64_t past = units.OffsetOf(std::min(lastEnd + 1, units.Count())) - rows.Offset;
    const uint64_t nextStart =
        rows.Offset + (past + rows.Multiply - 1) / rows.Multiply * rows.Multiply;
    // Padding counts only up to the next possible start. With a multiple of 4 and terminators at
    // bytes 9 to 13 of the block, `past` is 10, the next start 12 and the size 12; with one
    // terminator at 9 the size is 10.
    rows.Size = std::min(units.OffsetOf(after), nextStart) - rows.Offset;
    return rows;
}

TParamRows RowsWithTextBlock(TParamRows rows, const TTextBlockRows& block, const std::string& file,
                             const std::string& tablePath) {
    // Works on its own copy of the rows; those not named here pass through unchanged.
    rows.SetValue("File", file);
    rows.SetValue("TextBlockOffset", "$" + HexText(block.Offset, 1));
    rows.SetValue("TextBlockSize", "$" + HexText(block.Size, 1));
    rows.SetValue("TextMultiply", std::to_string(block.Multiply));
    rows.SetValue("StopData", HexOfBytes(block.Stop));
    rows.SetValue(TableFileKey, tablePath);
    return rows;
}
