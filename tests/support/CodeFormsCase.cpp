/*
 * Builds random blocks of code and compares the engine's search for pointers in code with a
 * literal one. MakeCodeFormsCase draws a format, fills a file with bytes or instruction words that
 * suit it, and picks a block, some target numbers and a run of numbers to look for.
 * CodeFormsDifference then searches for the run on both scan paths, and for the targets both
 * position by position and as single-number runs. It returns an empty string on agreement, or else
 * the first difference with the case written out.
 */
#include "tests/support/CodeFormsCase.h"

#include "tests/support/CodeFormsLiteral.h"

#include <algorithm>
#include <sstream>

namespace {

// Writes the word in the given byte order and drops the bytes past the file's end, so a file whose
// size is no multiple of 4 ends in a cut word. For example 0x3C041234 becomes 3C 04 12 34 for
// Motorola and 34 12 04 3C otherwise.
void PutWord(std::vector<uint8_t>& file, size_t at, uint32_t word, bool motorola) {
    for (size_t k = 0; k < 4 && at + k < file.size(); ++k)
        file[at + k] = static_cast<uint8_t>(motorola ? word >> (24 - 8 * k) : word >> (8 * k));
}

// Needs at least one opcode, as it picks from the list by index.
void FillBytes(TCaseBytes& bytes, TCodeFormsCase& c, const std::vector<uint8_t>& opcodes) {
    // Few operand values, so that parts repeat and numbers collide.
    uint8_t operands[4];
    for (uint8_t& operand : operands)
        operand = bytes.Byte();
    const uint32_t opcodeShare = bytes.Below(5); // of 4: 4 and above, nothing but opcodes
    for (uint8_t& byte : c.File) {
        // With a share of 2, picks 0 and 1 give an opcode, 2 one of the four repeated operands and
        // 3 a free byte. A share of 0 plants no opcode on purpose.
        const uint32_t pick = bytes.Below(4);
        if (pick < opcodeShare)
            byte = opcodes[bytes.Below(static_cast<uint32_t>(opcodes.size()))];
        else if (pick == 3)
            byte = bytes.Byte();
        else
            byte = operands[bytes.Below(4)];
    }
}

// Fills the file with words of which many can pair up: registers come from 0 to 2, so an lui and a
// later low half often name the same one.
void FillWords(TCaseBytes& bytes, TCodeFormsCase& c) {
    const bool motorola = c.Format.Motorola;
    // Cases 3 and up make a real lui, so a share of 0 gives one outcome in four and a share of 3
    // gives four in seven.
    const uint32_t luiShare = bytes.Below(4);
    for (size_t at = 0; at < c.File.size(); at += 4) {
        const uint32_t reg = bytes.Below(3);
        // Values from 0x8000 have the sign bit set, where the two low halves part: after an lui of
        // 1, addiu with 0x8000 gives 0x10000 - 0x8000 = 0x8000, while ori gives 0x18000.
        const uint32_t immediate = bytes.Below(3) == 0 ? 0x8000 + bytes.Below(4) : bytes.Below(6);
        uint32_t word;
        switch (bytes.Below(4 + luiShare)) {
        case 0:
            word = bytes.Below(2) ? mips::Encode(mips::kAddiu, reg, bytes.Below(3), immediate)
                                  : mips::Encode(mips::kOri, reg, bytes.Below(3), immediate);
            break;
        case 1:
            word = static_cast<uint32_t>(bytes.Wide());
            break;
        case 2:
            // An lui's opcode with a register in rs: not an lui.
            word = mips::Encode(mips::kLui, 1 + bytes.Below(2), reg, immediate);
            break;
        default:
            word = mips::Encode(mips::kLui, 0, reg, immediate);
        }
        PutWord(c.File, at, word, motorola);
    }
}

} // namespace

// The draws depend on their order: adding or moving one changes what the later parts of a case get
// from the same bytes.
TCodeFormsCase MakeCodeFormsCase(TCaseBytes& bytes) {
    TCodeFormsCase c;
    c.Format.Form = static_cast<TCodeForm>(bytes.Below(3));
    c.Format.Motorola = bytes.Below(2) == 1;
    c.Format.CodeWindow = bytes.Below(4) == 0 ? 0 : bytes.Between(1, 20);
    switch (c.Format.Form) {
    case TCodeForm::ImmediatePair:
        c.Format.PtrSize = static_cast<uint8_t>(bytes.Between(1, 3));
        break;
    case TCodeForm::Operand:
        c.Format.PtrSize = static_cast<uint8_t>(bytes.Between(1, 4));
        break;
    case TCodeForm::HiLo:
        c.Format.PtrSize = 4;
        // Replaces the window drawn above, which the other two forms keep.
        c.Format.CodeWindow = bytes.Between(0, 10);
        break;
    }
    std::vector<uint8_t> opcodes(bytes.Between(1, 3));
    for (uint8_t& opcode : opcodes) {
        opcode = bytes.Byte();
        // The vector feeds the filling and this set feeds the search. Two equal draws simply leave
        // fewer distinct opcodes.
        c.Format.Opcodes[opcode] = true;
    }
    // Now and then more than a stretch of the opcode masks (4 KiB), so that
    // a stretch's end falls inside the block.
    const uint32_t sizes = bytes.Below(8);
    // One size in eight is 0 to 3 bytes, too short for a whole instruction word or for many of the
    // pointers.
    c.File.resize(sizes == 0 ? bytes.Below(4)
                  : sizes == 1
                      ? (bytes.Below(8) == 0 ? bytes.Between(4000, 9000) : bytes.Between(120, 600))
                      : bytes.Between(4, 160));
    if (c.Format.Form == TCodeForm::HiLo)
        FillWords(bytes, c);
    else
        FillBytes(bytes, c, opcodes);
    const auto size = static_cast<int64_t>(c.File.size());
    // The block may start inside an instruction, or at the file's end, where it is empty. The size
    // below is bounded by what is left, so the block stays within the file.
    c.BlockOffset = bytes.Below(3) == 0 ? 0 : bytes.Between(0, static_cast<int32_t>(size));
    c.BlockSize = bytes.Below(3) == 0
                      ? size - c.BlockOffset
                      : bytes.Between(0, static_cast<int32_t>(size - c.BlockOffset));
    // Targets: the numbers found anywhere, and a few others.
    const TCodeArea whole{c.File.empty() ? nullptr : c.File.data(), size, 0, size};
    // Searches the whole file, not just the block, so a target may well have no pointer inside the
    // block and absence gets tested too.
    std::vector<TCodePointer> all = LiteralFindCodePointers(whole, c.Format, {});
    for (size_t k = 0; k < 6; ++k)
        c.Targets.push_back(!all.empty() && bytes.Below(4) != 0
                                ? all[bytes.Below(static_cast<uint32_t>(all.size()))].Value
                                : static_cast<uint32_t>(bytes.Wide()));
    // The base lies up to 299 below a target and wraps below 0, so a target of 5 less 10 gives
    // 0xFFFFFFFB. A base 200 below with a limit of 100 leaves the target outside the run. The
    // targets must be drawn before this.
    if (bytes.Below(3) != 0)
        c.Run = {c.Targets[0] - bytes.Below(300), bytes.Below(2) ? bytes.Below(600) : 0};
    // Low bytes: every one, those of aligned string starts (a multiple of
    // 2, 4 or 8 plus a remainder), or a few, the first target's among them.
    switch (bytes.Below(4)) {
    case 0:
        break;
    case 1: {
        const uint32_t multiple = 2u << bytes.Below(3);
        // 256 is a multiple of 2, 4 and 8, so a number and its low byte leave the same remainder.
        // For 0x1236 and a multiple of 4 that is 2, and the set 2, 6, 10 and so on includes 0x36.
        // A remainder of 0 would leave this target out.
        const uint32_t remainder = bytes.Below(2) ? c.Targets[0] % multiple : 0;
        c.Run.LowBytes = {};
        for (uint32_t b = remainder; b < 256; b += multiple)
            c.Run.LowBytes[b >> 6] |= uint64_t{1} << (b & 63);
        break;
    }
    default: {
        c.Run.LowBytes = {};
        const uint8_t low = static_cast<uint8_t>(c.Targets[0]);
        // The set has one bit per byte value in four 64-bit words: 0x46, or 70, is bit 6 of word
        // 1.
        c.Run.LowBytes[low >> 6] |= uint64_t{1} << (low & 63);
        for (uint32_t k = bytes.Below(4); k > 0; --k) {
            const uint8_t other = bytes.Byte();
            c.Run.LowBytes[other >> 6] |= uint64_t{1} << (other & 63);
        }
    }
    }
    return c;
}

std::string TCodeFormsCase::Describe() const {
    std::ostringstream text;
    text << "Form " << int(Format.Form) << " PtrSize " << int(Format.PtrSize) << " Motorola "
         << Format.Motorola << " CodeWindow " << Format.CodeWindow << " Opcodes";
    // The casts to int here and above make byte values print as numbers rather than characters.
    // Hexadecimal output stays on until switched back, hence the std::dec after each value.
    for (int b = 0; b < 256; ++b)
        if (Format.Opcodes[b])
            text << ' ' << std::hex << b << std::dec;
    text << " BlockOffset " << BlockOffset << " BlockSize " << BlockSize << " Run " << Run.Base
         << '+' << Run.Limit << " LowBytes " << std::hex << Run.LowBytes[3] << ' '
         << Run.LowBytes[2] << ' ' << Run.LowBytes[1] << ' ' << Run.LowBytes[0] << std::dec
         << "\n File [";
    for (size_t k = 0; k < File.size(); ++k)
        text << (k ? " " : "") << std::hex << int(File[k]) << std::dec;
    text << ']';
    return text.str();
}

namespace {

std::string Show(const TCodePointer& p) {
    std::ostringstream text;
    text << "{" << p.Position << " " << std::hex << p.Value << std::dec << " " << p.High << " "
         << p.Bank << "}";
    return text.str();
}

// Sorted by position, then number: within a position the order is free.
std::string Compare(std::vector<TCodePointer> expected, std::vector<TCodePointer> actual) {
    const auto order = [](const TCodePointer& a, const TCodePointer& b) {
        return a.Position != b.Position ? a.Position < b.Position : a.Value < b.Value;
    };
    // The order of positions is part of what is checked, so this has to come before the sort,
    // which would hide a wrong order. Equal positions may follow each other.
    for (size_t k = 1; k < actual.size(); ++k)
        if (actual[k].Position < actual[k - 1].Position)
            return "position out of order at " + Show(actual[k]);
    std::sort(expected.begin(), expected.end(), order);
    std::sort(actual.begin(), actual.end(), order);
    // Runs to the longer list's end, so a missing or extra tail is seen. A gap in the middle shows
    // as a mismatch: with 4, 8, 12 expected and 4, 12 found, the report is that 8 was expected and
    // 12 found.
    for (size_t k = 0; k < std::max(expected.size(), actual.size()); ++k) {
        if (k >= expected.size())
            return "extra " + Show(actual[k]);
        if (k >= actual.size())
            return "missing " + Show(expected[k]);
        if (!(expected[k] == actual[k]))
            return "expected " + Show(expected[k]) + " found " + Show(actual[k]);
    }
    return {};
}

} // namespace

std::string CodeFormsDifference(const TCodeFormsCase& codeCase) {
    const TCodeArea area = codeCase.Area();
    const std::vector<TCodePointer> literal =
        LiteralFindCodePointers(area, codeCase.Format, codeCase.Run);
    std::vector<TCodePointer> fast;
    for (const TScanPath path : {TScanPath::Best, TScanPath::Portable}) {
        fast.clear();
        FindCodePointers(area, codeCase.Format, codeCase.Run, fast, path);
        const std::string difference = Compare(literal, fast);
        if (!difference.empty())
            return std::string(path == TScanPath::Best ? "run: " : "run, portable path: ") +
                   difference + "\n" + codeCase.Describe();
    }
    std::string difference;
    // These checks leave the case's run aside and ask for one number at a time.
    for (const uint32_t target : codeCase.Targets) {
        std::vector<TCodePointer> expected;
        for (int64_t position = 0; position < codeCase.BlockSize; ++position) {
            TCodePointer parts;
            const bool there =
                LiteralCodePointerAt(area, codeCase.Format, position, target, &parts);
            if (there)
                expected.push_back(parts);
            // The parts that a report names, asked of one position.
            const std::optional<TCodePointer> one =
                CodePointerAt(area, codeCase.Format, position, target);
            // The first test settles whether both sides agree that a pointer is there, so the
            // second reads the optional just when it holds a value.
            if (one.has_value() != there || (there && !(*one == parts))) {
                std::ostringstream text;
                text << "target " << std::hex << target << std::dec << " at " << position
                     << ": CodePointerAt gives " << (one ? Show(*one) : "none") << ", expected "
                     << (there ? Show(parts) : "none") << "\n"
                     << codeCase.Describe();
                return text.str();
            }
        }
        fast.clear();
        // A limit of 0 narrows the run to the target itself, so the result must match the list
        // gathered position by position.
        FindCodePointers(area, codeCase.Format, {target, 0}, fast);
        difference = Compare(expected, fast);
        if (!difference.empty()) {
            std::ostringstream text;
            text << "target " << std::hex << target << ": " << difference << "\n"
                 << codeCase.Describe();
            return text.str();
        }
    }
    return {};
}
