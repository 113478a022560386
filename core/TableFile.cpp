/*
 * Parses table files into entries that map bytes to text, and decodes strings of bytes through
 * them. Each line is checked, split into an entry and added to a tree over the entries' bytes,
 * whose edges can hold several bytes and are stored as slices of those entries. Decoding walks
 * that tree from the root for each piece, taking the longest entry that fits, and yields pieces
 * that remember their offset and size. Entries without bytes are kept in the list but stay out of
 * the tree. Errors in a line are thrown with the file name, line number and line.
 */
#include "core/TableFile.h"

#include "core/ConfigFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace {

// No table of a game comes near this; refusing more keeps a wrongly chosen
// image from being taken apart line by line.
constexpr int64_t kMaxTableFileSize = 16 * 1024 * 1024;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The character must have passed IsHexDigit: anything that is neither a digit nor a capital A to F
// is taken for a small letter.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return c - 'a' + 10;
}

// True for an empty text as well, so callers test for that first.
bool AllHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsHexDigit);
}

bool AllBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Each lead byte gives the number of bytes to follow and the top bits of the code. C3 A9 starts
// with code 3 and ends as 3 * 64 + 0x29 = 0xE9, which needs two bytes and passes; C0 80 ends as 0,
// below the least value for two bytes, and is refused.
bool IsUtf8(std::string_view text) {
    size_t k = 0;
    while (k < text.size()) {
        const auto lead = static_cast<uint8_t>(text[k]);
        size_t more = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            // A byte 0 is no character of a table; a UTF-16 file has them everywhere.
            if (lead == 0)
                return false;
            ++k;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at k + more, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (k + more >= text.size())
            return false;
        for (size_t m = 1; m <= more; ++m) {
            const auto next = static_cast<uint8_t>(text[k + m]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr uint32_t Least[] = {0, 0x80, 0x800, 0x10000};
        if (code < Least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        k += more + 1;
    }
    return true;
}

// The place an error message names, carried along while one line is parsed. It holds a reference
// to the file name and a view of the line, so it must not outlive either.
class TLineReader {
public:
    TLineReader(const std::string& fileName, int number, std::string_view line)
        : fileName_(fileName), number_(number), line_(line) {}

    // Callers rely on this not returning: they carry on after the call as if the condition they
    // tested were met.
    [[noreturn]] void Refuse(const std::string& why) const {
        throw ETableError(fileName_ + ":" + std::to_string(number_) + ": \"" + std::string(line_) +
                          "\": " + why);
    }

    // Two digits make a byte, so "0D0A" gives 0D and 0A. The tests come before the loop because it
    // reads digits in pairs and HexValue does not check them.
    std::vector<uint8_t> Bytes(std::string_view hex) const {
        if (hex.empty())
            Refuse("no bytes before the text");
        if (!AllHex(hex))
            Refuse("\"" + std::string(hex) + "\" is not hex digits");
        if (hex.size() % 2 != 0)
            Refuse("\"" + std::string(hex) + "\" is an odd number of hex digits");
        std::vector<uint8_t> bytes;
        for (size_t k = 0; k < hex.size(); k += 2)
            bytes.push_back(static_cast<uint8_t>(HexValue(hex[k]) * 16 + HexValue(hex[k + 1])));
        return bytes;
    }

private:
    const std::string& fileName_;
    int number_;
    std::string_view line_;
};

// The line must not be empty, as its first character is read at once. The split is at the first
// "=", so a text may hold more of them: "3D==" maps the byte 3D to "=".
TTableEntry ParseEntry(const TLineReader& reader, std::string_view line) {
    TTableEntry entry;
    const size_t eq = line.find('=');
    if (line[0] == '/') {
        entry.Kind = TTableEntryKind::End;
        const std::string_view rest = line.substr(1);
        // "/=" marks what follows as text even where it would read as hex: "/=FF" is an end token
        // with the text "FF", while "/FF" is one with the byte FF.
        if (eq == 1) {
            entry.Text = std::string(rest.substr(1));
            if (entry.Text.empty())
                reader.Refuse("an end token without bytes needs a text");
        } else if (eq != std::string_view::npos) {
            entry.Bytes = reader.Bytes(line.substr(1, eq - 1));
            entry.Text = std::string(line.substr(eq + 1));
        } else if (rest.empty()) {
            reader.Refuse("an end token needs bytes or a text");
        } else if (AllHex(rest)) {
            // Hex digits alone count as bytes, so "/dead" is the bytes DE AD; "/END" is a text,
            // because N is no hex digit.
            entry.Bytes = reader.Bytes(rest);
        } else {
            entry.Text = std::string(rest);
        }
        return entry;
    }
    if (line[0] == '*') {
        entry.Kind = TTableEntryKind::LineBreak;
        if (eq == std::string_view::npos) {
            // A lone "*" leaves no digits here and is refused by Bytes.
            entry.Bytes = reader.Bytes(line.substr(1));
        } else {
            entry.Bytes = reader.Bytes(line.substr(1, eq - 1));
            entry.Text = std::string(line.substr(eq + 1));
        }
        return entry;
    }
    if (eq == std::string_view::npos)
        reader.Refuse("no \"=\" between the bytes and the text");
    entry.Bytes = reader.Bytes(line.substr(0, eq));
    entry.Text = std::string(line.substr(eq + 1));
    return entry;
}

std::string HexOf(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(b));
        text += hex;
    }
    return text;
}

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
    return prefix.size() <= bytes.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

} // namespace

// The root's children are in an array indexed by byte, those of other nodes in one map for the
// whole tree, keyed by node number and byte: node 3 and byte 0x41 give 0x341. The child count
// spares leaves the map lookup.
uint32_t TTextTable::Child(uint32_t node, uint8_t byte) const {
    if (node == 0)
        return rootChildren_[byte];
    if (nodes_[node].Children == 0)
        return kNone;
    const auto found = children_.find(uint64_t{node} << 8 | byte);
    return found == children_.end() ? kNone : found->second;
}

// Replaces a child already there, which MakePath uses to put a new node into an edge. The count of
// children is left to the caller.
void TTextTable::SetChild(uint32_t node, uint8_t byte, uint32_t child) {
    if (node == 0)
        rootChildren_[byte] = child;
    else
        children_.insert_or_assign(uint64_t{node} << 8 | byte, child);
}

// A node owns no label bytes, it names a slice of an entry's bytes. That entry must therefore keep
// its index and bytes while the node exists.
std::span<const uint8_t> TTextTable::Label(uint32_t node) const {
    const TNode& n = nodes_[node];
    return std::span<const uint8_t>(entries_[n.LabelEntry].Bytes)
        .subspan(n.LabelBegin, n.LabelSize);
}

bool TTextTable::FollowsLabel(uint32_t node, std::span<const uint8_t> bytes, size_t at) const {
    // The first byte is the child's key, which brought the lookup here.
    const TNode& n = nodes_[node];
    if (n.LabelSize == 1)
        return true;
    // The length is compared first, so memcmp does not read past the end of `bytes`. Callers pass
    // an `at` below the size, which keeps the subtraction from wrapping.
    return n.LabelSize <= bytes.size() - at &&
           std::memcmp(entries_[n.LabelEntry].Bytes.data() + n.LabelBegin + 1,
                       bytes.data() + at + 1, n.LabelSize - 1) == 0;
}

// Finds or makes the node at which the entry's bytes end. With 8140 in the tree as one edge,
// adding 8141 splits it after 81: a middle node gets the label 81, the old node keeps 40, and a
// new leaf gets 41.
uint32_t TTextTable::MakePath(uint32_t entry) {
    const std::vector<uint8_t>& bytes = entries_[entry].Bytes;
    const size_t size = bytes.size();
    uint32_t node = 0;
    size_t depth = 0;
    for (;;) {
        // The length of the shortest entry ending at this node or below, counted from the root.
        // LongestMatch uses it to give up early.
        nodes_[node].ShortestBelow = std::min(nodes_[node].ShortestBelow, size);
        if (depth == size)
            return node;
        const uint8_t first = bytes[depth];
        const uint32_t child = Child(node, first);
        if (child == kNone) {
            const auto leaf = static_cast<uint32_t>(nodes_.size());
            nodes_.push_back({kNone, 0, entry, static_cast<uint32_t>(depth),
                              static_cast<uint32_t>(size - depth), size});
            SetChild(node, first, leaf);
            ++nodes_[node].Children;
            return leaf;
        }
        const std::span<const uint8_t> label = Label(child);
        size_t common = 1;
        while (common < label.size() && depth + common < size &&
               label[common] == bytes[depth + common])
            ++common;
        if (common < label.size()) {
            // The entry leaves the edge inside it: a node where it does, with
            // the edge's first part above and the rest below.
            const auto middle = static_cast<uint32_t>(nodes_.size());
            const TNode below = nodes_[child];
            nodes_.push_back({kNone, 1, below.LabelEntry, below.LabelBegin,
                              static_cast<uint32_t>(common), below.ShortestBelow});
            // The old node keeps its number and becomes the lower part, so its own children, keyed
            // by that number, are still found. Its label must be shortened before its new first
            // byte is used as the key under the middle node.
            nodes_[child].LabelBegin += static_cast<uint32_t>(common);
            nodes_[child].LabelSize -= static_cast<uint32_t>(common);
            SetChild(node, first, middle);
            SetChild(middle, Label(child)[0], child);
            node = middle;
        } else {
            node = child;
        }
        depth += common;
    }
}

bool TTextTable::Add(TTableEntry entry) {
    // Noted before the move, after which the entry's bytes can no longer be relied on.
    const bool matchable = !entry.Bytes.empty();
    entries_.push_back(std::move(entry));
    if (!matchable)
        return true;
    const auto index = static_cast<uint32_t>(entries_.size() - 1);
    // Where the bytes are mapped already, their path was there to the end and
    // nothing was made on the way, so nothing refers to the entry taken back.
    const uint32_t node = MakePath(index);
    if (nodes_[node].Entry != kNone) {
        entries_.pop_back();
        return false;
    }
    nodes_[node].Entry = index;
    return true;
}

// Goes down as far as the bytes lead and remembers the last entry passed. With 81 and 814042 in
// the table, the bytes 81 40 43 give 81. The pointer leads into the table's own entries, so it
// should not be kept across an Add.
const TTableEntry* TTextTable::LongestMatch(std::span<const uint8_t> bytes) const {
    const TTableEntry* longest = nullptr;
    uint32_t node = 0;
    size_t depth = 0;
    while (depth < bytes.size()) {
        const uint32_t child = Child(node, bytes[depth]);
        // The second test ends the walk when even the shortest entry further down is longer than
        // all the bytes given.
        if (child == kNone || nodes_[child].ShortestBelow > bytes.size() ||
            !FollowsLabel(child, bytes, depth))
            break;
        depth += nodes_[child].LabelSize;
        node = child;
        if (nodes_[node].Entry != kNone)
            longest = &entries_[nodes_[node].Entry];
    }
    return longest;
}

// Unlike LongestMatch, this needs the bytes to end exactly at a node that has an entry. A label
// longer than what is left fails in FollowsLabel, and a node made by a split may have no entry.
const TTableEntry* TTextTable::Exact(std::span<const uint8_t> bytes) const {
    uint32_t node = 0;
    size_t depth = 0;
    while (depth < bytes.size()) {
        const uint32_t child = Child(node, bytes[depth]);
        if (child == kNone || !FollowsLabel(child, bytes, depth))
            return nullptr;
        depth += nodes_[child].LabelSize;
        node = child;
    }
    return nodes_[node].Entry == kNone ? nullptr : &entries_[nodes_[node].Entry];
}

TTextTable ParseTable(std::string_view content, const std::string& fileName) {
    // Left in place, the byte order mark would become part of the first line and spoil its hex
    // digits.
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    TTextTable table;
    int number = 0;
    size_t at = 0;
    while (at < content.size()) {
        ++number;
        size_t end = content.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = content.size();
        const std::string_view line = content.substr(at, end - at);
        at = end;
        // "\r\n" counts as one line end, a lone "\r" or "\n" as one too, so the numbers in
        // messages hold for each style.
        if (at < content.size())
            at += content.compare(at, 2, "\r\n") == 0 ? 2 : 1;
        // Tested ahead of the skipping below, so a line that would be skipped must be UTF-8 as
        // well.
        if (!IsUtf8(line))
            throw ETableError(fileName + ":" + std::to_string(number) + ": not UTF-8 text");
        if (AllBlank(line))
            continue;
        if (std::string_view("([{!@$").find(line[0]) != std::string_view::npos) {
            table.NoteSkipped(number);
            continue;
        }
        const TLineReader reader(fileName, number, line);
        TTableEntry entry = ParseEntry(reader, line);
        entry.Line = number;
        // Looked up before Add so that the message can name the earlier line. Entries without
        // bytes cannot clash here.
        if (const TTableEntry* earlier = entry.Bytes.empty() ? nullptr : table.Exact(entry.Bytes))
            reader.Refuse("the bytes " + HexOf(entry.Bytes) + " are already mapped on line " +
                          std::to_string(earlier->Line));
        table.Add(std::move(entry));
    }
    return table;
}

TTextTable ReadTableFile(const std::string& path) {
    return ParseTable(ReadWholeFile(path, kMaxTableFileSize, "a table file"), path);
}

TTextTable AsciiTable() {
    TTextTable table;
    for (int c = 0x20; c < 0x7F; ++c)
        table.Add({{static_cast<uint8_t>(c)},
                   std::string(1, static_cast<char>(c)),
                   TTableEntryKind::Normal,
                   0});
    return table;
}

std::string RawBytesText(std::span<const uint8_t> bytes) {
    std::string text;
    for (const uint8_t b : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<$%02X>", static_cast<unsigned>(b));
        text += hex;
    }
    return text;
}

// The pieces follow one another without gaps from offset 0. An end token or the stop bytes finish
// the decoding, and bytes after them get no piece.
std::vector<TDecodedPiece> DecodeString(const TTextTable& table, std::span<const uint8_t> bytes,
                                        std::span<const uint8_t> stop) {
    std::vector<TDecodedPiece> pieces;
    size_t at = 0;
    while (at < bytes.size()) {
        const std::span<const uint8_t> rest = bytes.subspan(at);
        // Tested before the table, so the stop bytes win over a longer entry that begins with
        // them. They count only where a piece would start: with stop 00 and an entry 8100, the
        // bytes 81 00 are one piece and decoding goes on.
        if (!stop.empty() && StartsWith(rest, stop)) {
            const TTableEntry* token = table.Exact(stop);
            const bool named = token && token->Kind == TTableEntryKind::End && !token->Text.empty();
            pieces.push_back(
                {TPieceKind::End, at, stop.size(), named ? token->Text : RawBytesText(stop)});
            return pieces;
        }
        const TTableEntry* entry = table.LongestMatch(rest);
        if (!entry) {
            // One byte is given up at a time, so an entry starting at the very next byte is still
            // found.
            pieces.push_back({TPieceKind::Unmatched, at, 1, RawBytesText(rest.first(1))});
            ++at;
            continue;
        }
        const size_t size = entry->Bytes.size();
        switch (entry->Kind) {
        case TTableEntryKind::End:
            pieces.push_back({TPieceKind::End, at, size,
                              entry->Text.empty() ? RawBytesText(rest.first(size)) : entry->Text});
            return pieces;
        case TTableEntryKind::LineBreak:
            // The piece holds the entry's text without the newline, which JoinPieces adds after
            // it.
            pieces.push_back({TPieceKind::LineBreak, at, size, entry->Text});
            break;
        case TTableEntryKind::Normal:
            pieces.push_back({TPieceKind::Text, at, size, entry->Text});
            break;
        }
        at += size;
    }
    return pieces;
}

std::string JoinPieces(const std::vector<TDecodedPiece>& pieces, bool withEnd) {
    std::string text;
    for (const TDecodedPiece& piece : pieces) {
        if (piece.Kind == TPieceKind::End && !withEnd)
            continue;
        text += piece.Text;
        if (piece.Kind == TPieceKind::LineBreak)
            text += '\n';
    }
    return text;
}
