// Random strings over random tables, written as an insertion script and as
// a dump, then encoded again by the test reader as an inserter would: the
// bytes must be those of the strings. The tables mix entries whose letters
// spell other entries, texts with "<", "$", hex digits, "#" and "/", texts
// that several entries share, entries without text and end tokens.

#include "core/ScriptExport.h"
#include "tests/cli/AtlasReader.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

using Bytes = std::vector<uint8_t>;

// The whole test draws from one engine per seed, so a failing case comes back with its seed only
// while the draws keep their number and order.
class TRandom {
public:
    explicit TRandom(uint32_t seed) : engine_(seed) {}
    // The engine's numbers are fixed by the standard; its distributions are not.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
    // Below(100) gives 0 to 99, so a percent of 40 is true for 0 to 39.
    bool Chance(uint32_t percent) { return Below(100) < percent; }

private:
    std::mt19937 engine_;
};

std::string Hex(const Bytes& bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

// RandomCase puts this byte nowhere but at the end: entries use 0x80 to 0x87, and the loose bytes
// are listed in `unmatched`. A stop byte inside a string would end it early and break the count of
// strings.
constexpr uint8_t kStop = 0xFF;

struct TCase {
    // Both the exporter's parser and the test reader are given this same text.
    std::string tableFile;
    std::vector<Bytes> entryBytes; // of the normal entries and line breaks
    std::vector<Bytes> strings;    // each ending with kStop
};

std::string RandomText(TRandom& random) {
    // Letters that spell one another, the inserter's escape, its commands
    // and comments, an end token's text.
    static const std::string kLetters = "atha<$41>#/ /#<END>";
    std::string text;
    // The length is 0 to 3. Length 0 makes the entries without text, and such short texts from few
    // letters often repeat, which gives entries that share a text.
    const uint32_t size = random.Below(4);
    for (uint32_t k = 0; k < size; ++k)
        text += kLetters[random.Below(static_cast<uint32_t>(kLetters.size()))];
    return text;
}

TCase RandomCase(TRandom& random) {
    TCase c;
    std::set<Bytes> used;
    const uint32_t entries = 4 + random.Below(12);
    for (uint32_t k = 0; k < entries; ++k) {
        // Few values are used so that entries overlap: 80 and 8081 can both be in the table, and
        // 81 can be an entry of its own, so a run of bytes may be split in several ways.
        Bytes bytes{static_cast<uint8_t>(0x80 + random.Below(8))};
        if (random.Chance(40))
            bytes.push_back(static_cast<uint8_t>(0x80 + random.Below(4)));
        // A repeated byte sequence is dropped, so a table can have fewer entries than were drawn,
        // but no key twice.
        if (!used.insert(bytes).second)
            continue;
        const std::string text = random.Chance(5) ? "<END>" : RandomText(random);
        const bool lineBreak = random.Chance(15);
        // Makes "80=at", "*80=at" for a line break, or "*80" for a line break without text. A
        // normal entry without text keeps its "=", as in "80=".
        c.tableFile += (lineBreak ? "*" : "") + Hex(bytes) +
                       (text.empty() && lineBreak ? "" : "=") + text + "\r\n";
        c.entryBytes.push_back(bytes);
    }
    if (c.entryBytes.empty()) {
        c.tableFile += "80=a\r\n";
        c.entryBytes.push_back({0x80});
    }
    // The stop byte is an end token with text, one without text, or absent from the table, so that
    // the exporter must also write an FF that no entry covers.
    switch (random.Below(3)) {
    case 0:
        c.tableFile += "/FF=<END>\r\n";
        break;
    case 1:
        c.tableFile += "/FF\r\n";
        break;
    default:
        break;
    }
    // This end token has a text but no bytes, and can stand beside an /FF token or another entry
    // with the same text.
    if (random.Chance(30))
        c.tableFile += "/<END>\r\n";

    // No entry contains any of these bytes, so they must come through the scripts without a table
    // text. 0x23, 0x3C and 0x41 are "#", "<" and "A" in ASCII.
    const Bytes unmatched{0x00, 0x23, 0x3C, 0x41, 0x90};
    const uint32_t strings = 1 + random.Below(4);
    for (uint32_t s = 0; s < strings; ++s) {
        Bytes string;
        // With 0 pieces the string is the stop byte alone.
        const uint32_t pieces = random.Below(12);
        for (uint32_t p = 0; p < pieces; ++p) {
            // The two branches make a temporary, which the const reference keeps alive to the end
            // of this pass.
            const Bytes& piece =
                random.Chance(85)
                    ? c.entryBytes[random.Below(static_cast<uint32_t>(c.entryBytes.size()))]
                    : Bytes{unmatched[random.Below(static_cast<uint32_t>(unmatched.size()))]};
            string.insert(string.end(), piece.begin(), piece.end());
        }
        string.push_back(kStop);
        c.strings.push_back(string);
    }
    return c;
}

struct TWritten {
    std::string atlas;
    std::string dump;
};

TWritten WriteScripts(const TCase& c) {
    Bytes block;
    std::vector<int32_t> starts;
    for (const Bytes& string : c.strings) {
        // The size before appending is the start of the string: after a first string of 3 bytes
        // the second starts at 3.
        starts.push_back(static_cast<int32_t>(block.size()));
        block.insert(block.end(), string.begin(), string.end());
    }
    TSearchData data;
    data.TextBlockOffset = 0x1000;
    // The pointer is taken only now that the block is complete, since a later insert could move
    // its bytes.
    data.TextBlock = block.data();
    data.TextBlockSize = static_cast<int32_t>(block.size());
    data.TextMultiply = 1;
    data.StopData = {kStop};
    data.PtrSize = 2;
    const TTextTable decoding = ParseTable(c.tableFile, "t.tbl");
    const TScriptTable table(decoding);
    TWritten written{AtlasHeader(data, {}, "t.tbl"), {}};
    for (size_t k = 0; k < starts.size(); ++k) {
        // The second value is the start counted from TextBlockOffset, and 2 * k steps by PtrSize,
        // so each string has one hit of its own.
        const TStringHits hits{starts[k], 0x1000 + static_cast<uint64_t>(starts[k]), {{2 * k, 0}}};
        written.atlas += AtlasString(hits, table, data);
        written.dump +=
            DumpString(hits, static_cast<int64_t>(k), static_cast<int64_t>(k), table, data);
    }
    return written;
}

class ScriptTextRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ScriptTextRoundTrip, ReadsBackAsItsBytes) {
    TRandom random(GetParam());
    // The rounds share one generator, so round 5 can be repeated only by running the rounds before
    // it.
    for (int round = 0; round < 40; ++round) {
        const TCase c = RandomCase(random);
        const TWritten written = WriteScripts(c);
        const TAtlasTable table(c.tableFile);
        std::vector<std::string> atlasTexts;
        for (const TAtlasBlock& block : ReadAtlasScript(written.atlas).Blocks)
            atlasTexts.push_back(block.Text);
        const struct {
            const char* format;
            std::vector<std::string> texts;
            const std::string& out;
        } formats[] = {{"atlas", atlasTexts, written.atlas},
                       {"dump", ReadDumpTexts(written.dump), written.dump}};
        for (const auto& f : formats) {
            const std::string where = std::string(f.format) + ", round " + std::to_string(round) +
                                      ", table:\n" + c.tableFile + "script:\n" + f.out;
            // This must stop the test on a mismatch, because the loop below indexes f.texts by the
            // strings of the case.
            ASSERT_EQ(f.texts.size(), c.strings.size()) << where;
            for (size_t k = 0; k < c.strings.size(); ++k) {
                std::string encoded;
                // A text the reader rejects is reported with its table and script, which an
                // escaping exception would not show.
                try {
                    encoded = Hex(table.Encode(f.texts[k]));
                } catch (const EAtlasScriptError& error) {
                    FAIL() << "string " << k << ": " << error.what() << "\n" << where;
                }
                ASSERT_EQ(encoded, Hex(c.strings[k])) << "string " << k << "\n" << where;
            }
        }
    }
}

// The end of the range is excluded: seeds 1 to 32, with 40 rounds each.
INSTANTIATE_TEST_SUITE_P(Seeds, ScriptTextRoundTrip, ::testing::Range(1u, 33u));

} // namespace
