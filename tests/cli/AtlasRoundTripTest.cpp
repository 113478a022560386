// Insertion scripts of vorlix-search read back by a reader that knows only
// the commands' documented meaning: every pointer it would write must be the
// bytes already in the file, and every text the bytes already at its string.

#include "sample/BankedCartridge.h"
#include "tests/cli/AtlasReader.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes upper-case digits after "$", the form also passed to vorlix-search in the --set
// arguments. The longest result, "$" with 16 digits and the terminator, takes 18 of the 24
// characters.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "$%llX", static_cast<unsigned long long>(value));
    return text;
}

// Leaves a space after the last byte too, so {0x82} becomes "82 "; expected strings compared with
// this result need that trailing space.
std::string HexBytes(const Bytes& bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    return text;
}

// The game's own encoding: letters from $A0, a space at $90, a two-byte
// entry for a name, a line break and an end token; nothing of it is ASCII.
const char* const GameTable = "\xEF\xBB\xBF"
                              "90= \r\n"
                              "F001=Cecil\r\n"
                              "*FE=<br>\r\n"
                              "/FF=<END>\r\n";

// Appends A0=A to B9=Z to the fixed entries. Encode repeats this table in code, so a change to one
// must be made in the other, or the planted bytes no longer match game.tbl.
std::string TableText() {
    std::string text = GameTable;
    for (int k = 0; k < 26; ++k) {
        char line[16];
        std::snprintf(line, sizeof line, "%02X=%c\r\n", 0xA0 + k, 'A' + k);
        text += line;
    }
    return text;
}

// Encodes script text by the table above, longest text first; line ends of
// the script are no bytes.
Bytes Encode(const std::string& text) {
    // No token here is the beginning of another, so the first match is also the longest. A new
    // entry that begins like an existing one must stand before it if it is longer.
    const std::vector<std::pair<std::string, Bytes>> tokens = {
        {"Cecil", {0xF0, 0x01}}, {"<br>", {0xFE}}, {"<END>", {0xFF}}, {" ", {0x90}}};
    Bytes bytes;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '\n') {
            ++at;
            continue;
        }
        // The length test comes before text[at + 4] is read, so a "<$" near the end of the text
        // falls through to the tokens. For "<$04>" the two digits at offset 2 give the byte 04 and
        // the scan moves on by 5.
        if (text.compare(at, 2, "<$") == 0 && at + 5 <= text.size() && text[at + 4] == '>') {
            bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at + 2, 2), nullptr, 16)));
            at += 5;
            continue;
        }
        bool matched = false;
        // Tokens are tried before single letters, otherwise the "C" of "Cecil" would become A2 and
        // the "e" after it would have no entry. "Cecil IS" gives F0 01 90 A8 B2.
        for (const auto& [token, code] : tokens) {
            if (text.compare(at, token.size(), token) == 0) {
                bytes.insert(bytes.end(), code.begin(), code.end());
                at += token.size();
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // Only capitals are left as single-byte entries, so any other character here is an error
        // rather than a guessed byte.
        if (text[at] < 'A' || text[at] > 'Z')
            throw std::runtime_error("no entry for \"" + text.substr(at) + "\"");
        bytes.push_back(static_cast<uint8_t>(0xA0 + (text[at] - 'A')));
        ++at;
    }
    return bytes;
}

// One combination of settings to plant and search for. The boundary excludes the header, while
// `reference` is subtracted modulo 2^32, so a negative reference is held as its two's complement.
struct TEncoding {
    const char* map; // as the AddressMap row names it
    const char* atlasMap;
    uint32_t boundary; // a bank boundary, from the start of the mapped image
    int size;
    bool motorola;
    uint32_t header;
    uint32_t reference;
};

std::string Describe(const TEncoding& e) {
    return std::string(e.map) + " " + std::to_string(e.size) + " bytes " +
           (e.motorola ? "Motorola" : "Intel") + " header " + Hex(e.header) + " reference " +
           Hex(e.reference);
}

// The strings of the text block, the third starting right at the boundary:
// pointed at as listed by `pointedBy`, the fourth not at all.
const std::vector<Bytes> Strings = {
    Encode("HELLO WORLD<END>"),
    Encode("Cecil IS HERE<END>"), // across the boundary
    Encode("LINE<br>TWO<END>"),   // at the boundary
    Encode("SECRET<END>"),        Encode("ABC<END>"),
};
// Pointer k of the table points at string pointedBy[k].
const std::vector<size_t> PointedBy = {0, 1, 2, 4, 1};

// The offsets are positions in the file and so include the header; StoredValue takes the header
// off again before mapping.
struct TFixture {
    std::string image;
    std::vector<uint64_t> stringOffsets;
    std::vector<uint64_t> pointerOffsets; // in the order a search lists them
    uint64_t textOffset = 0;
    uint64_t textSize = 0;
    uint64_t tableOffset = 0;
};

// The value an inserter stores for `fileOffset`, from the map's documented formula.
uint32_t StoredValue(const TEncoding& e, uint64_t fileOffset) {
    // The subtraction wraps in 32 bits. With header $10 and reference $FFFF6000, file offset $2010
    // becomes $2000, and taking the reference away adds $A000, giving $C000.
    return AtlasMapAddress(e.atlasMap, fileOffset - e.header) - e.reference;
}

// Keeps the low `size` bytes of the value and drops the rest, as the masking to BITS does: $12000
// in two bytes is 00 20.
Bytes ValueBytes(const TEncoding& e, uint32_t value) {
    Bytes bytes;
    for (int k = 0; k < e.size; ++k)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
    // The bytes were gathered least significant first, so reversing them gives the Motorola order.
    if (e.motorola)
        bytes = Bytes(bytes.rbegin(), bytes.rend());
    return bytes;
}

TFixture Build(const TEncoding& e) {
    TFixture f;
    // The filler EE is no code of the table, so it can't be taken for text or for the end token
    // FF. The $100 bytes after the boundary hold the last three strings, 9 + 7 + 4 = 20 bytes.
    f.image.assign(e.header + e.boundary + 0x100, '\xEE');
    // The first two strings take 12 + 11 = 23 bytes, so starting that far before the boundary puts
    // the first byte of the third string exactly on it. With boundary $8000 and no header the text
    // starts at $7FE9.
    f.textOffset = e.header + e.boundary - Strings[0].size() - Strings[1].size();
    uint64_t at = f.textOffset;
    for (const Bytes& s : Strings) {
        f.stringOffsets.push_back(at);
        f.image.replace(at, s.size(), std::string(s.begin(), s.end()));
        at += s.size();
    }
    f.textSize = at - f.textOffset;
    // Five pointers of at most 4 bytes end $14 bytes after this place, well below the text even
    // for the smallest boundary used, $2000.
    f.tableOffset = e.header + 0x100;
    // Groups pointer offsets by string, since the search lists them by string and not by place in
    // the table. Table entries 0 to 4 point at strings 0, 1, 2, 4, 1, so the expected order is
    // entries 0, 1, 4, 2, 3; for 2-byte pointers at $100 that is $100, $102, $108, $104, $106.
    std::map<size_t, std::vector<uint64_t>> pointersOf;
    for (size_t k = 0; k < PointedBy.size(); ++k) {
        const uint64_t offset = f.tableOffset + k * e.size;
        const Bytes value = ValueBytes(e, StoredValue(e, f.stringOffsets[PointedBy[k]]));
        f.image.replace(offset, value.size(), std::string(value.begin(), value.end()));
        pointersOf[PointedBy[k]].push_back(offset);
    }
    for (const auto& [string, offsets] : pointersOf)
        f.pointerOffsets.insert(f.pointerOffsets.end(), offsets.begin(), offsets.end());
    return f;
}

std::vector<std::string> SearchArgs(const TEncoding& e, const TFixture& f) {
    // The settings come from the same encoding and fixture that built the image, so the search
    // looks exactly where the pointers were planted. StopData is the end token's byte FF.
    return {"--set", "File=game.bin",
            "--set", "TextBlockOffset=" + Hex(f.textOffset),
            "--set", "TextBlockSize=" + Hex(f.textSize),
            "--set", "TextMultiply=1",
            "--set", "StopData=FF",
            "--set", "PtrBlockOffset=" + Hex(f.tableOffset),
            "--set", "PtrBlockSize=" + Hex(PointedBy.size() * e.size),
            "--set", "PtrSize=" + std::to_string(e.size),
            "--set", "PtrReference=" + Hex(e.reference),
            "--set", "PtrStep=0",
            "--set", std::string("Motorola=") + (e.motorola ? "True" : "False"),
            "--set", std::string("AddressMap=") + e.map,
            "--set", "FileHeader=" + Hex(e.header)};
}

std::vector<TEncoding> EveryEncoding() {
    // The Linear row alone has a reference, -$A000 as a 32-bit value. Its string at $8000 is
    // stored as $12000, so the 2-byte case also covers a value cut to its low 16 bits.
    const struct {
        const char* map;
        const char* atlasMap;
        uint32_t boundary;
        uint32_t reference;
    } maps[] = {
        {"Linear", "", 0x8000, 0xFFFF6000},
        {"LoROM", "LOROM00", 0x8000, 0},
        {"HiROM", "HIROM", 0x10000, 0},
        {"GameBoy", "GB", 0x4000, 0},
    };
    std::vector<TEncoding> encodings;
    // Four maps, three sizes, two byte orders and two headers make 48 encodings.
    for (const auto& m : maps)
        for (const int size : {2, 3, 4})
            for (const bool motorola : {false, true})
                for (const uint32_t header : {0u, 0x200u})
                    encodings.push_back(
                        {m.map, m.atlasMap, m.boundary, size, motorola, header, m.reference});
    return encodings;
}

// Runs the search and its script on `e` and checks the script write for write.
void CheckRoundTrip(const TEncoding& e, const Bytes& documented = {}) {
    // Names the encoding in any failure below. A failing ASSERT leaves only this function, so a
    // caller's loop still goes on to the next encoding.
    SCOPED_TRACE(Describe(e));
    const TTempDir dir;
    const TFixture f = Build(e);
    dir.Write("game.bin", f.image);
    dir.Write("game.tbl", TableText());
    const std::vector<std::string> search = SearchArgs(e, f);

    // The plain search is checked first, so that a missed pointer shows up as a search failure and
    // not as a fault of the script.
    const TRun plain = RunCli(search, dir.Path());
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    std::string expectedLines;
    for (const uint64_t offset : f.pointerOffsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%08llX\n", static_cast<unsigned long long>(offset));
        expectedLines += line;
    }
    // The whole output is compared, so an extra line or another order fails as well as a missing
    // pointer.
    ASSERT_EQ(plain.out, expectedLines) << "the search misses planted pointers";

    std::vector<std::string> args = search;
    args.insert(args.end(), {"--table", "game.tbl", "--format", "atlas"});
    const TRun run = RunCli(args, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Declared outside the try block because the checks below use it; a script the reader refuses
    // ends the check here and is printed with the error.
    TAtlasScript script;
    try {
        script = ReadAtlasScript(run.out);
    } catch (const EAtlasScriptError& error) {
        FAIL() << error.what() << "\n" << run.out;
    }
    EXPECT_EQ(script.TableFile, "game.tbl");
    EXPECT_EQ(script.Bits, 8 * e.size);

    std::vector<uint64_t> written;
    for (const TAtlasWrite& write : script.Writes) {
        written.push_back(write.Offset);
        // Must come before the copy below, whose iterators would otherwise run past the end of the
        // image.
        ASSERT_LE(write.Offset + write.Bytes.size(), f.image.size());
        const Bytes inFile(f.image.begin() + static_cast<std::ptrdiff_t>(write.Offset),
                           f.image.begin() +
                               static_cast<std::ptrdiff_t>(write.Offset + write.Bytes.size()));
        EXPECT_EQ(HexBytes(write.Bytes), HexBytes(inFile))
            << "pointer at " << Hex(write.Offset) << " to " << Hex(write.Position) << "\n"
            << run.out;
    }
    // Comparing the lists in script order also catches a pointer that is left out or written
    // twice.
    EXPECT_EQ(written, f.pointerOffsets) << run.out;

    // Four strings are pointed at; the text of each encodes to its bytes.
    ASSERT_EQ(script.Blocks.size(), 4u) << run.out;
    for (const TAtlasBlock& block : script.Blocks) {
        // Uses this file's own encoder rather than TAtlasTable. Empty lines at the end of a block
        // add no bytes, since line ends are skipped.
        const Bytes encoded = Encode(block.Text);
        ASSERT_LE(block.Position + encoded.size(), f.image.size());
        const Bytes inFile(f.image.begin() + static_cast<std::ptrdiff_t>(block.Position),
                           f.image.begin() +
                               static_cast<std::ptrdiff_t>(block.Position + encoded.size()));
        EXPECT_EQ(HexBytes(encoded), HexBytes(inFile)) << "text at " << Hex(block.Position);
    }

    if (!documented.empty()) {
        // Serves as the index of both pointer and string, because PointedBy[2] is 2. Reordering
        // PointedBy or Strings would break this.
        const size_t atBoundary = 2;
        const uint64_t pointer = f.tableOffset + atBoundary * e.size;
        // Compares the planted bytes with literal ones. This ties AtlasMapAddress and StoredValue
        // to fixed values, which the checks above can't do because they share that mapping.
        const std::string stored = f.image.substr(pointer, documented.size());
        EXPECT_EQ(HexBytes(Bytes(stored.begin(), stored.end())), HexBytes(documented));
    }
}

TEST(AtlasRoundTrip, EveryWidthByteOrderHeaderAndMap) {
    for (const TEncoding& e : EveryEncoding())
        CheckRoundTrip(e);
}

// The documented vectors, with the string at the boundary.
TEST(AtlasRoundTrip, DocumentedVectors) {
    // Linear, #HDR($10), reference -$A000, 16 bits: text at $2010 gets $C000.
    CheckRoundTrip({"Linear", "", 0x2000, 2, false, 0x10, 0xFFFF6000}, {0x00, 0xC0});
    // LOROM00 with #HDR($200): text at $40200 gets $088000.
    CheckRoundTrip({"LoROM", "LOROM00", 0x40000, 3, false, 0x200, 0}, {0x00, 0x80, 0x08});
}

// The script of a whole sample: a write for every entry of its 3-byte
// table, each the bytes that are there, and every string's text as the
// generator wrote it, with the end token.
void CheckSample(const std::string& config, const TBankedCartridge& cart, const std::string& table,
                 const std::string& end) {
    SCOPED_TRACE(config);
    // The configuration is named without a folder, so the run takes place in the folder of the
    // sample file.
    const std::filesystem::path folder = std::filesystem::path(VORLIX_SAMPLE_FILE).parent_path();
    const TRun run = RunCli({"-q", config, "--table", table, "--format", "atlas"}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TAtlasScript script = ReadAtlasScript(run.out);
    const std::vector<uint32_t>& targets = cart.Table3.Targets;
    // The equal counts let the loop index both lists by k.
    ASSERT_EQ(script.Writes.size(), targets.size());
    for (size_t k = 0; k < targets.size(); ++k) {
        const TAtlasWrite& write = script.Writes[k];
        // Write k must be table entry k, at 3 bytes an entry. Once this holds, the three bytes
        // copied below are that entry of the image.
        ASSERT_EQ(write.Offset, cart.Table3.Offset + 3 * k) << k;
        ASSERT_EQ(write.Position, targets[k]) << k;
        const Bytes inFile(cart.Image.begin() + static_cast<std::ptrdiff_t>(write.Offset),
                           cart.Image.begin() + static_cast<std::ptrdiff_t>(write.Offset + 3));
        ASSERT_EQ(HexBytes(write.Bytes), HexBytes(inFile)) << "pointer " << k;
    }
    ASSERT_EQ(script.Blocks.size(), cart.Texts.size());
    for (size_t k = 0; k < cart.Texts.size(); ++k) {
        // A block's text runs to the empty line before the next #JMP.
        const std::string expected =
            cart.Texts[k] + end + (k + 1 < cart.Texts.size() ? "\n\n" : "\n");
        ASSERT_EQ(script.Blocks[k].Text, expected) << "string " << k;
    }
}

TEST(AtlasRoundTrip, SnesSampleWithItsTable) {
    CheckSample("sample-lorom.cfg", MakeSnesLoRomCartridge(), "sample-lorom.tbl", "<END>");
}

TEST(AtlasRoundTrip, GameBoySampleWithAnAsciiTable) {
    // Has to outlive CheckSample, which reads the table written into this folder.
    const TTempDir dir;
    std::string ascii;
    // Stops before 7F, so the table has the 95 printable characters from the space to "~"; the end
    // token 00 is added separately.
    for (int c = 0x20; c < 0x7F; ++c) {
        char line[16];
        std::snprintf(line, sizeof line, "%02X=%c\n", c, c);
        ascii += line;
    }
    const std::string table = dir.Write("ascii.tbl", ascii + "/00=<END>\n");
    CheckSample("sample-gb.cfg", MakeGameBoyCartridge(), table, "<END>");
}

TEST(AtlasReader, AppliesTheDocumentedCommandMeaning) {
    // Hand-worked results, so the reader is checked without running the search. In LOROM00, $7FFF
    // maps to $00FFFF, written 00 FF FF when swapped. Offsetting -$8000000 turns $21E4C4 into
    // $0821E4C4, stored C4 E4 21 08. In GB, $14100 maps to $4100, while $3FFF stays as it is. In
    // HIROM, $12345 maps to $C12345.
    const struct {
        std::string script;
        uint64_t offset;
        Bytes bytes;
    } cases[] = {
        {"#VAR(Table, TABLE)\n#ADDTBL(\"a.tbl\", Table)\n#ACTIVETBL(Table)\n"
         "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $-A000, 16)\n#HDR($10)\n"
         "#JMP($2010)\n#WRITE(Ptr, $40)\nTEXT\n",
         0x40,
         {0x00, 0xC0}},
        {"#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 24)\n#HDR($200)\n"
         "#SMA(\"LOROM00\")\n#JMP($40200)\n#WRITE(Ptr, $10)\n",
         0x10,
         {0x00, 0x80, 0x08}},
        {"#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 24)\n#SMA(\"LOROM00\")\n"
         "#ENDIANSWAP(\"TRUE\")\n#JMP($7FFF)\n#WRITE(Ptr, $0)\n",
         0,
         {0x00, 0xFF, 0xFF}},
        {"#VAR(P, CUSTOMPOINTER)\n#CREATEPTR(P, \"LINEAR\", $-8000000, 32)\n"
         "#JMP($21E4C4)\n// a comment\n#WRITE(P, $21F450)\n",
         0x21F450,
         {0xC4, 0xE4, 0x21, 0x08}},
        {"#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 16)\n#SMA(\"GB\")\n"
         "#JMP($14100)\n#WRITE(Ptr, $3)\n",
         3,
         {0x00, 0x41}},
        {"#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 32)\n#SMA(\"GB\")\n"
         "#JMP($3FFF)\n#WRITE(Ptr, $3)\n",
         3,
         {0xFF, 0x3F, 0x00, 0x00}},
        {"#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 24)\n#SMA(\"HIROM\")\n"
         "#ENDIANSWAP(\"TRUE\")\n#JMP($12345)\n#WRITE(Ptr, $3)\n",
         3,
         {0xC1, 0x23, 0x45}},
    };
    for (const auto& c : cases) {
        const TAtlasScript script = ReadAtlasScript(c.script);
        // Also guards Writes[0] below, as a script without a write would leave the list empty.
        ASSERT_EQ(script.Writes.size(), 1u) << c.script;
        EXPECT_EQ(script.Writes[0].Offset, c.offset) << c.script;
        EXPECT_EQ(HexBytes(script.Writes[0].Bytes), HexBytes(c.bytes)) << c.script;
    }
}

TEST(AtlasReader, EncodesTextByTheLongestEntryText) {
    const std::string table = "\xEF\xBB\xBF"
                              "01=t\r\n02=h\r\n03=th\r\n04=\r\n*FE=<br>\r\n*FD\r\n"
                              "/FF=<END>\r\n/<E>\r\n[05=skipped]\r\n06=<\r\n";
    // "tht" takes "th" (03) before "t" (01). In "<$4G>" the digits are no byte, so the entry "<"
    // matches and the error names what is left, "$4G>". "<E>" is an end token without bytes and
    // adds nothing. "[05" fails because its table line is a skipped form.
    const struct {
        std::string text;
        std::string bytes; // hex, or the error
    } cases[] = {
        {"tht", "03 01 "},
        {"t<br>\nh<END>", "01 FE 02 FF "},
        {"<$04><$fd>h", "04 FD 02 "},
        {"<$4G>", "no entry spells \"$4G>\""},
        {"<E>t", "01 "},
        {"[05", "no entry spells \"[05\""},
    };
    const TAtlasTable reader(table);
    for (const auto& c : cases) {
        // Holds either the bytes or the error text, so a single comparison covers both kinds of
        // case.
        std::string bytes;
        try {
            bytes = HexBytes(reader.Encode(c.text));
        } catch (const EAtlasScriptError& e) {
            bytes = e.what();
        }
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    // Two codes spell "a", so encoding it is refused. In the next check "aa" has a longer entry of
    // its own, 82, which takes the whole text before the ambiguous "a" is ever needed.
    EXPECT_THROW(TAtlasTable("80=a\n81=a\n").Encode("a"), EAtlasScriptError);
    EXPECT_EQ(HexBytes(TAtlasTable("80=a\n81=a\n82=aa\n").Encode("aa")), "82 ");
}

TEST(AtlasReader, RefusesWhatNoInserterWouldTake) {
    const std::string pointer = "#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 16)\n";
    // The messages also fix which check comes first. A lone #WRITE lacks both a pointer and a
    // #JMP, and the pointer is reported; a lone TEXT lacks both a #JMP and a table, and the #JMP
    // is reported.
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        {"#WRITE(Ptr, $0)\n", "line 1: Ptr is no created pointer"},
        {pointer + "#WRITE(Ptr, $0)\n", "line 3: #WRITE before any #JMP"},
        {pointer + "#JMP($10)\nTEXT\n", "line 4: text without an active table"},
        {"TEXT\n", "line 1: text before any #JMP"},
        {"#ADDTBL(\"a.tbl\", T)\n", "line 1: T is no TABLE variable"},
        {pointer + "#SMA(\"EXLOROM\")\n", "line 3: unknown address map EXLOROM"},
        {"#VAR(Ptr, CUSTOMPOINTER)\n#CREATEPTR(Ptr, \"LINEAR\", $0, 12)\n",
         "line 2: a pointer of 12 bits"},
        {"#JUMP($10)\n", "line 1: unknown command #JUMP($10)"},
        {pointer + "#HDR($1G)\n", "line 3: $1G is not a number"},
    };
    for (const auto& c : cases) {
        // Stays empty if nothing is thrown, so a script that is wrongly accepted fails the
        // comparison below.
        std::string message;
        try {
            ReadAtlasScript(c.script);
        } catch (const EAtlasScriptError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.script;
    }
}

} // namespace
