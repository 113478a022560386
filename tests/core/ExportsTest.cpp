/*
 * Checks the helpers for hex and JSON text and the sinks that turn pointer hits into a list, a csv
 * or json report, or a script dump. A sink is told of each string by Begin, then gets one Hit per
 * pointer, then End, whose argument is true when the string had none; list and report sinks need
 * Finish after the last string. The sinks write into a text output, here one in memory, so that
 * the tests can compare the text or the size of its pieces.
 */
#include "core/Exports.h"

#include "core/ScriptExport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The digit count is a minimum: it pads with zeros but never cuts, so 0x100000100 with 8 digits
// keeps all nine. Letters are upper case and there is no prefix.
TEST(Exports, HexText) {
    const struct {
        uint64_t value;
        int minDigits;
        std::string text;
    } cases[] = {
        {0, 1, "0"},
        {0, 8, "00000000"},
        {0xABC, 2, "ABC"},
        {0x100, 4, "0100"},
        {0x100000100, 8, "100000100"},
        {~uint64_t{0}, 8, "FFFFFFFFFFFFFFFF"},
        {0x7F, 16, "000000000000007F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexText(c.value, c.minDigits), c.text) << c.text;
}

TEST(Exports, JsonQuoted) {
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
        {std::string("\x01\x1F\x00", 3), "\"\\u0001\\u001F\\u0000\""},
        {"caf\xC3\xA9 \x7F", "\"caf\xC3\xA9 \x7F\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonQuoted(c.text), c.quoted) << c.quoted;
}

// An output that records the pieces it is given.
class TPieceOutput final : public TTextOutput {
public:
    void Write(std::string_view bytes) override {
        Text.append(bytes);
        // A sink that gathered its text and wrote it at the end would show up here as one huge
        // piece.
        Largest = std::max(Largest, bytes.size());
        ++Pieces;
    }
    std::string Text;
    size_t Largest = 0;
    int Pieces = 0;
};

// A string start above 4 GiB keeps all its digits, in csv as in json; a
// start without pointers gets its row of the not-found text.
TEST(Exports, ReportRowsCarry64BitOffsets) {
    const uint8_t text[] = {'H', 'I', 0};
    TSearchData data;
    data.TextBlock = text;
    data.TextBlockSize = 3;
    data.StopData = {0x00};
    // Two bytes per pointer make the value column four digits wide: 0x0100 prints as 0100.
    data.PtrSize = 2;
    // Appears in neither expected text: without pointers the csv leaves the pointer, value and run
    // fields empty, and the json writes null.
    const std::string notFound = "-";
    const struct {
        TReportSink::TReport report;
        std::string out;
    } cases[] = {
        {TReportSink::TReport::Csv, "pointer,string,index,text,value,run\n"
                                    "100000200,100000100,0,\"HI\",0100,17\n"
                                    ",100000103,3,\"\",,\n"},
        {TReportSink::TReport::Json,
         "[\n  {\"pointer\": \"100000200\", \"string\": \"100000100\", \"index\": 0, \"text\": "
         "\"HI\", \"value\": \"0100\", \"run\": 17},\n"
         "  {\"pointer\": null, \"string\": \"100000103\", \"index\": 3, \"text\": \"\", "
         "\"value\": null, \"run\": null}\n]\n"},
    };
    for (const auto& c : cases) {
        TStringOutput out;
        TReportSink sink(c.report, out, data, text, nullptr, notFound);
        (void)sink.Begin(0, 0x100000100);
        sink.Hit(0x100000200, 0x0100, 17);
        sink.End(false);
        (void)sink.Begin(3, 0x100000103);
        // No Hit came since Begin. Index 3 is the end of the text block, so the string's text is
        // empty as well.
        sink.End(true);
        sink.Finish();
        EXPECT_EQ(out.Text(), c.out) << c.out;
    }
}

// Every sink hands its text on in pieces while the hits come, never as one
// text at the end, however many pointers one string has; the pieces put
// together are the whole text.
TEST(Exports, SinksWriteAsTheHitsCome) {
    const uint8_t text[] = {'A', 0};
    TSearchData data;
    data.TextBlock = text;
    data.TextBlockSize = 2;
    data.StopData = {0x00};
    data.PtrSize = 4;
    const std::string notFound;
    const TTextTable ascii = AsciiTable();
    // At ten bytes a line the list alone comes to 2,000,000 bytes, far above the piece limit
    // checked below.
    constexpr int kHits = 200000;
    const struct {
        const char* format;
        // One line per hit, plus the csv header, or the json brackets on lines of their own.
        size_t lines; // of the whole text
    } cases[] = {{"list", kHits}, {"csv", kHits + 1}, {"json", kHits + 2}, {"dump", kHits + 2}};
    for (const auto& c : cases) {
        const std::string format = c.format;
        TPieceOutput out;
        TListSink list(out, "\r\n", notFound);
        TReportSink csv(TReportSink::TReport::Csv, out, data, text, nullptr, notFound);
        TReportSink json(TReportSink::TReport::Json, out, data, text, nullptr, notFound);
        TScriptSink dump(TScriptSink::TScript::Dump, ascii, data, out);
        // All four sinks share one output but only the chosen one is called, so the line count
        // also requires that making a sink writes no line. The casts give the conditional a common
        // type.
        THitSink& sink = format == "list"   ? static_cast<THitSink&>(list)
                         : format == "csv"  ? static_cast<THitSink&>(csv)
                         : format == "json" ? static_cast<THitSink&>(json)
                                            : static_cast<THitSink&>(dump);
        (void)sink.Begin(0, 0x100);
        for (int k = 0; k < kHits; ++k)
            sink.Hit(0x1000 + 4 * static_cast<uint64_t>(k), 0x100, 1);
        // Taken before End and Finish, so that text held back until then does not count.
        const int piecesDuringTheHits = out.Pieces;
        sink.End(false);
        // The dump gets no Finish: End alone brings it to its line count.
        if (format == "list")
            list.Finish();
        else if (format != "dump")
            (format == "csv" ? csv : json).Finish();
        EXPECT_GT(piecesDuringTheHits, 10) << format;
        EXPECT_LT(out.Largest, size_t{1} << 17) << format;
        EXPECT_EQ(static_cast<size_t>(std::count(out.Text.begin(), out.Text.end(), '\n')), c.lines)
            << format;
    }
}

// The list as printed and as Save List writes it; the not-found text is a
// line of its own.
TEST(Exports, ListLines) {
    const struct {
        std::string lineEnd;
        std::string out;
    } cases[] = {
        {"\n", "00000200\n100000000\n-\n"},
        {"\r\n", "00000200\r\n100000000\r\n-\r\n"},
    };
    const std::string notFound = "-";
    for (const auto& c : cases) {
        TStringOutput out;
        TListSink sink(out, c.lineEnd, notFound);
        (void)sink.Begin(0, 0);
        sink.Hit(0x200, 0, 1);
        sink.Hit(0x100000000, 0, 1);
        sink.End(false);
        (void)sink.Begin(1, 1);
        sink.End(true);
        sink.Finish();
        EXPECT_EQ(out.Text(), c.out) << c.out;
    }
}

} // namespace
