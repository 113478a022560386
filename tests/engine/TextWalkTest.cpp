/*
 * Checks the walk over a text block: where string starts fall, which pointers are listed for a
 * start, in what order they are reported and when the walk stops. The tests build a small record
 * through the fixture, run it through SearchPointers, WalkText or SearchPointersInRun, and compare
 * result lines, progress indexes or sink events with values worked out by hand. The progress
 * routine and the stop flag are global state, so the fixture resets them around a test. A record
 * holds plain addresses into the fixture's vectors and is usable just until the next one is built.
 */
#include "engine/TextWalk.h"

#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The progress routine is a plain function, so it records into a file-level list.
std::vector<int32_t> ProgressCalls;
// Text indexes start at 0, so -1 matches no call and the walk runs to its end.
int32_t StopAtIndex = -1;

// Stores the index before raising the stop flag, so the start at which a test stops still shows up
// in ProgressCalls.
void RecordProgress(int32_t textIndex) {
    ProgressCalls.push_back(textIndex);
    if (textIndex == StopAtIndex)
        StopRequested = true;
}

class TextWalk : public ::testing::Test {
protected:
    // A flag left raised by an earlier test would make SearchPointers return before its first
    // string start.
    void SetUp() override {
        ProgressCalls.clear();
        StopAtIndex = -1;
        StopRequested = false;
    }
    // The flag is not this file's own, so tests outside the fixture would see a leftover stop too.
    void TearDown() override { StopRequested = false; }

    // Owns the blocks so that the record's addresses stay valid.
    std::vector<uint8_t> Text, Ptr;

    // Takes over both blocks and sets up a one-byte terminator, no alignment and 2-byte pointers
    // laid end to end; tests change the fields they need afterwards. Another call replaces the
    // vectors, after which the addresses in the earlier record must not be used.
    TSearchData Record(std::vector<uint8_t> text, std::vector<uint8_t> ptr) {
        Text = std::move(text);
        Ptr = std::move(ptr);
        TSearchData data;
        data.TextBlock = Text.data();
        data.TextBlockSize = static_cast<int32_t>(Text.size());
        data.PtrBlock = Ptr.data();
        data.PtrBlockSize = static_cast<int64_t>(Ptr.size());
        data.StopData = {0x00};
        data.TextMultiply = 1;
        data.PtrSize = 2;
        data.PtrStep = 2;
        return data;
    }

    // The worked example: three strings at 0x100, a pointer table at 0x200.
    TSearchData WorkedExample() {
        // The strings start at 0, 3 and 7, which gives the file offsets 0x100, 0x103 and 0x107.
        // Read as little-endian 2-byte values the table holds 0x100, 0x103, 0x107 and 0x103, so
        // the second string has two pointers, one of them at the table's very end.
        TSearchData data = Record({0x48, 0x49, 0x00, 0x59, 0x4F, 0x55, 0x00, 0x4F, 0x4B, 0x00},
                                  {0x00, 0x01, 0x03, 0x01, 0x07, 0x01, 0x03, 0x01});
        data.TextBlockOffset = 0x100;
        data.PtrBlockOffset = 0x200;
        return data;
    }
};

} // namespace

TEST_F(TextWalk, WorkedExample) {
    Lines lines;
    SearchPointers(lines, WorkedExample(), "", RecordProgress);
    // Lines follow the string starts, not the table: 0x206 is the second pointer to start 3 and so
    // comes before 0x204, which belongs to start 7.
    EXPECT_EQ(lines, (Lines{"00000200", "00000202", "00000206", "00000204"}));
    // The last index equals the block's size: the position behind the final terminator still
    // counts as a start.
    EXPECT_EQ(ProgressCalls, (std::vector<int32_t>{0, 3, 7, 10}));
}

TEST_F(TextWalk, WorkedExampleWithNotFoundText) {
    Lines lines;
    SearchPointers(lines, WorkedExample(), "N", RecordProgress);
    // An "N" marks a scan that finds nothing. Start 0 gets one after 0x200 and start 7 one after
    // 0x204. Start 3 gets none, because its hit at 0x206 leaves no bytes to scan. Start 10 gets
    // one for its first scan.
    EXPECT_EQ(lines, (Lines{"00000200", "N", "00000202", "00000206", "00000204", "N", "N"}));
}

TEST_F(TextWalk, AppendsToTheListWithoutProgressRoutine) {
    Lines lines{"kept"};
    SearchPointers(lines, WorkedExample(), "", nullptr);
    EXPECT_EQ(lines, (Lines{"kept", "00000200", "00000202", "00000206", "00000204"}));
}

// With an empty pointer block there are no lines, and the progress calls alone show where the
// starts fall.
TEST_F(TextWalk, StringStarts) {
    struct Case {
        const char* name;
        std::vector<uint8_t> text;
        TStopData stop;
        int32_t multiply;
        std::vector<int32_t> starts;
    };
    // A terminator at the start itself does not end a string: in the first case start 0 goes on to
    // 2, behind the terminator at 1. In the case aligned to 4, the terminator at 1 leads to 2,
    // which rounds up to 4. With an empty terminator the multiple alone moves the start on, so 0,
    // 4, 8 ends there because 12 is past the size of 10. Where no whole terminator lies ahead, no
    // further start follows.
    const Case cases[] = {
        {"empty string joins the next", {0, 0, 0x41, 0x42, 0}, {0}, 1, {0, 2, 5}},
        {"aligned to 4", {0x41, 0, 0, 0, 0x42, 0, 0, 0}, {0}, 4, {0, 4, 8}},
        {"empty terminator, aligned", std::vector<uint8_t>(10, 0x41), {}, 4, {0, 4, 8}},
        {"empty terminator, every byte",
         std::vector<uint8_t>(10, 0x41),
         {},
         0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"negative multiple means none", {0x41, 0, 0x42, 0}, {0}, -4, {0, 2, 4}},
        {"no terminator", {0x41, 0x42, 0x43}, {0}, 1, {0}},
        {"terminator cut by the block's end", {0x41, 0x42, 0x00}, {0x00, 0xFF}, 1, {0}},
        {"two-byte terminator",
         {0x41, 0x0D, 0x0A, 0x42, 0x0D, 0x0A, 0x43},
         {0x0D, 0x0A},
         1,
         {0, 3, 6}},
        {"empty block", {}, {0}, 4, {0}},
    };
    for (const Case& c : cases) {
        // The cases share this list, so the starts of the case before would otherwise stand in
        // front.
        ProgressCalls.clear();
        TSearchData data = Record(c.text, {});
        data.StopData = c.stop;
        data.TextMultiply = c.multiply;
        Lines lines;
        SearchPointers(lines, data, "", RecordProgress);
        EXPECT_EQ(ProgressCalls, c.starts) << c.name;
        EXPECT_TRUE(lines.empty()) << c.name;
    }
}

TEST_F(TextWalk, NegativeTextBlockSizeVisitsNothing) {
    TSearchData data = Record({}, {0, 0});
    // Start 0 already lies beyond a size of -1, so not even a not-found line is written. A size of
    // 0 still visits start 0, as the empty block in StringStarts shows.
    data.TextBlockSize = -1;
    Lines lines;
    SearchPointers(lines, data, "N", RecordProgress);
    EXPECT_TRUE(ProgressCalls.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(TextWalk, PointerJustPastTheTextBlockIsListed) {
    // The terminator at 1 leads to start 2, which equals the block's size. It encodes to 0x102,
    // the value the table holds at position 2.
    TSearchData data = Record({0x41, 0x00}, {0x00, 0x00, 0x02, 0x01});
    data.TextBlockOffset = 0x100;
    Lines lines;
    SearchPointers(lines, data, "", RecordProgress);
    EXPECT_EQ(ProgressCalls, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(lines, (Lines{"00000002"}));
}

TEST_F(TextWalk, SharedPointerIsListedForEveryStringStart) {
    // 1-byte pointers: the starts 0 and 256 both encode to 0x00.
    TSearchData data = Record(std::vector<uint8_t>(256, 0x41), {0x07, 0x00});
    // The empty terminator leaves the starts to the multiple, so the 256-byte block has one at its
    // beginning and one at its end.
    data.StopData = {};
    data.TextMultiply = 256;
    data.PtrSize = 1;
    data.PtrStep = 1;
    Lines lines;
    SearchPointers(lines, data, "", RecordProgress);
    EXPECT_EQ(ProgressCalls, (std::vector<int32_t>{0, 256}));
    EXPECT_EQ(lines, (Lines{"00000001", "00000001"}));
}

TEST_F(TextWalk, StopRequestedBeforeTheCall) {
    // A flag raised before the call stops SearchPointers ahead of start 0. A run control stopped
    // beforehand behaves differently: WalkText still finishes start 0, as RunControlEndsTheWalk
    // expects.
    StopRequested = true;
    Lines lines;
    SearchPointers(lines, WorkedExample(), "N", RecordProgress);
    EXPECT_TRUE(ProgressCalls.empty());
    EXPECT_TRUE(lines.empty());
}

TEST_F(TextWalk, StopDuringProgressFinishesThatStringStart) {
    StopAtIndex = 3;
    Lines lines;
    SearchPointers(lines, WorkedExample(), "", RecordProgress);
    EXPECT_EQ(ProgressCalls, (std::vector<int32_t>{0, 3}));
    // The stop raised at start 3 does not cut its chain: both of its pointers are listed, and just
    // the 0x204 of start 7 is gone.
    EXPECT_EQ(lines, (Lines{"00000200", "00000202", "00000206"}));
}

TEST_F(TextWalk, SearchKeepsItsCallersStepAndChainsWithNegativeInterval) {
    // Step 0 becomes PtrSize inside the search; interval -1 with step 2 moves
    // one byte on after each hit, so overlapping pointers chain.
    TSearchData data = Record({0x41, 0x00}, {0x00, 0x00, 0x00});
    // Start 0 hits at position 0, moves on by 2 - 1 = 1 and hits again at 1. Position 2 has one
    // byte left, too few for a pointer. Start 2 looks for 0x0002, which the block does not hold.
    data.PtrStep = 0;
    data.PtrInterval = -1;
    Lines lines;
    SearchPointers(lines, data, "", nullptr);
    EXPECT_EQ(lines, (Lines{"00000000", "00000001"}));
    EXPECT_EQ(data.PtrStep, 0);
}

TEST_F(TextWalk, ResultLines) {
    // Eight digits are a minimum, not a fixed width: shorter values get leading zeros and longer
    // ones keep their digits.
    EXPECT_EQ(FormatResultLine(0x80024), "00080024");
    EXPECT_EQ(FormatResultLine(0xABCDEF12), "ABCDEF12");
    EXPECT_EQ(FormatResultLine(0x100000010ull), "100000010");
    EXPECT_EQ(FormatResultLine(static_cast<uint64_t>(-16)), "FFFFFFFFFFFFFFF0");

    TSearchData data = WorkedExample();
    // The first hit lies at table position 0, so the front line is the block's offset itself, here
    // 2^64 - 0x200.
    data.PtrBlockOffset = -0x200;
    Lines lines;
    SearchPointers(lines, data, "", nullptr);
    EXPECT_EQ(lines.front(), "FFFFFFFFFFFFFE00");
    data.PtrBlockOffset = 0x100000000ll;
    // The search appends, so without this the front line would still be that of the search before.
    lines.clear();
    SearchPointers(lines, data, "", nullptr);
    EXPECT_EQ(lines.front(), "100000000");
}

// Values at the edges of their ranges; the sanitizer build reports any
// signed overflow or stray read.
TEST_F(TextWalk, ExtremeValues) {
    {
        // Empty terminator and no pointers: the walk reads neither block, so
        // a huge text block size needs no bytes. The third start would be
        // past 2^31 and ends the walk.
        TSearchData data = Record({}, {});
        data.TextBlock = nullptr;
        data.TextBlockSize = INT32_MAX;
        data.StopData = {};
        // The third start would be 2 * (2^30 + 1) = 2^31 + 2, which an int32_t cannot hold, so the
        // sum must not be formed in 32 signed bits.
        data.TextMultiply = (1 << 30) + 1;
        Lines lines;
        SearchPointers(lines, data, "", RecordProgress);
        EXPECT_EQ(ProgressCalls, (std::vector<int32_t>{0, (1 << 30) + 1}));
    }
    {
        // A power of two rounds the second start up to 2^31 - 1 + 1, past
        // the block, as the rounding of any other multiple would.
        ProgressCalls.clear();
        TSearchData data = Record({}, {});
        data.TextBlock = nullptr;
        data.TextBlockSize = INT32_MAX;
        data.StopData = {};
        data.TextMultiply = 1 << 30;
        Lines lines;
        SearchPointers(lines, data, "", RecordProgress);
        EXPECT_EQ(ProgressCalls, (std::vector<int32_t>{0, 1 << 30}));
    }
    {
        TSearchData data = WorkedExample();
        data.TextBlockOffset = INT64_MIN; // low 32 bits: 0
        data.PtrBlockOffset = INT64_MAX;
        data.PtrReference = 0xFFFFFFFF; // a start t encodes to t + 1 modulo 2^32
        data.PtrInterval = -1;
        // Start 0 looks for 1 and finds it at position 0. Step and interval then lead to 1, from
        // where the scan moves on by 2 and hits at 3. Position 4 has a single byte left. The
        // starts 3, 7 and 10 look for 4, 8 and 11, which the block does not hold.
        Ptr = {0x01, 0x00, 0x00, 0x01, 0x00};
        // The assignment may have moved the vector's storage, so address and size are taken again.
        data.PtrBlock = Ptr.data();
        data.PtrBlockSize = static_cast<int64_t>(Ptr.size());
        Lines lines;
        SearchPointers(lines, data, "", nullptr);
        // The second hit lies 3 bytes behind INT64_MAX: its offset runs on as an unsigned number,
        // past the signed range.
        EXPECT_EQ(lines, (Lines{"7FFFFFFFFFFFFFFF", "8000000000000002"}));
    }
}

namespace {

// The walk's events as texts, numbers in hexadecimal but the text index.
class TRecorder final : public THitSink {
public:
    std::vector<std::string> Events;
    // Hides the file-level StopAtIndex inside this class. This one stops the walk through Begin's
    // answer, the other through the global flag.
    int32_t StopAtIndex = -1;

    // The answer takes effect after the start in hand, so its Hit and End events still follow this
    // one.
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override {
        Events.push_back("begin " + std::to_string(textIndex) + " " + Hex(stringOffset));
        return textIndex == StopAtIndex ? TSinkAnswer::StopAfterThis : TSinkAnswer::GoOn;
    }
    void Hit(uint64_t pointerOffset, uint32_t value, uint32_t) override {
        Events.push_back("hit " + Hex(pointerOffset) + " " + Hex(value));
    }
    // "end full" means that the last hit left no room for another pointer, so no further scan took
    // place.
    void End(bool scanFoundNothing) override {
        Events.push_back(scanFoundNothing ? "end nothing" : "end full");
    }

private:
    static std::string Hex(uint64_t value) {
        char text[24];
        std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
        return text;
    }
};

} // namespace

// What the sink hears, for the worked example and for variations that move
// the offsets, the byte order and the width of its pointers.
TEST_F(TextWalk, EventsPerStringStart) {
    using Events = std::vector<std::string>;
    struct Case {
        const char* name;
        // Receives the fixture's Ptr by reference, so that a case can replace the whole table. A
        // plain function pointer is enough because the lambdas capture nothing.
        void (*change)(TSearchData&, std::vector<uint8_t>& ptr);
        Events events;
    };
    const Case cases[] = {
        {"worked example: start 3 ends full after $206, start 10 finds nothing",
         [](TSearchData&, std::vector<uint8_t>&) {},
         {"begin 0 100", "hit 200 100", "end nothing", "begin 3 103", "hit 202 103", "hit 206 103",
          "end full", "begin 7 107", "hit 204 107", "end nothing", "begin 10 10A", "end nothing"}},
        {"Motorola: the value in the pointer's own byte order",
         [](TSearchData& d, std::vector<uint8_t>& ptr) {
             d.Motorola = true;
             // The reference is subtracted from the string's offset, so the starts 0, 3 and 7 look
             // for 0, 3 and 7. The table holds no 0, hence nothing for start 0.
             d.PtrReference = 0x100;
             ptr = {0x00, 0x03, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF};
         },
         {"begin 0 100", "end nothing", "begin 3 103", "hit 200 3", "end nothing", "begin 7 107",
          "hit 202 7", "end nothing", "begin 10 10A", "end nothing"}},
        {"3-byte Motorola pointers with a step of 4",
         [](TSearchData& d, std::vector<uint8_t>& ptr) {
             d.Motorola = true;
             d.PtrSize = 3;
             // A step of 4 leaves a gap byte, 0xEE, behind each 3-byte pointer. The hit at 0x204
             // moves on to position 8, the block's end, so start 0 ends full; the hit at 0x200
             // leaves 0x204 to scan and start 7 ends with nothing.
             d.PtrStep = 4;
             ptr = {0x00, 0x01, 0x07, 0xEE, 0x00, 0x01, 0x00, 0xEE};
         },
         {"begin 0 100", "hit 204 100", "end full", "begin 3 103", "end nothing", "begin 7 107",
          "hit 200 107", "end nothing", "begin 10 10A", "end nothing"}},
        {"string offsets past 2^32 encode their low 32 bits",
         [](TSearchData& d, std::vector<uint8_t>& ptr) {
             // Start 3 has the offset 0xFFFFFFFE + 3 = 0x100000001. Begin reports it whole, while
             // the 2-byte pointer to it holds just 1.
             d.TextBlockOffset = 0xFFFFFFFE;
             ptr = {0x01, 0x00, 0xFE, 0xFF, 0x05, 0x00, 0x08, 0x00};
         },
         {"begin 0 FFFFFFFE", "hit 202 FFFE", "end nothing", "begin 3 100000001", "hit 200 1",
          "end nothing", "begin 7 100000005", "hit 204 5", "end nothing", "begin 10 100000008",
          "hit 206 8", "end full"}},
        {"no pointer block: every start finds nothing",
         [](TSearchData& d, std::vector<uint8_t>&) { d.PtrBlockSize = 0; },
         {"begin 0 100", "end nothing", "begin 3 103", "end nothing", "begin 7 107", "end nothing",
          "begin 10 10A", "end nothing"}},
    };
    for (const Case& c : cases) {
        TSearchData data = WorkedExample();
        c.change(data, Ptr);
        // The case may have given Ptr new storage, which would leave the record with an old
        // address.
        data.PtrBlock = Ptr.data();
        // A size of 0 was set by the case on purpose and has to stay, although Ptr still holds the
        // table.
        if (data.PtrBlockSize > 0)
            data.PtrBlockSize = static_cast<int64_t>(Ptr.size());
        TRecorder recorder;
        WalkText(data, recorder);
        EXPECT_EQ(recorder.Events, c.events) << c.name;
    }
}

TEST_F(TextWalk, StopDuringBeginEndsTheWalkAfterThatStringStart) {
    TRecorder recorder;
    recorder.StopAtIndex = 3;
    WalkText(WorkedExample(), recorder);
    EXPECT_EQ(recorder.Events,
              (std::vector<std::string>{"begin 0 100", "hit 200 100", "end nothing", "begin 3 103",
                                        "hit 202 103", "hit 206 103", "end full"}));
}

// How a walk under a run control ends, and what it reported before: a stop
// request is seen after the string start in hand, a Begin's answer ends the
// walk after that start, and a pass over blocks that lost their bytes is not
// reported at all.
TEST_F(TextWalk, RunControlEndsTheWalk) {
    using Events = std::vector<std::string>;
    const Events all = {"begin 0 100", "hit 200 100", "end nothing",  "begin 3 103",
                        "hit 202 103", "hit 206 103", "end full",     "begin 7 107",
                        "hit 204 107", "end nothing", "begin 10 10A", "end nothing"};
    // Start 0 makes three events and start 3 four, so the cuts at 3 and 7 fall between whole
    // string starts.
    const Events throughStart0(all.begin(), all.begin() + 3);
    const Events throughStart3(all.begin(), all.begin() + 7);
    const struct {
        const char* name;
        bool stopBefore;
        int64_t stopInProgressAt; // -1: never
        int32_t sinkStopsAt;      // -1: never
        bool blocksIntact;
        Events events;
        std::vector<int64_t> progress;
        TRunEnd end;
    } cases[] = {
        {"nothing in the way", false, -1, -1, true, all, {0, 3, 7, 10}, TRunEnd::Finished},
        {"stop asked for before the walk",
         true,
         -1,
         -1,
         true,
         throughStart0,
         {0},
         TRunEnd::Stopped},
        {"stop asked for at the progress of start 3",
         false,
         3,
         -1,
         true,
         throughStart3,
         {0, 3},
         TRunEnd::Stopped},
        {"the sink answers at start 3",
         false,
         -1,
         3,
         true,
         throughStart3,
         {0, 3},
         TRunEnd::SinkEnded},
        {"the blocks lost their bytes during the pass",
         false,
         -1,
         -1,
         false,
         {},
         {},
         TRunEnd::FileShrunk},
    };
    for (const auto& c : cases) {
        TRunControl run;
        std::vector<int64_t> progress;
        // The total is the text block's size and the first number a string start's index, so a
        // full walk ends with 10 of 10.
        run.SetProgress([&](int64_t done, int64_t total) {
            EXPECT_EQ(total, 10) << c.name;
            progress.push_back(done);
            if (done == c.stopInProgressAt)
                run.RequestStop();
        });
        run.SetBlockCheck([&] { return c.blocksIntact; });
        if (c.stopBefore)
            run.RequestStop();
        TRecorder recorder;
        recorder.StopAtIndex = c.sinkStopsAt;
        WalkText(WorkedExample(), recorder, run);
        EXPECT_EQ(recorder.Events, c.events) << c.name;
        EXPECT_EQ(progress, c.progress) << c.name;
        EXPECT_EQ(run.End(), c.end) << c.name;
    }
}

// A sink beside the result lines hears what a walk of its own would tell it,
// while the lines stay those of SearchPointers; a stop ends both at once.
TEST_F(TextWalk, SinkBesideTheResultLinesHearsTheWholeWalk) {
    const struct {
        const char* name;
        int32_t stopAtIndex;
    } cases[] = {{"to the end", -1}, {"stopped at start 3", 3}};
    for (const auto& c : cases) {
        StopAtIndex = -1;
        StopRequested = false;
        TRecorder alone;
        // This walk stops by the sink's answer, the line search below by the progress routine.
        // Both end after start 3, which makes them fit to compare with the combined run.
        alone.StopAtIndex = c.stopAtIndex;
        WalkText(WorkedExample(), alone);
        Lines expectedLines;
        StopAtIndex = c.stopAtIndex;
        SearchPointers(expectedLines, WorkedExample(), "N", RecordProgress);

        // In the stopped case the search above leaves the flag raised. StopAtIndex keeps its
        // value, so the progress routine raises the flag again at start 3 of the combined run.
        StopRequested = false;
        Lines lines;
        // Its own StopAtIndex stays -1: in the stopped case its events have to end because the
        // line search stops, not by its own answer.
        TRecorder beside;
        TRunControl run;
        SearchPointersInRun(lines, WorkedExample(), "N", RecordProgress, run, &beside);
        EXPECT_EQ(beside.Events, alone.Events) << c.name;
        EXPECT_EQ(lines, expectedLines) << c.name;
    }
}
