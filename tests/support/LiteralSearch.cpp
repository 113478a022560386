#include "tests/support/LiteralSearch.h"

#include "common/CommonUnit.h"
#include "engine/LiteralScan.h"
#include "engine/PointerForms.h"
#include "tests/support/CodeFormsLiteral.h"

#include <cstring>
#include <optional>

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

TSinkAnswer SearchFormStart(const TSearchData& data, int64_t t, THitSink& sink) {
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
        sink.Hit(static_cast<uint64_t>(data.PtrBlockOffset) + static_cast<uint64_t>(i), value);
        const int64_t next = i + data.PtrInterval + data.PtrStep;
        if (next + width > data.PtrBlockSize) {
            sink.End(false);
            return answer;
        }
        s = next;
    }
}

TSinkAnswer SearchStringStart(const TSearchData& data, int64_t t, THitSink& sink) {
    if (data.PtrForm != TPtrForm::Table || data.PtrShift != 0)
        return SearchFormStart(data, t, sink);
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
        sink.Hit(static_cast<uint64_t>(data.PtrBlockOffset) + static_cast<uint64_t>(s + i),
                 ValueAt(data.PtrBlock + s + i, data));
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
    void Hit(uint64_t pointerOffset, uint32_t) override {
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
    for (int64_t t = 0; t <= data.TextBlockSize; t = Advance(data, t)) {
        run.Report(t, data.TextBlockSize);
        if (SearchStringStart(data, t, sink) == TSinkAnswer::StopAfterThis) {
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
    for (int64_t t = 0; t <= data.TextBlockSize; t = Advance(data, t)) {
        if (StopRequested)
            return;
        if (progress)
            progress(static_cast<int32_t>(t));
        (void)SearchStringStart(data, t, sink);
    }
}
