/*
 * Checks the path from a few known words to a usable text table. FindRelativeWords gives candidate
 * encodings and places, FindTextBlock turns one place into the block's offset, size, terminator
 * and string alignment, and DraftTableText writes an encoding and its terminator as table text.
 * The sample test runs this whole chain and decodes the cartridge's strings with the parsed draft.
 * The other two tests use small hand-made data, one for 8-bit blocks and one for the exact wording
 * of a table and a context.
 */
#include "core/TextDraft.h"

#include "core/TableFile.h"
#include "engine/RelativeSearch.h"
#include "sample/TextCartridge.h"

#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

namespace {

// The sample's text as a table of its letters and space reads it: the
// punctuation, which no word fixed, as its bytes.
std::string AsDrafted(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ') {
            shown += c;
        } else {
            const uint16_t unit = TextCartridgeUnit(c);
            // High byte first, the order the sample test expects of its encoding: a unit 0x0155
            // becomes the bytes 01 55.
            const uint8_t bytes[] = {static_cast<uint8_t>(unit >> 8), static_cast<uint8_t>(unit)};
            shown += RawBytesText(bytes);
        }
    }
    return shown;
}

// The cartridge is built once before the suite's first test and freed after its last, so tests
// share it and must not change it.
class TextDraftSampleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { cart_ = new TTextCartridge(MakeTextCartridge()); }
    static void TearDownTestSuite() { delete cart_; }
    static TTextCartridge* cart_;
};
TTextCartridge* TextDraftSampleTest::cart_ = nullptr;

// From two words of one of its strings: the sample's encoding, a table that
// reads every string and the text block's own rows, wherever the words were.
TEST_F(TextDraftSampleTest, WordsGiveTheTableAndTheRows) {
    for (const size_t s : {size_t{0}, size_t{57}, size_t{399}}) {
        const std::string& text = cart_->Texts[s];
        // The second search starts one past the first space: "Go to the castle" has spaces at 2
        // and 5, which gives "Go to". In a text of two words the outer find returns npos and
        // substr takes it whole. The phrase needs its space, because Fixed.at(" ") below throws
        // without an entry.
        const std::string phrase = text.substr(0, text.find(' ', text.find(' ') + 1));
        const TRelativeReport report = FindRelativeWords(cart_->Image, {phrase});
        ASSERT_FALSE(report.Encodings.empty()) << phrase;
        const TRelativeEncoding& best = report.Encodings.front();
        EXPECT_EQ(best.Width, 2) << phrase;
        EXPECT_TRUE(best.Motorola) << phrase;
        EXPECT_EQ(best.UpperA, 0x0121) << phrase;
        EXPECT_EQ(best.LowerA, 0x0141) << phrase;
        EXPECT_EQ(best.Fixed.at(" "), 0x0100u) << phrase;

        const TRelativePlace* own = nullptr;
        // With several places at this offset the last one is kept. Its Agreed indexes
        // report.Encodings and need not be 0, the entry checked above.
        for (const TRelativePlace& p : report.Places)
            if (p.Offset == cart_->StringStarts[s])
                own = &p;
        ASSERT_NE(own, nullptr) << phrase;
        const std::optional<TTextBlockRows> rows =
            FindTextBlock(cart_->Image, own->Offset, report.Encodings[own->Agreed]);
        ASSERT_TRUE(rows) << phrase;
        const TTextBlockRows truth{cart_->TextBlockOffset, cart_->TextBlockSize, cart_->Stop,
                                   static_cast<int>(cart_->TextMultiply)};
        EXPECT_EQ(*rows, truth) << phrase;

        const TTextTable table = ParseTable(DraftTableText(best, rows->Stop), "drafted.tbl");
        // The image must hold at least 512 bytes from each string's start, or first(512) is
        // undefined. The expected <END> proves that the terminator was reached within them.
        for (size_t k = 0; k < cart_->StringStarts.size(); ++k) {
            const std::span<const uint8_t> bytes =
                std::span<const uint8_t>(cart_->Image).subspan(cart_->StringStarts[k]);
            ASSERT_EQ(JoinPieces(DecodeString(table, bytes.first(512), rows->Stop), true),
                      AsDrafted(cart_->Texts[k]) + "<END>")
                << phrase << ": string " << k;
        }
    }
}

// 8-bit text, one case or both, the space fixed by the words or not: the
// terminator is what ends the strings, not what parts their words.
TEST(TextDraftTest, FindsTheBlockAroundAPlace) {
    struct {
        const char* Name;
        const char* Word;
        uint8_t UpperA, LowerA, Space, Stop, Mark;
        int Multiply;
    } cases[] = {
        {"mixed case, space unknown", "Night", 0x40, 0x60, 0x9F, 0x00, 0x9E, 1},
        {"mixed case, space fixed", "The castle", 0x40, 0x60, 0x9F, 0xFE, 0x9E, 2},
        {"one case, space fixed", "THE CASTLE", 0x10, 0xC0, 0x00, 0xFF, 0x01, 4},
    };
    const std::vector<std::string> texts = {"Go to the castle now!", "The castle is far.",
                                            "Rest well, the castle waits!", "Night falls."};
    for (const auto& c : cases) {
        const bool upper = std::string(c.Word)[1] == 'H';
        // The filler around the text must differ from the punctuation byte, so it becomes 0x02 in
        // the case whose Mark is 0x01.
        std::vector<uint8_t> file(300, 0x01 == c.Mark ? 0x02 : 0x01);
        const size_t start = 64;
        size_t at = start;
        std::vector<size_t> starts;
        for (const std::string& text : texts) {
            starts.push_back(at);
            for (char ch : text) {
                if (upper && ch >= 'a' && ch <= 'z')
                    ch = static_cast<char>(ch - 'a' + 'A');
                file[at++] = ch >= 'A' && ch <= 'Z'   ? static_cast<uint8_t>(c.UpperA + ch - 'A')
                             : ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(c.LowerA + ch - 'a')
                             : ch == ' '              ? c.Space
                                                      : c.Mark;
            }
            file[at++] = c.Stop;
            // Padding repeats the terminator and counts from the block's start: the first text has
            // 21 characters, 22 bytes with its terminator, so a Multiply of 4 adds two more.
            while ((at - start) % static_cast<size_t>(c.Multiply) != 0)
                file[at++] = c.Stop;
        }
        const TRelativeReport report = FindRelativeWords(file, {c.Word});
        ASSERT_FALSE(report.Places.empty()) << c.Name;
        const TRelativePlace& place = report.Places.front();
        const std::optional<TTextBlockRows> rows =
            FindTextBlock(file, place.Offset, report.Encodings[place.Agreed]);
        ASSERT_TRUE(rows) << c.Name;
        // The expected size includes the last string's terminator and padding.
        const TTextBlockRows truth{start, at - start, {c.Stop}, c.Multiply};
        EXPECT_EQ(*rows, truth) << c.Name;
    }
}

TEST(TextDraftTest, TableAndContextOfAnEncoding) {
    // Low byte first, so 0x0201 is written as 0102; the -1 stands for no lower case.
    const TRelativeEncoding little{2, false, 0x0201, -1, {{" ", 0x0300}}};
    const std::string table = DraftTableText(little, std::vector<uint8_t>{0x00, 0x00});
    EXPECT_EQ(table.substr(0, 16), "0102=A\r\n0202=B\r\n");
    EXPECT_NE(table.find("0003= \r\n"), std::string::npos);
    EXPECT_EQ(table.substr(table.size() - 13), "/0000=<END>\r\n");
    // From byte 1 the units are 0x0203, 0x0209, 0x0300 and 0x0202, or C, I, space and B. The
    // context asked for at byte 3 also takes in the unit before it.
    const std::vector<uint8_t> bytes = {0x55, 0x03, 0x02, 0x09, 0x02, 0x00, 0x03, 0x02, 0x02, 0x77};
    // In line with an odd place: the units begin at byte 1.
    EXPECT_EQ(DraftContext(bytes, 3, little, 32), "CI B");
    EXPECT_EQ(DraftContext(bytes, 3, little, 2), "CI");
}

} // namespace
