/*
 * Checks that table files are parsed into entries, that damaged ones are refused with file and
 * line, and that bytes are decoded through the entries into pieces. Parsing gives a TTextTable,
 * DecodeString splits bytes into pieces by the longest matching entry, and JoinPieces turns the
 * pieces into text with or without the end. The first tests use fixed examples. The last one
 * builds random tables and compares the parser and decoder with PlainDecode, a slow search through
 * every entry.
 */
#include "core/TableFile.h"

#include "TestFiles.h"
#include "core/Errors.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;

// The entries as "kind hex=text" lines: N normal, E end token, L line break.
std::vector<std::string> Listing(const TTextTable& table) {
    std::vector<std::string> lines;
    for (const TTableEntry& entry : table.Entries()) {
        std::string line = entry.Kind == TTableEntryKind::End         ? "E "
                           : entry.Kind == TTableEntryKind::LineBreak ? "L "
                                                                      : "N ";
        for (const uint8_t b : entry.Bytes) {
            // Two hex digits and the closing null need three characters, and a byte never prints
            // more than two digits.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", b);
            line += hex;
        }
        // The line number is part of the listing, so a miscounted line end fails a test even when
        // the entry itself is right.
        lines.push_back(line + "=" + entry.Text + " @" + std::to_string(entry.Line));
    }
    return lines;
}

// Makes line ends visible in failure messages, since many cases differ only in "\r" and "\n".
std::string Shown(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes)
        shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return shown;
}

TEST(TableFile, ReadsEveryEntryForm) {
    const struct {
        std::string content;
        std::vector<std::string> entries;
        std::vector<int> skipped;
    } cases[] = {
        {"80=A", {"N 80=A @1"}, {}},
        {"0400=Cecil\n", {"N 0400=Cecil @1"}, {}},
        // The text is everything after the first "=", spaces and "=" kept.
        {"00= \n01= a = b \n02==", {"N 00=  @1", "N 01= a = b  @2", "N 02== @3"}, {}},
        {"ab=x\nCd=y", {"N AB=x @1", "N CD=y @2"}, {}},
        {"80=", {"N 80= @1"}, {}},
        {"/FF=<END>\n/FE\n/=<end2>\n/<END3>",
         {"E FF=<END> @1", "E FE= @2", "E =<end2> @3", "E =<END3> @4"},
         {}},
        {"*FE=<br>\n*FD", {"L FE=<br> @1", "L FD= @2"}, {}},
        // Line ends of every kind, empty and blank lines between.
        {"80=A\r\n81=B\r82=C\n\n\r\n  \t\n83=D\r\r84=E",
         {"N 80=A @1", "N 81=B @2", "N 82=C @3", "N 83=D @7", "N 84=E @9"},
         {}},
        {"\xEF\xBB\xBF"
         "80=A\r\n",
         {"N 80=A @1"},
         {}},
        {"80=\xC3\xA9\n81=\xE3\x81\x82\n82=\xF0\x9F\x98\x80",
         {"N 80=\xC3\xA9 @1", "N 81=\xE3\x81\x82 @2", "N 82=\xF0\x9F\x98\x80 @3"},
         {}},
        // Other tools' forms are skipped, the lines noted.
        {"@main\n$F0=<wait>,%2X\n!F1=kanji,1\n(F2)\n[F3]\n{F4}\n80=A",
         {"N 80=A @7"},
         {1, 2, 3, 4, 5, 6}},
        {"", {}, {}},
        {"\xEF\xBB\xBF", {}, {}},
    };
    for (const auto& c : cases) {
        const TTextTable table = ParseTable(c.content, "t.tbl");
        EXPECT_EQ(Listing(table), c.entries) << Shown(c.content);
        EXPECT_EQ(table.SkippedLines(), c.skipped) << Shown(c.content);
    }
}

TEST(TableFile, RefusesDamagedLinesWithFileAndLine) {
    // A repeat is found across entry kinds and letter case: "0400" clashes with "/0400", and "ab"
    // with "AB". Spaces before the bytes are not trimmed. A line that is not UTF-8 is reported
    // without being quoted. The UTF-16 sample needs the s suffix, because it contains null bytes
    // and a plain literal would end at the first one.
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {"8=A", "t.tbl:1: \"8=A\": \"8\" is an odd number of hex digits"},
        {"80=A\n123=B", "t.tbl:2: \"123=B\": \"123\" is an odd number of hex digits"},
        {"80A", "t.tbl:1: \"80A\": no \"=\" between the bytes and the text"},
        {"80", "t.tbl:1: \"80\": no \"=\" between the bytes and the text"},
        {"8G=A", "t.tbl:1: \"8G=A\": \"8G\" is not hex digits"},
        {" 80=A", "t.tbl:1: \" 80=A\": \" 80\" is not hex digits"},
        {"=A", "t.tbl:1: \"=A\": no bytes before the text"},
        {"80=A\n80=B", "t.tbl:2: \"80=B\": the bytes 80 are already mapped on line 1"},
        {"0400=A\r\n\r\n/0400", "t.tbl:3: \"/0400\": the bytes 0400 are already mapped on line 1"},
        {"80=A\r81=B\r*81=C", "t.tbl:3: \"*81=C\": the bytes 81 are already mapped on line 2"},
        {"ab=x\nAB=y", "t.tbl:2: \"AB=y\": the bytes AB are already mapped on line 1"},
        {"/", "t.tbl:1: \"/\": an end token needs bytes or a text"},
        {"/=", "t.tbl:1: \"/=\": an end token without bytes needs a text"},
        {"/8G=x", "t.tbl:1: \"/8G=x\": \"8G\" is not hex digits"},
        {"/FFF", "t.tbl:1: \"/FFF\": \"FFF\" is an odd number of hex digits"},
        {"*", "t.tbl:1: \"*\": no bytes before the text"},
        {"*F=x", "t.tbl:1: \"*F=x\": \"F\" is an odd number of hex digits"},
        {"80=A\n81=\xFF", "t.tbl:2: not UTF-8 text"},
        {"80=\xC0\xAF", "t.tbl:1: not UTF-8 text"},     // overlong "/"
        {"80=\xED\xA0\x80", "t.tbl:1: not UTF-8 text"}, // a surrogate
        {"80=\xE3\x81", "t.tbl:1: not UTF-8 text"},     // cut short
        {"\xFF\xFE"
         "8\0"
         "0\0=\0A\0"s,
         "t.tbl:1: not UTF-8 text"},
        {"# a comment", "t.tbl:1: \"# a comment\": no \"=\" between the bytes and the text"},
    };
    for (const auto& c : cases) {
        // If nothing is thrown the message stays empty and the comparison below fails, so a
        // damaged table that is accepted gets noticed.
        std::string message;
        try {
            ParseTable(c.content, "t.tbl");
        } catch (const ETableError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << Shown(c.content);
    }
}

TEST(TableFile, DecodesLongestEntryFirst) {
    const std::string documented = "00= \n01=A\n02=B\n03=C\n04=D\n";
    // With 01, 0102 and 010203 in the table, the bytes 01 02 01 02 03 01 give X, Y, A: at offset 0
    // the third byte is 01, so only the two-byte entry fits, while at offset 2 the longest one
    // does. If a longer entry breaks off, decoding falls back to a shorter one and shows what is
    // left as a code, as in "YA<$02>". The terminator is tested before the entries, and it borrows
    // the text of an end token with the same bytes if there is one.
    const struct {
        std::string table;
        Bytes bytes;
        Bytes stop;
        std::string text; // with the end
        std::string body; // without it
    } cases[] = {
        {documented, {0x02, 0x01, 0x04, 0x00, 0x03, 0x01, 0x02}, {}, "BAD CAB", "BAD CAB"},
        {documented, {0x02, 0x01, 0x04, 0x00, 0x03, 0x01, 0x02}, {0x00}, "BAD<$00>", "BAD"},
        {documented, {0x02, 0x05, 0xFF, 0x01}, {}, "B<$05><$FF>A", "B<$05><$FF>A"},
        {documented, {}, {0x00}, "", ""},
        {documented, {0x00, 0x01}, {0x00}, "<$00>", ""},
        {"01=A\n0102=X\n010203=Y\n", {0x01, 0x02, 0x01, 0x02, 0x03, 0x01}, {}, "XYA", "XYA"},
        {"01=A\n010203=Y\n", {0x01, 0x02, 0x03, 0x01, 0x02}, {}, "YA<$02>", "YA<$02>"},
        // The terminator ends the string even inside a longer entry.
        {"01=A\n0000=ZZ\n/00=<END>\n", {0x01, 0x00, 0x00}, {0x00}, "A<END>", "A"},
        // An end token ends it too, with its own text, or its bytes without one.
        {"01=A\n/FF=<W>\n", {0x01, 0xFF, 0x01, 0x00}, {0x00}, "A<W>", "A"},
        {"01=A\n/FF\n", {0x01, 0xFF, 0x01}, {0x00}, "A<$FF>", "A"},
        {"01=A\n/FF\n", {0x01, 0x00}, {0x00}, "A<$00>", "A"},
        {"01=A\n/00\n", {0x01, 0x00}, {0x00}, "A<$00>", "A"},
        // An end token without bytes matches nothing.
        {"01=A\n/<END>\n", {0x01, 0x00}, {0x00}, "A<$00>", "A"},
        {"01=A\n*FE=<br>\n02=B\n", {0x01, 0xFE, 0x02}, {0x00}, "A<br>\nB", "A<br>\nB"},
        {"01=A\n*FE\n02=B\n", {0x01, 0xFE, 0x02}, {0x00}, "A\nB", "A\nB"},
        // A terminator of two bytes; its first byte at the end is no terminator.
        {"01=A\n",
         {0x01, 0x0D, 0x01, 0x0D, 0x0A, 0x01},
         {0x0D, 0x0A},
         "A<$0D>A<$0D><$0A>",
         "A<$0D>A"},
        {"01=A\n", {0x01, 0x0D}, {0x0D, 0x0A}, "A<$0D>", "A<$0D>"},
        {"80=\xC3\xA9\n81=caf\n", {0x81, 0x80}, {0x00}, "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        const TTextTable table = ParseTable(c.table, "t.tbl");
        const std::vector<TDecodedPiece> pieces = DecodeString(table, c.bytes, c.stop);
        // The second argument decides whether the end piece is included. For a string that runs
        // out of bytes without an end, both results are equal.
        EXPECT_EQ(JoinPieces(pieces, true), c.text) << Shown(c.table);
        EXPECT_EQ(JoinPieces(pieces, false), c.body) << Shown(c.table);
    }
}

TEST(TableFile, PiecesCoverTheDecodedBytesInOrder) {
    const TTextTable table = ParseTable("01=A\n0203=BC\n*FE\n/FF=<E>\n", "t.tbl");
    const Bytes bytes{0x01, 0x02, 0x03, 0x07, 0xFE, 0xFF, 0x01};
    const std::vector<TDecodedPiece> pieces = DecodeString(table, bytes, {});
    // Each offset is the previous offset plus the previous size, so no byte is lost or counted
    // twice: 0+1, 1+2, 3+1, 4+1. The byte at 6 lies behind the end token and gets no piece. The
    // line break has empty text here, since the line end itself is added only on joining.
    const struct {
        TPieceKind kind;
        size_t offset;
        size_t size;
        std::string text;
    } expected[] = {
        {TPieceKind::Text, 0, 1, "A"},          {TPieceKind::Text, 1, 2, "BC"},
        {TPieceKind::Unmatched, 3, 1, "<$07>"}, {TPieceKind::LineBreak, 4, 1, ""},
        {TPieceKind::End, 5, 1, "<E>"},
    };
    // The loop indexes both lists by k, so a different length has to stop the test here.
    ASSERT_EQ(pieces.size(), std::size(expected));
    for (size_t k = 0; k < pieces.size(); ++k) {
        EXPECT_EQ(pieces[k].Kind, expected[k].kind) << k;
        EXPECT_EQ(pieces[k].Offset, expected[k].offset) << k;
        EXPECT_EQ(pieces[k].Size, expected[k].size) << k;
        EXPECT_EQ(pieces[k].Text, expected[k].text) << k;
    }
}

TEST(TableFile, AsciiTableShowsPrintableBytes) {
    const TTextTable table = AsciiTable();
    // Space and "~" are the first and last printable codes, with 0x1F and 0x7F just outside them.
    // 0xC3 shows that bytes above ASCII become codes as well, and the "x" behind the terminator
    // must not appear.
    const Bytes bytes{'H', 'i', ' ', '~', 0x7F, 0x1F, 0xC3, '!', 0x00, 'x'};
    EXPECT_EQ(JoinPieces(DecodeString(table, bytes, Bytes{0x00}), true),
              "Hi ~<$7F><$1F><$C3>!<$00>");
}

TEST(TableFile, ReadsTheFileItNames) {
    TTempDir dir;
    // The mark at the start and the "\r\n" line ends go through the real file read, so neither may
    // be altered or end up in an entry.
    const std::string good = dir.Write("game.tbl", "\xEF\xBB\xBF"
                                                   "80=A\r\n/FF=<END>\r\n");
    EXPECT_EQ(Listing(ReadTableFile(good)),
              (std::vector<std::string>{"N 80=A @1", "E FF=<END> @2"}));

    const std::string damaged = dir.Write("bad.tbl", "80=A\r\n8=B\r\n");
    std::string message;
    try {
        ReadTableFile(damaged);
    } catch (const ETableError& e) {
        message = e.what();
    }
    // The message starts with the path as it was passed in, where ParseTable uses the name it is
    // given.
    EXPECT_EQ(message, damaged + ":2: \"8=B\": \"8\" is an odd number of hex digits");

    const std::string missing = dir / "missing.tbl";
    // Cleared so that the message of the damaged file cannot stand in for an exception that never
    // came.
    message.clear();
    try {
        // A file that cannot be opened raises EFileError, a different type from the ETableError
        // for bad content, and only that type is caught here.
        ReadTableFile(missing);
    } catch (const EFileError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Cannot open file \"" + missing + "\". " + SystemText::MissingFile());
}

// The table against a plain reading of the same entries: every entry is
// tried at every byte and the longest taken. Random tables over four byte
// values, so that entries share their first bytes and contain each other,
// are read from their text (a second entry of the same bytes refused with
// the first one's line) and decode random strings as the plain reading does.
struct TPlainEntry {
    // Empty for an end token that has only a text; the searches below have to treat this as no
    // match.
    Bytes bytes;
    TTableEntryKind kind;
    std::string text;
    uint32_t line;
};

// Finds the entry with exactly these bytes, or null. Empty bytes find nothing, or an empty
// terminator would match a token without bytes. The result points into the list and is valid only
// while the list is unchanged.
const TPlainEntry* PlainExact(const std::vector<TPlainEntry>& entries, const Bytes& bytes) {
    for (const TPlainEntry& entry : entries)
        if (!bytes.empty() && entry.bytes == bytes)
            return &entry;
    return nullptr;
}

// Decodes in the order the real decoder must keep: terminator first, then the longest entry, then
// a single unmatched byte. An end returns at once, so an end piece is always the last one.
std::vector<TDecodedPiece> PlainDecode(const std::vector<TPlainEntry>& entries, const Bytes& bytes,
                                       const Bytes& stop) {
    std::vector<TDecodedPiece> pieces;
    // The loop header does not advance. The body moves on by 1 or by the size of the match, and
    // that size is never 0 because an entry without bytes cannot match.
    for (size_t at = 0; at < bytes.size();) {
        // An empty prefix has to be refused, or an empty terminator would end each string at its
        // first byte. The length test comes before the comparison to keep it inside the bytes.
        const auto startsWith = [&](const Bytes& prefix) {
            return !prefix.empty() && at + prefix.size() <= bytes.size() &&
                   std::equal(prefix.begin(), prefix.end(), bytes.begin() + at);
        };
        // Reads the current position through its reference, so it follows the loop. The size must
        // not exceed what is left, which holds because callers pass a matched length or 1.
        const auto raw = [&](size_t size) {
            return RawBytesText(std::span<const uint8_t>(bytes).subspan(at, size));
        };
        if (startsWith(stop)) {
            const TPlainEntry* token = PlainExact(entries, stop);
            // Only an end token with a text lends it to the terminator. An ordinary entry with the
            // same bytes does not, and the bytes are then shown as a code.
            const bool named = token && token->kind == TTableEntryKind::End && !token->text.empty();
            pieces.push_back(
                {TPieceKind::End, at, stop.size(), named ? token->text : raw(stop.size())});
            return pieces;
        }
        // Two matches of the same length at one position would have the same bytes, and such
        // repeats never reach this point, so the order of the entries does not affect the result.
        const TPlainEntry* longest = nullptr;
        for (const TPlainEntry& entry : entries)
            if (startsWith(entry.bytes) && (!longest || entry.bytes.size() > longest->bytes.size()))
                longest = &entry;
        if (!longest) {
            pieces.push_back({TPieceKind::Unmatched, at, 1, raw(1)});
            ++at;
            continue;
        }
        const size_t size = longest->bytes.size();
        if (longest->kind == TTableEntryKind::End) {
            pieces.push_back(
                {TPieceKind::End, at, size, longest->text.empty() ? raw(size) : longest->text});
            return pieces;
        }
        pieces.push_back(
            {longest->kind == TTableEntryKind::LineBreak ? TPieceKind::LineBreak : TPieceKind::Text,
             at, size, longest->text});
        at += size;
    }
    return pieces;
}

// Puts kind, offset, size and text into one line, so a single comparison covers all of them and a
// failure prints both lists in full.
std::string PieceList(const std::vector<TDecodedPiece>& pieces) {
    std::string list;
    for (const TDecodedPiece& piece : pieces)
        list += std::to_string(static_cast<int>(piece.Kind)) + "@" + std::to_string(piece.Offset) +
                "+" + std::to_string(piece.Size) + "=" + piece.Text + " ";
    return list;
}

TEST(TableFile, ReadsAndDecodesAsEveryEntryTriedInTurn) {
    static constexpr uint8_t Alphabet[] = {0x00, 0x01, 0x41, 0xFF};
    // A fixed seed gives the same rounds on each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 random(0x7AB1E);
    // n must not be 0. The remainder is taken directly because the standard distributions may give
    // different values with different libraries, which would undo the fixed seed.
    const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    // Both bounds are included, so randomBytes(0, 2) can return no bytes, one or two.
    const auto randomBytes = [&](uint32_t low, uint32_t high) {
        Bytes bytes(low + below(high - low + 1));
        for (uint8_t& b : bytes)
            b = Alphabet[below(std::size(Alphabet))];
        return bytes;
    };
    for (int round = 0; round < 600; ++round) {
        std::vector<TPlainEntry> entries;
        std::string content;
        std::string refusal;
        // Every third round may have up to 120 lines, the others up to 24. With only four byte
        // values there are just four different one-byte keys, so repeats are common in both.
        const uint32_t count = 1 + below(round % 3 == 0 ? 120 : 24);
        // Counts from 1 because it doubles as the line number the parser is expected to report.
        for (uint32_t line = 1; line <= count; ++line) {
            TPlainEntry entry{randomBytes(1, 4), TTableEntryKind::Normal,
                              "t" + std::to_string(line), line};
            std::string hex;
            for (const uint8_t b : entry.bytes)
                hex += std::string(1, "0123456789ABCDEF"[b >> 4]) + "0123456789ABCDEF"[b & 15];
            std::string text = hex + "=" + entry.text;
            // Values 4 to 7 have no case and leave an ordinary entry, so about half of the lines
            // are of that kind.
            switch (below(8)) {
            case 0:
                entry.kind = TTableEntryKind::End;
                text = "/" + text;
                break;
            case 1:
                entry.kind = TTableEntryKind::End;
                entry.text.clear();
                // Written without "=", the form in which an end token has bytes but no text, so
                // that decoding has to show its bytes.
                text = "/" + hex;
                break;
            case 2:
                entry.kind = TTableEntryKind::LineBreak;
                text = "*" + text;
                break;
            case 3:
                // An end token without bytes, which never matches.
                entry.bytes.clear();
                entry.kind = TTableEntryKind::End;
                text = "/=" + entry.text;
                break;
            }
            // An end token without bytes is never a repeat, however many of them the table holds.
            const auto earlier =
                std::find_if(entries.begin(), entries.end(), [&](const TPlainEntry& other) {
                    return !entry.bytes.empty() && other.bytes == entry.bytes;
                });
            if (earlier != entries.end()) {
                // Most rounds keep their tables readable; the others are refused
                // at their first repeat.
                if (round % 5 != 4)
                    continue;
                // Only the first repeat is kept, because the parser stops there. The search above
                // returns the earliest entry with these bytes, which is the line the message has
                // to name.
                if (refusal.empty())
                    refusal = "t.tbl:" + std::to_string(line) + ": \"" + text + "\": the bytes " +
                              hex + " are already mapped on line " + std::to_string(earlier->line);
            }
            // A blank line for each repeat left out keeps every entry on
            // the line of its number.
            while (static_cast<uint32_t>(std::count(content.begin(), content.end(), '\n')) + 1 <
                   line)
                content += "\n";
            // At this point the content has exactly line - 1 line ends, so this text lands on the
            // line whose number the entry carries.
            content += text + "\n";
            entries.push_back(entry);
        }
        TTextTable table;
        try {
            table = ParseTable(content, "t.tbl");
        } catch (const ETableError& e) {
            // An unexpected refusal fails here too, since the expected text is then empty and the
            // message is not.
            EXPECT_EQ(e.what(), refusal) << "round " << round << "\n" << content;
            continue;
        }
        // Parsing succeeded, so a repeat recorded above would mean that the parser missed it.
        ASSERT_EQ(refusal, "") << "round " << round << "\n" << content;
        // End tokens without bytes count as well: the table has to keep them even though they
        // match nothing.
        ASSERT_EQ(table.Entries().size(), entries.size()) << "round " << round;
        for (int string = 0; string < 20; ++string) {
            const Bytes bytes = randomBytes(0, 40);
            // About a third of the strings get an empty terminator and end only at an end token or
            // at their last byte. The others can have a terminator that is also an entry or the
            // start of a longer one, which tests the precedence between them.
            const Bytes stop = randomBytes(0, 2);
            EXPECT_EQ(PieceList(DecodeString(table, bytes, stop)),
                      PieceList(PlainDecode(entries, bytes, stop)))
                << "round " << round << ", string " << string << "\n"
                << content;
        }
    }
}

} // namespace
