#include "tests/support/LiteralSearch.h"

#include "common/CommonUnit.h"
#include "engine/HitRuns.h"
#include "engine/LiteralScan.h"
#include "engine/PointerForms.h"
#include "tests/support/CodeFormsLiteral.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <vector>

namespace {

bool TerminatorAt(const TSearchData& data, int64_t t) {
    const auto length = static_cast<int64_t>(data.StopData.size());
    return t + length <= data.TextBlockSize &&
           (length == 0 || std::memcmp(data.TextBlock + t, data.StopData.data(),
                                       static_cast<size_t>(length)) == 0);
}

int64_t Advance(const TSearchData& data, int64_t t) {
    ++t;
    while (t <= data.TextBlockSize && !TerminatorAt(data, t))
        ++t;
    t += static_cast<int64_t>(data.StopData.size());
    if (t > INT32_MAX)
        return t;
    return static_cast<uint32_t>(RoundUpTo(static_cast<int32_t>(t), data.TextMultiply)) +
           int64_t{data.TextSkip};
}

// The bytes of the part that lies at a scanned position: a split table's
// low byte, an immediate pair's low operand, or all of the pointer.
int64_t LiteralWidth(const TSearchData& data) {
    return data.PtrForm == TPtrForm::Split || data.PtrForm == TPtrForm::ImmediatePair
               ? 1
               : data.PtrSize;
}

// A PtrStep of 0 or below: the pointer's width for a table, one byte for
// split tables and code.
int32_t LiteralStep(const TSearchData& data) {
    return data.PtrForm == TPtrForm::Table || data.PtrForm == TPtrForm::Relative ? data.PtrSize : 1;
}

// The pointer's bytes as the program that reads it sees them.
uint32_t ValueAt(const uint8_t* at, const TSearchData& data) {
    uint32_t value = 0;
    for (int32_t k = 0; k < data.PtrSize; ++k)
        value |= uint32_t{at[data.Motorola ? data.PtrSize - 1 - k : k]} << (8 * k);
    return value;
}

// Whether code holds a pointer whose scanned part is at `i` of the pointer
// block and whose number is `number`, read by the code forms' literal
// reference over the whole file.
bool CodeHolds(const TSearchData& data, int64_t i, uint32_t number) {
    TCodeFormat format;
    format.Form = data.PtrForm == TPtrForm::ImmediatePair ? TCodeForm::ImmediatePair
                  : data.PtrForm == TPtrForm::Operand     ? TCodeForm::Operand
                                                          : TCodeForm::HiLo;
    format.PtrSize = static_cast<uint8_t>(data.PtrSize);
    format.Motorola = data.Motorola;
    format.CodeWindow = data.CodeWindow;
    for (const uint8_t opcode : data.PtrOpcodes)
        format.Opcodes[opcode] = true;
    const TCodeArea area{data.FileBytes, data.FileSize, data.PtrBlockOffset, data.PtrBlockSize};
    return LiteralCodePointerAt(area, format, i, number);
}

// Whether the pointer of a form at `i` in the pointer block points at
// `address`, read straight from the definitions of the forms; its number
// (in the pointer's byte order) in `value`.
bool FormPointsAt(const TSearchData& data, uint32_t address, int64_t i, uint32_t& value) {
    const uint32_t mask = MaskOfWidth(static_cast<unsigned>(data.PtrSize));
    if (address % (uint32_t{1} << data.PtrShift) != 0)
        return false;
    uint32_t target = address - data.PtrReference;
    uint32_t number = 0;
    switch (data.PtrForm) {
    case TPtrForm::Split: {
        number = data.PtrBlock[i];
        const int64_t parts[] = {data.HighBlockOffset + i, data.BankBlockOffset + i};
        for (int32_t k = 1; k < data.PtrSize; ++k) {
            if (parts[k - 1] >= data.FileSize)
                return false;
            number |= uint32_t{data.FileBytes[parts[k - 1]]} << (8 * k);
        }
        break;
    }
    case TPtrForm::ImmediatePair:
    case TPtrForm::Operand:
    case TPtrForm::HiLo:
        value = (target >> data.PtrShift) & mask;
        return CodeHolds(data, i, value);
    case TPtrForm::Relative: {
        const std::optional<uint32_t> own =
            MapAddress(data.AddressMapping,
                       static_cast<uint64_t>(data.PtrBlockOffset) + static_cast<uint64_t>(i));
        if (!own)
            return false;
        target -= *own;
        number = ValueAt(data.PtrBlock + i, data);
        break;
    }
    default:
        number = ValueAt(data.PtrBlock + i, data);
        break;
    }
    value = number;
    return number == ((target >> data.PtrShift) & mask);
}

// The first position from `s` on of the form's pointer to `address`, or -1:
// FindPointer's scan, with the form's reading of each candidate.
int64_t FindFormPointer(const TSearchData& data, uint32_t address, int64_t s, uint32_t& value) {
    const int64_t width = LiteralWidth(data);
    for (int64_t i = s; i + data.PtrStep + data.PtrInterval <= data.PtrBlockSize;
         i += data.PtrStep) {
        if (i + width > data.PtrBlockSize)
            break;
        if (FormPointsAt(data, address, i, value))
            return i;
    }
    return -1;
}

// The runs of found pointers by their definition: a position is found when
// a scan may examine it and it points at the address of any string start;
// a hit's run is the found positions PtrStep apart on either side of it
// (for code, each at most RunGap from the next), counted one by one.
class TLiteralRuns final {
public:
    explicit TLiteralRuns(const TSearchData& data)
        : data_(data), code_(RunRuleOf(data).Gap > 0), gap_(RunGap(data)) {
        for (int64_t t = 0; t <= data.TextBlockSize; t = Advance(data, t))
            if (const std::optional<uint32_t> address =
                    MapAddress(data.AddressMapping, static_cast<uint64_t>(data.TextBlockOffset) +
                                                        static_cast<uint64_t>(t)))
                addresses_.push_back(*address);
        if (data.PtrBlockSize > 0) {
            known_.assign(static_cast<size_t>(data.PtrBlockSize), -1);
            runs_.assign(static_cast<size_t>(data.PtrBlockSize), 0);
        }
        // A chain reaches only these residues of the step from position 0.
        const int64_t step = data.PtrStep;
        const int64_t shift = ((data.PtrInterval % step) + step) % step;
        reached_ = std::gcd(step, shift);
    }

    // Every position of a run has that run, so that a run is walked once
    // for all its hits rather than once for each (a dense block is one run).
    uint32_t RunOf(int64_t position) {
        if (const uint32_t known = runs_[static_cast<size_t>(position)])
            return known;
        std::vector<int64_t> members{position};
        for (const int64_t direction : {-1, 1}) {
            int64_t at = position;
            for (;;) {
                int64_t next = -1;
                if (code_) {
                    for (int64_t i = at + direction; std::abs(i - at) <= gap_ && next < 0;
                         i += direction)
                        if (Found(i))
                            next = i;
                } else if (Found(at + direction * int64_t{data_.PtrStep})) {
                    next = at + direction * int64_t{data_.PtrStep};
                }
                if (next < 0)
                    break;
                members.push_back(next);
                at = next;
            }
        }
        const auto run = static_cast<uint32_t>(members.size());
        for (const int64_t member : members)
            runs_[static_cast<size_t>(member)] = run;
        return run;
    }

    bool Kept(uint32_t run) const {
        return run >= static_cast<uint32_t>(std::max(data_.MinRun, 1));
    }

private:
    bool Found(int64_t i) {
        if (i < 0 || i + LiteralWidth(data_) > data_.PtrBlockSize ||
            i + data_.PtrStep + data_.PtrInterval > data_.PtrBlockSize || i % reached_ != 0)
            return false;
        int8_t& known = known_[static_cast<size_t>(i)];
        if (known < 0) {
            known = 0;
            uint32_t value = 0;
            for (uint32_t address : addresses_)
                if (FormPointsAt(data_, address, i, value))
                    known = 1;
        }
        return known == 1;
    }

    const TSearchData& data_;
    bool code_;
    int64_t gap_;
    int64_t reached_ = 1;
    std::vector<uint32_t> addresses_;
    std::vector<int8_t> known_;  // per position: -1 not looked at yet, 0 or 1
    std::vector<uint32_t> runs_; // per position: its run, 0 until walked
};

TSinkAnswer SearchFormStart(const TSearchData& data, int64_t t, THitSink& sink,
                            TLiteralRuns& runs) {
    const uint64_t stringOffset =
        static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t);
    const TSinkAnswer answer = sink.Begin(static_cast<int32_t>(t), stringOffset);
    const std::optional<uint32_t> address = MapAddress(data.AddressMapping, stringOffset);
    const int64_t width = LiteralWidth(data);
    int64_t s = 0;
    for (;;) {
        uint32_t value = 0;
        const int64_t i = address ? FindFormPointer(data, *address, s, value) : -1;
        if (i == -1) {
            sink.End(true);
            return answer;
        }
        if (const uint32_t run = runs.RunOf(i); runs.Kept(run))
            sink.Hit(static_cast<uint64_t>(data.PtrBlockOffset) + static_cast<uint64_t>(i), value,
                     run);
        const int64_t next = i + data.PtrInterval + data.PtrStep;
        if (next + width > data.PtrBlockSize) {
            sink.End(false);
            return answer;
        }
        s = next;
    }
}

TSinkAnswer SearchStringStart(const TSearchData& data, int64_t t, THitSink& sink,
                              TLiteralRuns& runs) {
    if (data.PtrForm != TPtrForm::Table || data.PtrShift != 0)
        return SearchFormStart(data, t, sink, runs);
    const uint64_t stringOffset =
        static_cast<uint64_t>(data.TextBlockOffset) + static_cast<uint64_t>(t);
    const TSinkAnswer answer = sink.Begin(static_cast<int32_t>(t), stringOffset);
    // FindPointer encodes what it is given as if it were a file offset; the
    // address the console sees stands in for it.
    const std::optional<uint32_t> address = MapAddress(data.AddressMapping, stringOffset);
    const TPointerFormat format = PointerFormatOf(data);
    int64_t s = 0;
    for (;;) {
        const int32_t i =
            address ? FindPointer(*address, data.PtrBlock + s, format, data.PtrBlockSize - s) : -1;
        if (i == -1) {
            sink.End(true);
            return answer;
        }
        if (const uint32_t run = runs.RunOf(s + i); runs.Kept(run))
            sink.Hit(static_cast<uint64_t>(data.PtrBlockOffset) + static_cast<uint64_t>(s + i),
                     ValueAt(data.PtrBlock + s + i, data), run);
        const int64_t next = s + i + data.PtrInterval + data.PtrStep;
        if (next + data.PtrSize > data.PtrBlockSize) {
            sink.End(false);
            return answer;
        }
        s = next;
    }
}

// Lines as the search appended them before it had a sink, kept apart from
// the engine's TResultLineSink so that the two are compared.
class TLiteralLines final : public THitSink {
public:
    TLiteralLines(std::vector<std::string>& results, const std::string& notFoundText)
        : Results(results), NotFoundText(notFoundText) {}
    TSinkAnswer Begin(int32_t, uint64_t) override { return TSinkAnswer::GoOn; }
    void Hit(uint64_t pointerOffset, uint32_t, uint32_t) override {
        Results.push_back(FormatResultLine(pointerOffset));
    }
    void End(bool scanFoundNothing) override {
        if (scanFoundNothing && !NotFoundText.empty())
            Results.push_back(NotFoundText);
    }

private:
    std::vector<std::string>& Results;
    const std::string& NotFoundText;
};

} // namespace

void LiteralWalkText(TSearchData data, THitSink& sink, TRunControl& run) {
    if (data.PtrStep <= 0)
        data.PtrStep = LiteralStep(data);
    TLiteralRuns runs(data);
    for (int64_t t = 0; t <= data.TextBlockSize; t = Advance(data, t)) {
        run.Report(t, data.TextBlockSize);
        if (SearchStringStart(data, t, sink, runs) == TSinkAnswer::StopAfterThis) {
            run.Finish(TRunEnd::SinkEnded);
            return;
        }
        if (run.StopRequested()) {
            run.Finish(TRunEnd::Stopped);
            return;
        }
    }
    run.Finish(TRunEnd::Finished);
}

void LiteralSearchPointers(std::vector<std::string>& results, TSearchData data,
                           const std::string& notFoundText, TProgressProc progress) {
    if (data.PtrStep <= 0)
        data.PtrStep = LiteralStep(data);
    TLiteralLines sink(results, notFoundText);
    TLiteralRuns runs(data);
    for (int64_t t = 0; t <= data.TextBlockSize; t = Advance(data, t)) {
        if (StopRequested)
            return;
        if (progress)
            progress(static_cast<int32_t>(t));
        (void)SearchStringStart(data, t, sink, runs);
    }
}
