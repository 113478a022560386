/*
 * Checks the scan for pointers held in machine code against hand-worked cases and against a
 * second, literal reading of the same definitions. The hand-worked table pins both readings to
 * fixed answers, so they cannot agree on a shared mistake there. The random tests then only ask
 * whether the two differ, an empty string meaning that they agree. Opcode text parsing and the
 * step from a search's data to a code search are tested separately, including the inputs they must
 * refuse. Random cases come from fixed seeds, so a failure repeats from the seed or round it
 * prints.
 */
#include "engine/CodeForms.h"

#include "tests/support/CodeFormsCase.h"
#include "tests/support/CodeFormsLiteral.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a format from opcode text, so cases read like the text a user would type. The text must
// parse even for HiLo, which is why those formats pass "00": an empty string would be refused and
// fail the test.
TCodeFormat Format(TCodeForm form, uint8_t size, const char* opcodes, int32_t window,
                   bool motorola = false) {
    TCodeFormat format;
    format.Form = form;
    format.PtrSize = size;
    format.Motorola = motorola;
    format.CodeWindow = window;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and would not
    // compile in a function that returns a format.
    EXPECT_TRUE(ParseOpcodes(opcodes, format.Opcodes)) << opcodes;
    return format;
}

// Lays out each word as four bytes in the chosen order: 0x12345678 becomes 78 56 34 12, or 12 34
// 56 78 with motorola set.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words, bool motorola = false) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words)
        for (int k = 0; k < 4; ++k)
            bytes.push_back(
                static_cast<uint8_t>(motorola ? word >> (24 - 8 * k) : word >> (8 * k)));
    return bytes;
}

// The MIPS register numbers of a0 and a1, as they stand in an instruction's register fields.
constexpr uint32_t kA0 = 4, kA1 = 5;

} // namespace

TEST(CodeForms, ParseOpcodes) {
    struct Case {
        const char* text;
        bool valid;
        // In ascending order and without duplicates, since the set is read back by counting from 0
        // to 255.
        std::vector<int> set;
    };
    const Case cases[] = {
        {"A9 A2 A0", true, {0xA0, 0xA2, 0xA9}},
        {" 21\t11 1 ", true, {0x01, 0x11, 0x21}},
        {"a9 a9", true, {0xA9}},
        {"GG", false, {}},
        {"", false, {}},
        {"   ", false, {}},
        {"123", false, {}},
        {"A9,A2", false, {}},
        {"0x21", false, {}},
    };
    for (const Case& c : cases) {
        TOpcodeSet set{};
        set[0x55] = true; // left alone when refused
        EXPECT_EQ(ParseOpcodes(c.text, set), c.valid) << c.text;
        std::vector<int> found;
        for (int b = 0; b < 256; ++b)
            if (set[b])
                found.push_back(b);
        // An accepted text must give exactly its own opcodes, so parsing has to clear the 0x55 set
        // beforehand instead of adding to it.
        EXPECT_EQ(found, c.valid ? c.set : std::vector<int>{0x55}) << c.text;
    }
}

// Each definition's edges, by hand: where a part may lie, what ends a
// pairing, which number the parts make. Checked against the literal reading
// and the scan.
TEST(CodeForms, DefinitionEdges) {
    using mips::Encode;
    using mips::kAddiu;
    using mips::kLui;
    using mips::kOri;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        // An offset in the file. Hits mix two origins: a hit's position counts from the block, its
        // high and bank parts from the file. In "opcode before the block" the block starts at 1,
        // so the low byte at file offset 1 is position 0 while the high byte stays 3.
        int64_t blockOffset;
        int64_t blockSize; // -1: to the end of the file
        TCodeFormat format;
        uint32_t value;
        // Each is position, value, place of the high part and place of the bank, with -1 for a
        // part the form does not have.
        std::vector<TCodePointer> hits;
    };
    const TCodeFormat pair2 = Format(TCodeForm::ImmediatePair, 2, "A9 A2 A0", 16);
    // The narrow window of 4 matters for the bank, which is measured from the high operand. In the
    // "farther high" case the bank's opcode is at 8: that is 5 from the high at 3, too far, but 3
    // from the high at 5.
    const TCodeFormat pair3 = Format(TCodeForm::ImmediatePair, 3, "A9 A2 A0", 4);
    // An operand must lie wholly inside the block, unlike a pair, where only the low part has to:
    // 21 00 40 in a block of 2 bytes gives no hit.
    const TCodeFormat gb = Format(TCodeForm::Operand, 2, "21 11 01", 16);
    // For HiLo the window counts instructions, not bytes: with a window of 1, an addiu two
    // instructions after its lui is out of reach.
    const TCodeFormat mips8 = Format(TCodeForm::HiLo, 4, "00", 8);
    // For pairs, the window is the farthest distance from the low operand to the next opcode: low
    // at 1 and opcode at 4 fit a window of 3 but not 2. For lui/addiu the low half is signed, so
    // 0x80010000 plus 0xFFF0, which is -16, makes 0x8000FFF0; ori takes it unsigned and makes
    // 0x8001FFF0.
    const Case cases[] = {
        {"lda/ldx", {0xA9, 0x34, 0xA2, 0x12}, 0, -1, pair2, 0x1234, {{1, 0x1234, 3, -1}}},
        {"a later opcode completes it",
         {0xA9, 0x34, 0xA2, 0x99, 0xA0, 0x12},
         0,
         -1,
         pair2,
         0x1234,
         {{1, 0x1234, 5, -1}}},
        {"the window's last byte",
         {0xA9, 0x34, 0xEA, 0xEA, 0xA0, 0x12},
         0,
         -1,
         Format(TCodeForm::ImmediatePair, 2, "A9 A0", 3),
         0x1234,
         {{1, 0x1234, 5, -1}}},
        {"past the window",
         {0xA9, 0x34, 0xEA, 0xEA, 0xA0, 0x12},
         0,
         -1,
         Format(TCodeForm::ImmediatePair, 2, "A9 A0", 2),
         0x1234,
         {}},
        {"high operand past the block",
         {0xA9, 0x34, 0xA2, 0x12},
         0,
         2,
         pair2,
         0x1234,
         {{1, 0x1234, 3, -1}}},
        {"opcode before the block", {0xA9, 0x34, 0xA2, 0x12}, 1, 1, pair2, 0x1234, {{0, 0x1234, 3, -1}}},
        {"no opcode before the low", {0xEA, 0x34, 0xA2, 0x12}, 0, -1, pair2, 0x1234, {}},
        {"the file's end cuts the high operand", {0xA9, 0x34, 0xA2}, 0, -1, pair2, 0x34A2, {}},
        {"bank after the high",
         {0xA9, 0x00, 0xA2, 0x80, 0xEA, 0xA0, 0x7E},
         0,
         -1,
         pair3,
         0x7E8000,
         {{1, 0x7E8000, 3, 6}}},
        {"bank in the window of a farther high only",
         {0xA9, 0x00, 0xA2, 0x80, 0xA2, 0x80, 0xEA, 0xEA, 0xA0, 0x7E},
         0,
         -1,
         pair3,
         0x7E8000,
         {{1, 0x7E8000, 5, 9}}},
        {"LD HL,nn", {0x00, 0x21, 0x00, 0x40}, 0, -1, gb, 0x4000, {{2, 0x4000, -1, -1}}},
        {"operand wholly in the block", {0x21, 0x00, 0x40}, 0, 2, gb, 0x4000, {}},
        {"operand big-endian",
         {0x21, 0x40, 0x00},
         0,
         -1,
         Format(TCodeForm::Operand, 2, "21", 0, true),
         0x4000,
         {{1, 0x4000, -1, -1}}},
        {"lui/addiu sign-extends",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kAddiu, kA0, kA0, 0xFFF0)}),
         0,
         -1,
         mips8,
         0x8000FFF0,
         {{0, 0x8000FFF0, 4, -1}}},
        {"lui/ori does not",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kOri, kA0, kA1, 0xFFF0)}),
         0,
         -1,
         mips8,
         0x8001FFF0,
         {{0, 0x8001FFF0, 4, -1}}},
        {"big-endian instructions",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kOri, kA0, kA1, 0x0010)}, true),
         0,
         -1,
         Format(TCodeForm::HiLo, 4, "00", 8, true),
         0x80010010,
         {{0, 0x80010010, 4, -1}}},
        {"addiu reading another register",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kAddiu, kA1, kA0, 0x10)}),
         0,
         -1,
         mips8,
         0x80010010,
         {}},
        {"another register's lui between",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kLui, 0, kA1, 0x1234),
                Encode(kAddiu, kA0, kA0, 0x10)}),
         0,
         -1,
         mips8,
         0x80010010,
         {{0, 0x80010010, 8, -1}}},
        {"the same register's lui ends the pairing",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kLui, 0, kA0, 0x1234),
                Encode(kAddiu, kA0, kA0, 0x10)}),
         0,
         -1,
         mips8,
         0x80010010,
         {}},
        {"an addiu that writes the register does not",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kAddiu, kA0, kA0, 0x10),
                Encode(kAddiu, kA0, kA1, 0x20)}),
         0,
         -1,
         mips8,
         0x80010020,
         {{0, 0x80010020, 8, -1}}},
        {"lo past the instruction window",
         Words({Encode(kLui, 0, kA0, 0x8001), 0, Encode(kAddiu, kA0, kA0, 0x10)}),
         0,
         -1,
         Format(TCodeForm::HiLo, 4, "00", 1),
         0x80010010,
         {}},
        {"lo past the block",
         Words({Encode(kLui, 0, kA0, 0x8001), Encode(kAddiu, kA0, kA0, 0x10)}),
         0,
         4,
         mips8,
         0x80010010,
         {{0, 0x80010010, 4, -1}}},
        {"lui at an offset not a multiple of 4",
         [] {
             // One byte in front moves the lui to offset 1, leaving the instructions themselves
             // intact.
             std::vector<uint8_t> bytes{0};
             const std::vector<uint8_t> code = Words(
                 {Encode(kLui, 0, kA0, 0x8001), Encode(kAddiu, kA0, kA0, 0x10)});
             bytes.insert(bytes.end(), code.begin(), code.end());
             return bytes;
         }(),
         0,
         -1,
         mips8,
         0x80010010,
         {}},
        {"an rs field is not an lui",
         Words({Encode(kLui, 1, kA0, 0x8001), Encode(kAddiu, kA0, kA0, 0x10)}),
         0,
         -1,
         mips8,
         0x80010010,
         {}},
    };
    for (const Case& c : cases) {
        const auto fileSize = static_cast<int64_t>(c.file.size());
        const TCodeArea area{c.file.data(), fileSize, c.blockOffset,
                             c.blockSize < 0 ? fileSize - c.blockOffset : c.blockSize};
        std::vector<TCodePointer> literal;
        // Asks at every position of the block, so a hit too many fails as surely as a missing one.
        for (int64_t position = 0; position < area.BlockSize; ++position) {
            TCodePointer parts;
            if (LiteralCodePointerAt(area, c.format, position, c.value, &parts))
                literal.push_back(parts);
        }
        EXPECT_EQ(literal, c.hits) << c.name << " (literal)";
        std::vector<TCodePointer> fast;
        // A run with 0 as its second number still covers the value itself. The vectors are
        // compared in order, so the scan must report hits by ascending position, each once.
        FindCodePointers(area, c.format, {c.value, 0}, fast);
        EXPECT_EQ(fast, c.hits) << c.name;
    }
}

// The scan beside the literal reading over random code, runs and targets.
TEST(CodeForms, AgreesWithLiteralReading) {
    for (uint64_t seed = 1; seed <= 4000; ++seed) {
        // Multiplying by an odd constant, modulo 2^64, keeps all seeds distinct while spreading
        // neighbouring ones far apart.
        TCaseBytes bytes(seed * 0x9E3779B97F4A7C15ull);
        const std::string difference = CodeFormsDifference(MakeCodeFormsCase(bytes));
        ASSERT_EQ(difference, "") << "seed " << seed;
    }
}

// Long runs of one opcode byte, the inside of which the scan passes over
// when it does not keep the run's number: broken by other bytes and planted
// pointers at random, the block beginning and ending anywhere, the run's
// own number kept or not, both widths.
TEST(CodeForms, RunsOfOneOpcodeAgreeWithLiteralReading) {
    // One generator serves all rounds, so a round depends on every draw before it: adding or
    // removing a draw changes all later cases.
    TCaseBytes bytes(0x0A9A9A9);
    for (int round = 0; round < 300; ++round) {
        TCodeFormsCase c;
        c.Format = Format(TCodeForm::ImmediatePair, static_cast<uint8_t>(bytes.Between(2, 3)),
                          "A9 A2", bytes.Between(1, 20));
        // In an unbroken run each A9 is opcode and operand at once: with the low byte at 1, the A9
        // at 2 is the next opcode and the one at 3 the high byte, giving 0xA9A9.
        c.File.assign(static_cast<size_t>(bytes.Between(300, 3000)), 0xA9);
        for (uint32_t k = bytes.Below(12); k > 0; --k) {
            // Leaves room for the longest break: the start is at most size - 5 and b at most 3, so
            // the last byte written is at size - 2.
            const size_t at = bytes.Below(static_cast<uint32_t>(c.File.size() - 4));
            // The limit is drawn again on each pass, which makes short breaks likelier than long
            // ones and lets some write nothing.
            for (size_t b = 0; b < bytes.Below(5); ++b)
                c.File[at + b] = bytes.Below(2) ? 0xA2 : bytes.Byte();
        }
        const auto size = static_cast<int32_t>(c.File.size());
        c.BlockOffset = bytes.Between(0, size / 4);
        // May be 0, so empty blocks are tried too.
        c.BlockSize = bytes.Between(0, size - static_cast<int32_t>(c.BlockOffset));
        // The number that the run's inside makes at the chosen width.
        const uint32_t run = c.Format.PtrSize == 2 ? 0xA9A9 : 0xA9A9A9;
        // The mixed numbers arise only where an A2 breaks the run: 0xA2A9 has A9 as its low byte
        // and A2 as its high byte.
        c.Targets = {run, 0xA2A9, 0xA9A2, 0xA2A9A9, 0xA2A2A9, static_cast<uint32_t>(bytes.Wide())};
        // The first choice starts at most 7 below the run's number and so covers it; the second,
        // from 0x1000 to about 0x8000, stays below 0xA9A9 and leaves it out.
        c.Run = bytes.Below(2) ? TValueRun{run - bytes.Below(8), 16} : TValueRun{0x1000, 0x7000};
        ASSERT_EQ(CodeFormsDifference(c), "") << "round " << round;
    }
}

// What a search's rows make of the scan, and what they cannot make one of.
TEST(CodeForms, CodeSearchOfSearchData) {
    std::vector<uint8_t> file(64, 0);
    // A real buffer of its own, so that the block is valid memory yet no part of the file.
    std::vector<uint8_t> elsewhere(8, 0);
    struct Case {
        const char* name;
        TPtrForm form;
        int32_t size;
        std::vector<uint8_t> opcodes;
        const uint8_t* fileBytes;
        int64_t fileSize;
        const uint8_t* block;
        int64_t blockSize;
        bool made;
        // This and the block offset are compared only when a search is made; refused rows fill
        // them with zero values.
        TCodeForm codeForm;
        int64_t blockOffset;
    };
    // The block may end exactly at the file's end, 60 + 4 = 64, but not beyond it, 60 + 8 = 68. An
    // empty opcode list is refused for operands and accepted for lui pairs.
    const Case cases[] = {
        {"immediate pairs",
         TPtrForm::ImmediatePair,
         2,
         {0xA9},
         file.data(),
         64,
         file.data() + 16,
         32,
         true,
         TCodeForm::ImmediatePair,
         16},
        {"operands to the file's end",
         TPtrForm::Operand,
         2,
         {0x21},
         file.data(),
         64,
         file.data() + 60,
         4,
         true,
         TCodeForm::Operand,
         60},
        {"lui pairs need no opcodes",
         TPtrForm::HiLo,
         4,
         {},
         file.data(),
         64,
         file.data(),
         64,
         true,
         TCodeForm::HiLo,
         0},
        {"a table is no code form",
         TPtrForm::Table,
         2,
         {0xA9},
         file.data(),
         64,
         file.data(),
         64,
         false,
         {},
         0},
        {"split tables neither",
         TPtrForm::Split,
         2,
         {0xA9},
         file.data(),
         64,
         file.data(),
         64,
         false,
         {},
         0},
        {"no opcodes", TPtrForm::Operand, 2, {}, file.data(), 64, file.data(), 64, false, {}, 0},
        {"no file", TPtrForm::ImmediatePair, 2, {0xA9}, nullptr, 0, file.data(), 64, false, {}, 0},
        {"block past the file",
         TPtrForm::Operand,
         2,
         {0x21},
         file.data(),
         64,
         file.data() + 60,
         8,
         false,
         {},
         0},
        {"block in another buffer",
         TPtrForm::Operand,
         2,
         {0x21},
         file.data(),
         64,
         elsewhere.data(),
         8,
         false,
         {},
         0},
        {"size 5", TPtrForm::Operand, 5, {0x21}, file.data(), 64, file.data(), 64, false, {}, 0},
    };
    for (const Case& c : cases) {
        TSearchData data;
        data.PtrForm = c.form;
        data.PtrSize = c.size;
        data.PtrOpcodes = c.opcodes;
        data.CodeWindow = 16;
        data.FileBytes = c.fileBytes;
        data.FileSize = c.fileSize;
        data.PtrBlock = c.block;
        data.PtrBlockSize = c.blockSize;
        const std::optional<TCodeSearch> search = CodeSearchOf(data);
        // Fatal, because the lines below read the search and a wrongly refused one would hold
        // nothing.
        ASSERT_EQ(search.has_value(), c.made) << c.name;
        if (!search)
            continue;
        EXPECT_EQ(search->Format.Form, c.codeForm) << c.name;
        // The data's own block offset is never set here, so the expected 16 and 60 must come from
        // the distance between the block and file pointers.
        EXPECT_EQ(search->Area.BlockOffset, c.blockOffset) << c.name;
        EXPECT_EQ(search->Area.BlockSize, c.blockSize) << c.name;
        EXPECT_EQ(search->Format.CodeWindow, 16) << c.name;
        // Goes through all 256 values, so an opcode nobody asked for fails as well as a lost one;
        // the lui row expects none set.
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(search->Format.Opcodes[b],
                      std::find(c.opcodes.begin(), c.opcodes.end(), b) != c.opcodes.end())
                << c.name << " opcode " << b;
    }
}
