/*
 * Makes search cases from a stream of bytes, runs search routines over them and reports the first
 * places where the engine departs from the literal reference. Draws from the stream fill a case's
 * blocks and settings, and CaseData turns the case into engine input that points into it.
 * RunSearch collects result lines and progress calls through file-level state, while RunWalk
 * collects sink events through a recorder of its own. DifferenceFromLiteral sends the same case
 * down both paths and turns a mismatch into text that describes the whole case.
 */
#include "tests/support/SearchCase.h"

#include "engine/LiteralScan.h"
#include "tests/support/LiteralSearch.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>

// A xorshift state of 0 would stay 0 for good, so the lowest bit is forced on. Seeds 4 and 5
// therefore give the same stream.
TCaseBytes::TCaseBytes(uint64_t seed) : State(seed | 1) {}

// The bytes are borrowed and must outlive this object. Byte tells the two sources apart by Data
// alone, so a null pointer would select the generator.
TCaseBytes::TCaseBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}

uint8_t TCaseBytes::Byte() {
    if (Data == nullptr) {
        // xorshift64*
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        // The top byte of the product is taken because the high bits of this generator are the
        // best mixed.
        return static_cast<uint8_t>((State * 0x2545F4914F6CDD1Dull) >> 56);
    }
    // Used-up input goes on as zeros, so a case can be completed from input of any length.
    if (Size == 0)
        return 0;
    --Size;
    return *Data++;
}

// The first byte drawn ends up as the most significant. Each byte is drawn in a statement of its
// own, which fixes that order.
uint64_t TCaseBytes::Wide() {
    uint64_t value = 0;
    for (int k = 0; k < 8; ++k)
        value = (value << 8) | Byte();
    return value;
}

// Takes four bytes whatever n is, so the stream position after a draw does not depend on the
// range. n must not be 0. Bytes 0, 0, 0, 7 with n = 4 give 3.
uint32_t TCaseBytes::Below(uint32_t n) {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = (value << 8) | Byte();
    return value % n;
}

int32_t TCaseBytes::Between(int32_t low, int32_t high) {
    // Both ends are included and low must not exceed high. The count needs 64 bits: INT32_MIN to
    // INT32_MAX is 2^32 values, which would become 0 in 32 bits and then divide by zero. For -3 to
    // 9 the range is 13, so a drawn value of 20 gives 7 and the result 4.
    const uint64_t range = static_cast<uint64_t>(int64_t{high} - low) + 1; // up to 2^32
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = (value << 8) | Byte();
    return static_cast<int32_t>(low + static_cast<int64_t>(value % range));
}

namespace {

// One draw in 16 gives a negative size, one gives 0, one a large size, and the other 13 stay
// between 1 and usual. Callers must expect the negative sizes: they go into the case as they are,
// while the vector behind them is clamped to empty.
int64_t BlockSize(TCaseBytes& bytes, int32_t usual, int32_t large) {
    switch (bytes.Below(16)) {
    case 0:
        return -bytes.Between(1, 4);
    case 1:
        return 0;
    case 2:
        return bytes.Between(usual, large);
    default:
        return bytes.Between(1, usual);
    }
}

// A value listed twice is drawn twice as often: {0x00, 0x00, 0x41, 0x42} gives 0x00 in half of the
// draws. The alphabet must not be empty.
uint8_t Pick(TCaseBytes& bytes, std::initializer_list<uint8_t> alphabet) {
    return alphabet.begin()[bytes.Below(static_cast<uint32_t>(alphabet.size()))];
}

} // namespace

namespace {

// Where a mapped case's text block begins: shortly before or after the end
// of the header, of a bank, or of the first 4 MiB of the extended SNES maps.
int64_t MappedTextOffset(TCaseBytes& bytes, const TAddressMapping& mapping) {
    uint64_t bank = 0x8000;
    switch (mapping.Map) {
    case TAddressMap::Linear:
        bank = 0x10000;
        break;
    case TAddressMap::HiROM:
    case TAddressMap::ExHiROM:
        bank = 0x10000;
        break;
    case TAddressMap::GameBoy:
        bank = 0x4000;
        break;
    case TAddressMap::Banked:
        // A bank size of 0 would make every multiple below 0 and leave the boundary at the header,
        // so at least 1 is used.
        bank = std::max<uint32_t>(mapping.BankSize, 1);
        break;
    default:
        break;
    }
    int64_t boundary = mapping.FileHeader;
    switch (bytes.Below(4)) {
    case 0:
        break;
    case 1:
        if (mapping.Map == TAddressMap::ExLoROM || mapping.Map == TAddressMap::ExHiROM) {
            boundary += 0x400000;
            break;
        }
        // The other maps take a bank boundary here, which gives them that choice in three draws of
        // four.
        [[fallthrough]];
    default:
        boundary += static_cast<int64_t>(bank * bytes.Between(1, 300));
        break;
    }
    // The shift leans to the front so that a block often starts before the boundary and can run
    // across it. With a header of 0x10 and a shift of -400 the sum is -384, which is clamped to 0.
    return std::max<int64_t>(0, boundary + bytes.Between(-400, 40));
}

// The order of the draws is part of the result. Adding, dropping or moving one shifts all later
// draws, so the same seed would give another case and outputs recorded from the old ones would no
// longer match.
TSearchCase MakeCase(TCaseBytes& bytes, TPointerFormat format,
                     const std::optional<TAddressMapping>& mapping) {
    TSearchCase c;
    TSearchData& d = c.Data;
    d.PtrSize = format.PtrSize;
    d.Motorola = format.Motorola;
    d.PtrInterval = format.PtrInterval;
    d.PtrStep = format.PtrStep;

    const int64_t textSize = BlockSize(bytes, 40, 700);
    d.TextBlockSize = static_cast<int32_t>(textSize);
    // A negative size stays in TextBlockSize, but the vector is left empty, as a negative count
    // cast to size_t would be huge.
    c.Text.resize(static_cast<size_t>(std::max<int64_t>(textSize, 0)));
    for (uint8_t& b : c.Text)
        b = Pick(bytes, {0x00, 0x00, 0x41, 0x42});
    // Zero to three stop bytes, drawn from values that the text also uses, so that they turn up in
    // it often. 0x42 occurs in the text but never among them.
    d.StopData.resize(bytes.Below(4));
    for (uint8_t& b : d.StopData)
        b = Pick(bytes, {0x00, 0x41});
    // Six draws in eight stay near the small multipliers, -1 to 9. The other two cover the whole
    // non-positive range and the larger values up to 300.
    switch (bytes.Below(8)) {
    case 0:
        d.TextMultiply = bytes.Between(INT32_MIN, 0);
        break;
    case 1:
        d.TextMultiply = bytes.Between(10, 300);
        break;
    default:
        d.TextMultiply = bytes.Between(-1, 9);
        break;
    }
    d.TextSkip = bytes.Below(8) == 0 ? bytes.Between(1, 3) : 0;

    if (mapping) {
        d.AddressMapping = *mapping;
        d.TextBlockOffset = MappedTextOffset(bytes, *mapping);
    } else {
        switch (bytes.Below(4)) {
        case 0:
            d.TextBlockOffset = 0;
            break;
        case 1:
            d.TextBlockOffset = bytes.Between(0, 0x1000);
            break;
        case 2:
            // Any 64-bit pattern is possible, so about half of these offsets are negative.
            d.TextBlockOffset = static_cast<int64_t>(bytes.Wide());
            break;
        default: // file offsets that wrap past 2^32 within the block
            // With a draw of 8 the block starts at 0xFFFFFFF8, and its byte 8 lies at 2^32, where
            // the low 32 bits are 0 again.
            d.TextBlockOffset = 0xFFFFFFF0ll + bytes.Between(0, 15);
            break;
        }
    }
    // The address of the first string that has one; the file offset where
    // nothing is mapped.
    auto addressOf = [&d](int64_t t) {
        // Added as unsigned, since an offset from Wide can lie next to the end of the signed
        // range, where a signed sum would overflow. A t of -1 also works, by wrapping.
        return MapAddress(d.AddressMapping,
                          static_cast<uint64_t>(d.TextBlockOffset) + static_cast<uint64_t>(t));
    };
    uint32_t firstAddress = static_cast<uint32_t>(d.TextBlockOffset);
    // The end offset itself is included, so the loop tries one position even when the size is zero
    // or negative.
    for (int64_t t = 0; t <= std::max(d.TextBlockSize, 0); ++t)
        if (const auto address = addressOf(t)) {
            firstAddress = *address;
            break;
        }
    // A reference near the first string's address makes the encoded values
    // small or just below a power of two, like the numbers of the pointer
    // block; 0 lets mapped values carry their bank.
    switch (bytes.Below(mapping ? 5 : 4)) {
    case 0:
        d.PtrReference = static_cast<uint32_t>(bytes.Wide());
        break;
    // Reached only with a mapping: without one, Below(4) cannot give 4.
    case 4:
        d.PtrReference = 0;
        break;
    default:
        // The sum is unsigned and wraps: an address of 3 with a shift of -5 gives 0xFFFFFFFE.
        d.PtrReference = firstAddress + bytes.Between(-8, 8);
        break;
    }

    const int64_t ptrSize = BlockSize(bytes, 64, 300);
    d.PtrBlockSize = ptrSize;
    d.PtrBlockOffset =
        bytes.Below(2) == 0 ? bytes.Between(0, 0x1000) : static_cast<int64_t>(bytes.Wide());
    c.Ptr.resize(static_cast<size_t>(std::max<int64_t>(ptrSize, 0)));
    for (uint8_t& b : c.Ptr)
        b = Pick(bytes, {0x00, 0x01, 0x02, 0xFF});
    // Guards the draw of the position below, whose range would otherwise be zero or negative. It
    // also keeps pointers out of an empty block.
    if (ptrSize >= d.PtrSize) {
        const uint32_t count = bytes.Below(static_cast<uint32_t>(ptrSize / 2 + 1));
        const TPointerFormat encoding = PointerFormatOf(d);
        for (uint32_t k = 0; k < count; ++k) {
            // Targets reach from one before the block to one past its end offset, so near misses
            // are planted along with real references. An empty block still gets -1 to 1.
            const int32_t t = bytes.Between(-1, std::max(d.TextBlockSize, 0) + 1);
            // A mapped target without an address falls back to the first string's address, which
            // adds one more reference to that string.
            const uint32_t value =
                mapping ? EncodePointer(addressOf(t).value_or(firstAddress), encoding)
                        : EncodePointer(static_cast<uint32_t>(d.TextBlockOffset) +
                                            static_cast<uint32_t>(t),
                                        encoding);
            // The last position still leaves room for the whole pointer: 10 bytes and a 4-byte
            // pointer allow 0 to 6. Positions are not aligned, and a later pointer may overwrite
            // part of an earlier one.
            const uint32_t at = bytes.Below(static_cast<uint32_t>(ptrSize - d.PtrSize + 1));
            // Written low byte first whatever Motorola says, so any swapping has to be in the
            // value that EncodePointer returned.
            for (uint8_t b = 0; b < d.PtrSize; ++b)
                c.Ptr[at + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }

    c.NotFoundText = bytes.Below(2) == 0 ? "" : "-";
    // One case in eight is stopped before it starts and two at a numbered call, counted from 1. A
    // number above the calls that really come has no effect.
    switch (bytes.Below(8)) {
    case 0:
        c.StopBefore = true;
        break;
    case 1:
    case 2:
        c.StopInCall = bytes.Between(1, 6);
        break;
    default:
        break;
    }
    return c;
}

} // namespace

TSearchCase MakeSearchCase(TCaseBytes& bytes, TPointerFormat format) {
    return MakeCase(bytes, format, std::nullopt);
}

TSearchCase MakeMappedSearchCase(TCaseBytes& bytes, TPointerFormat format,
                                 TAddressMapping mapping) {
    return MakeCase(bytes, format, mapping);
}

TAddressMapping MakeAddressMapping(TCaseBytes& bytes, TAddressMap map) {
    TAddressMapping mapping;
    mapping.Map = map;
    switch (bytes.Below(4)) {
    case 0:
        mapping.FileHeader = 0;
        break;
    case 1:
        mapping.FileHeader = bytes.Below(2) == 0 ? 0x200 : 0x10;
        break;
    default:
        mapping.FileHeader = bytes.Below(600);
        break;
    }
    if (map == TAddressMap::Banked) {
        // Banks of 1 to 90 bytes let even a short text block cross several of them. One draw in
        // three takes 0x1000, 0x2000 or 0x4000 instead.
        mapping.BankSize = bytes.Below(3) == 0 ? 0x1000u << bytes.Below(3) : bytes.Between(1, 90);
        switch (bytes.Below(4)) {
        case 0:
            mapping.BankBase = 0x8000;
            break;
        case 1:
            mapping.BankBase = static_cast<uint32_t>(bytes.Wide());
            break;
        default:
            // Keeps base plus size within 0xFFFF: a bank of 0x4000 gets a base of at most 0xBFFF.
            // The min keeps the range at 1 or more for larger banks.
            mapping.BankBase = bytes.Below(0x10000 - std::min<uint32_t>(mapping.BankSize, 0xFFFF));
            break;
        }
    }
    return mapping;
}

namespace {

TPointerFormat RandomFormat(TCaseBytes& bytes) {
    TPointerFormat format;
    format.PtrSize = static_cast<uint8_t>(bytes.Between(1, 4));
    format.Motorola = bytes.Below(2) == 1;
    switch (bytes.Below(16)) {
    case 0: // a step as wide as the type allows, brought back by the interval
        format.PtrStep = INT32_MAX - bytes.Between(0, 3);
        // Step and interval add up to 1 to 7, although each is near the limit of its type. A step
        // of 2147483645 and a draw of 4 give the interval -2147483640 and a sum of 5.
        format.PtrInterval = 1 - format.PtrStep + bytes.Between(0, 6);
        break;
    case 1: // any step; the interval only has to make it move forward
        format.PtrStep = bytes.Between(INT32_MIN, INT32_MAX);
        format.PtrInterval = bytes.Between(-3, 400);
        break;
    default:
        format.PtrStep = bytes.Between(-2, 9);
        format.PtrInterval = bytes.Between(-3, 9);
        break;
    }
    // A step of zero or less counts as the pointer size. The sum with the interval must be at
    // least 1, or a search resumed after a hit would not move forward. For PtrSize 1, PtrStep -2
    // and PtrInterval -3 the sum is -2, so the interval becomes 0. The sum needs 64 bits, as a
    // step near INT32_MAX plus 400 does not fit in 32.
    const int64_t step = format.PtrStep <= 0 ? format.PtrSize : format.PtrStep;
    if (step + format.PtrInterval < 1)
        format.PtrInterval = static_cast<int32_t>(1 - step);
    return format;
}

} // namespace

TSearchCase MakeSearchCase(TCaseBytes& bytes) {
    const TPointerFormat format = RandomFormat(bytes);
    return MakeSearchCase(bytes, format);
}

TSearchCase MakeMappedSearchCase(TCaseBytes& bytes, TAddressMapping mapping) {
    const TPointerFormat format = RandomFormat(bytes);
    return MakeMappedSearchCase(bytes, format, mapping);
}

std::string TSearchCase::Describe() const {
    std::ostringstream text;
    // Bytes are printed through int, since a uint8_t would come out as a character. The stream is
    // set back to decimal after each one, because std::hex would otherwise stick to the numbers
    // that follow. 0x00, 0x41, 0xFF gives [0 41 ff].
    auto bytes = [&text](const std::vector<uint8_t>& block) {
        text << '[';
        for (size_t k = 0; k < block.size(); ++k)
            text << (k ? " " : "") << std::hex << int(block[k]) << std::dec;
        text << ']';
    };
    text << "TextBlockOffset " << Data.TextBlockOffset << " TextBlockSize " << Data.TextBlockSize
         << " PtrBlockOffset " << Data.PtrBlockOffset << " PtrBlockSize " << Data.PtrBlockSize
         << " TextMultiply " << Data.TextMultiply << " TextSkip " << Data.TextSkip
         << " PtrReference " << Data.PtrReference << " PtrSize " << int(Data.PtrSize)
         << " Motorola " << Data.Motorola << " PtrInterval " << Data.PtrInterval << " PtrStep "
         << Data.PtrStep << " NotFound '" << NotFoundText << "' StopBefore " << StopBefore
         << " StopInCall " << StopInCall << " AddressMap "
         << AddressMapName(Data.AddressMapping.Map) << " FileHeader "
         << Data.AddressMapping.FileHeader << " BankSize " << Data.AddressMapping.BankSize
         << " BankBase " << Data.AddressMapping.BankBase << " PtrForm " << int(Data.PtrForm)
         << " PtrShift " << Data.PtrShift << " MinRun " << Data.MinRun << " HighBlockOffset "
         << Data.HighBlockOffset << " BankBlockOffset " << Data.BankBlockOffset << " CodeWindow "
         << Data.CodeWindow << "\n PtrOpcodes ";
    bytes(Data.PtrOpcodes);
    text << "\n StopData ";
    bytes(Data.StopData);
    text << "\n Text ";
    bytes(Text);
    text << "\n Ptr ";
    bytes(Ptr);
    if (!File.empty()) {
        text << "\n File (pointer block at " << PtrAt << ") ";
        bytes(File);
    }
    return text.str();
}

namespace {

// The progress routine is a plain function, so it records into file-level state.
TSearchOutcome* Recording = nullptr;
// Number of the progress call that asks for the stop, counted from 1. With 0 none does, since the
// count is compared after the call has been added.
int32_t StopInCall = 0;

// Recording must be set, as RunSearch does around the search. Calls that arrive after the stop are
// still recorded, so a search that goes on too long shows up as a difference.
void RecordProgress(int32_t textIndex) {
    Recording->ProgressCalls.push_back(textIndex);
    if (static_cast<int32_t>(Recording->ProgressCalls.size()) == StopInCall)
        StopRequested = true;
}

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

// Records the events; an Expect that the starts and hits after it do not
// bear out adds an event of its own, which no literal walk has.
class TEventRecorder final : public THitSink {
public:
    // Keeps references to the outcome and the run control, so both must outlive the recorder.
    TEventRecorder(TSearchOutcome& outcome, int32_t stopInCall, TRunControl& run)
        : Outcome(outcome), StopInBegin(stopInCall), Run(run) {}
    void Expect(size_t starts, size_t hits) override {
        // A new announcement ends the previous group, whose remaining counts must be checked
        // before they are overwritten.
        CheckExpected();
        Expecting = true;
        ExpectedStarts = starts;
        ExpectedHits = hits;
    }
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override {
        // The count drops with each start. After an announcement of 2, the third start finds 0 and
        // adds the extra event.
        if (Expecting && ExpectedStarts-- == 0)
            Outcome.Events.push_back("begin beyond the expected starts");
        Outcome.Events.push_back("begin " + std::to_string(textIndex) + " " + Hex(stringOffset));
        if (++Begins != StopInBegin)
            return TSinkAnswer::GoOn;
        Stopped = true;
        // Both ways to stop a walk get exercised: an even number stops through the answer, an odd
        // one through the run control. A stop number of 2 returns StopAfterThis, while 3 calls
        // RequestStop.
        if (Begins % 2 == 0)
            return TSinkAnswer::StopAfterThis;
        Run.RequestStop();
        return TSinkAnswer::GoOn;
    }
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t run) override {
        if (Expecting && ExpectedHits-- == 0)
            Outcome.Events.push_back("hit beyond the expected hits");
        Outcome.Events.push_back("hit " + Hex(pointerOffset) + " " + Hex(value) + " run " +
                                 std::to_string(run));
    }
    void End(bool scanFoundNothing) override {
        Outcome.Events.push_back(scanFoundNothing ? "end nothing" : "end full");
    }
    // After a group, or the walk: what an Expect announced has all come,
    // unless the walk was stopped.
    void CheckExpected() {
        // Stopped is tested as well as the run control, because a stop by answer is not requested
        // there by the recorder.
        if (Expecting && !Stopped && !Run.StopRequested() &&
            (ExpectedStarts != 0 || ExpectedHits != 0))
            Outcome.Events.push_back("expected " + std::to_string(ExpectedStarts) +
                                     " more starts and " + std::to_string(ExpectedHits) +
                                     " more hits");
        Expecting = false;
    }

private:
    TSearchOutcome& Outcome;
    int32_t StopInBegin;
    TRunControl& Run;
    bool Stopped = false;
    int32_t Begins = 0;
    // False until the first Expect, so a walk that announces nothing is not checked for counts.
    bool Expecting = false;
    size_t ExpectedStarts = 0;
    size_t ExpectedHits = 0;
};

// The pointers are set on a copy at each run and not kept in the case, since a copied case has
// vectors of its own. They stay valid only while searchCase lives unchanged.
TSearchData CaseData(const TSearchCase& searchCase) {
    TSearchData data = searchCase.Data;
    data.TextBlock = searchCase.Text.empty() ? nullptr : searchCase.Text.data();
    data.PtrBlock = searchCase.Ptr.empty() ? nullptr : searchCase.Ptr.data();
    if (!searchCase.File.empty()) {
        data.FileBytes = searchCase.File.data();
        data.FileSize = static_cast<int64_t>(searchCase.File.size());
        // A case with a file takes its pointer block from inside it, in place of Ptr. PtrAt must
        // lie within the file.
        data.PtrBlock = searchCase.File.data() + searchCase.PtrAt;
    }
    return data;
}

} // namespace

TSearchOutcome RunSearch(const TSearchCase& searchCase, const TSearchRoutine& search) {
    TSearchOutcome outcome;
    // The file-level state must be in place before the search makes its first progress call.
    // Because it is shared, two searches must not run at the same time or inside one another.
    Recording = &outcome;
    StopInCall = searchCase.StopInCall;
    StopRequested = searchCase.StopBefore;
    search(outcome.Lines, CaseData(searchCase), searchCase.NotFoundText, RecordProgress);
    // A stop set before or during this search would otherwise still stand when it returns.
    StopRequested = false;
    Recording = nullptr;
    return outcome;
}

TSearchOutcome RunWalk(const TSearchCase& searchCase, const TWalkRoutine& walk) {
    TSearchOutcome outcome;
    TRunControl run;
    TEventRecorder recorder(outcome, searchCase.StopInCall, run);
    if (searchCase.StopBefore)
        run.RequestStop();
    walk(CaseData(searchCase), recorder, run);
    // The last group has no further Expect to trigger its check, so it is made here.
    recorder.CheckExpected();
    return outcome;
}

std::string FirstDifference(const TSearchOutcome& expected, const TSearchOutcome& actual) {
    std::ostringstream text;
    auto compare = [&text](const char* what, const auto& a, const auto& b) {
        // Each list reports at most one difference, and lengths are compared only when the common
        // part agrees. Two expected events against the same two and a third give "event: expected
        // 2 entries, got 3; ". An empty result means that all three lists are equal.
        const size_t common = std::min(a.size(), b.size());
        for (size_t k = 0; k < common; ++k)
            if (a[k] != b[k]) {
                text << what << " " << k << ": expected " << a[k] << ", got " << b[k] << "; ";
                return;
            }
        if (a.size() != b.size())
            text << what << ": expected " << a.size() << " entries, got " << b.size() << "; ";
    };
    compare("line", expected.Lines, actual.Lines);
    compare("progress call", expected.ProgressCalls, actual.ProgressCalls);
    compare("event", expected.Events, actual.Events);
    return text.str();
}

// The checks run one after another and the first mismatch is returned. An empty string means that
// every comparison made for this case agreed.
std::string DifferenceFromLiteral(const TSearchCase& searchCase, TSearchBatchLimits groups) {
    const TSearchOutcome expected = RunSearch(searchCase, LiteralSearchPointers);
    std::string difference = FirstDifference(expected, RunSearch(searchCase, SearchPointers));
    if (!difference.empty())
        return "SearchPointers: " + difference + "\n" + searchCase.Describe();
    const TSearchOutcome expectedEvents = RunWalk(searchCase, LiteralWalkText);
    difference = FirstDifference(
        expectedEvents, RunWalk(searchCase, [](TSearchData data, THitSink& sink, TRunControl& run) {
            WalkText(std::move(data), sink, run);
        }));
    if (!difference.empty())
        return "WalkText: " + difference + "\n" + searchCase.Describe();
    // A walk in groups that is stopped before it starts gives its first
    // start the runs of that start's group alone (TextWalk.h), which the
    // literal walk, knowing no groups, does not model; the walk in one group
    // checks such a stop.
    const bool inGroupsToo = !searchCase.StopBefore;
    // When this step is skipped, difference is still empty from the check above, so the next test
    // passes.
    if (inGroupsToo)
        difference = FirstDifference(
            expectedEvents,
            RunWalk(searchCase, [groups](TSearchData data, THitSink& sink, TRunControl& run) {
                WalkText(std::move(data), sink, run, groups);
            }));
    if (!difference.empty())
        return "groups of " + std::to_string(groups.MaxStarts) + " starts within " +
               std::to_string(groups.MaxSpan) + " bytes, " +
               (groups.Scan == TScanPath::Portable ? "portable" : "best") + " scan: " + difference +
               "\n" + searchCase.Describe();
    // The same case keeping only hits in runs: the cases' own random bytes
    // are left as they are, since the golden outputs are made from them.
    if (searchCase.Data.MinRun <= 1) {
        // Changed on a copy, so the failure text below describes the original case with its own
        // MinRun, and the prefix names the 2.
        TSearchCase inRuns = searchCase;
        inRuns.Data.MinRun = 2;
        const TSearchOutcome expectedInRuns = RunWalk(inRuns, LiteralWalkText);
        for (const TSearchBatchLimits limits : {TSearchBatchLimits{}, groups}) {
            // For a case stopped before it starts, the caller's groups are left out here too. They
            // are recognised by their sizes alone, so default limits of the same sizes are skipped
            // as well.
            if (!inGroupsToo && limits.MaxStarts == groups.MaxStarts &&
                limits.MaxSpan == groups.MaxSpan)
                continue;
            difference = FirstDifference(
                expectedInRuns,
                RunWalk(inRuns, [limits](TSearchData data, THitSink& sink, TRunControl& run) {
                    WalkText(std::move(data), sink, run, limits);
                }));
            if (!difference.empty())
                return "MinRun 2, groups of " + std::to_string(limits.MaxStarts) +
                       " starts: " + difference + "\n" + searchCase.Describe();
        }
    }
    return {};
}
