#pragma once

#include "core/Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Table files map a game's bytes to text, one entry a line, in the form that
// dumpers and inserters of translations share:
//   HEX=text      one or more whole bytes (80=A, 0400=Cecil); the text is the
//                 rest of the line after the first "=", spaces kept
//   /HEX=text     an end token: the entry ends a string ("/HEX" alone: no text)
//   /=text, /TEXT an end token without bytes (/<END>): the inserter's own
//                 mark for a string's end, never matched against bytes
//   *HEX=text     a line break ("*HEX" alone: no text)
// The file is UTF-8, with or without a byte-order mark; CR LF, LF and CR end
// lines; empty lines (also of spaces only) are skipped. Lines that begin with
// "(", "[", "{", "!", "@" or "$" are other tools' extensions (control codes
// with parameters, table switches, table names, ...): they are skipped and
// their bytes read as unmatched bytes.

class ETableError final : public EVorlixError {
public:
    using EVorlixError::EVorlixError;
};

enum class TTableEntryKind : uint8_t { Normal, End, LineBreak };

struct TTableEntry {
    std::vector<uint8_t> Bytes; // empty only for an end token without bytes
    std::string Text;           // UTF-8
    TTableEntryKind Kind = TTableEntryKind::Normal;
    int Line = 0; // in the table file, from 1
};

class TTextTable {
public:
    // Adds an entry; false when an entry with the same bytes exists (an end
    // token without bytes never collides).
    bool Add(TTableEntry entry);

    // The entry with the most bytes that `bytes` begins with, or null.
    const TTableEntry* LongestMatch(std::span<const uint8_t> bytes) const;
    // The entry whose bytes are exactly `bytes`, or null.
    const TTableEntry* Exact(std::span<const uint8_t> bytes) const;
    // Add, LongestMatch and Exact take time in the bytes they read (for
    // LongestMatch at most those of the longest entry), not in the number of
    // entries.

    const std::vector<TTableEntry>& Entries() const { return entries_; }
    // Lines skipped as other tools' extensions, from 1.
    const std::vector<int>& SkippedLines() const { return skipped_; }
    void NoteSkipped(int line) { skipped_.push_back(line); }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // A node of the trie of the entries' bytes, with every run of nodes
    // that have one child and no entry folded into one edge: the edge into
    // a node is `LabelSize` bytes of entry `LabelEntry`'s bytes from
    // `LabelBegin` (its first byte the key among its parent's children), and
    // the path from the root spells the bytes of `Entry`, or of no entry
    // (kNone). A lookup follows one node per entry that shares the bytes it
    // has read and compares the edges' bytes as blocks, so it takes time in
    // those bytes, not in the number of entries; it ends where no entry
    // below fits in the bytes it is given.
    struct TNode {
        uint32_t Entry = kNone;
        uint32_t Children = 0;
        uint32_t LabelEntry = kNone;
        uint32_t LabelBegin = 0;
        uint32_t LabelSize = 0;
        size_t ShortestBelow = SIZE_MAX; // bytes of the shortest entry at or below
    };

    // The node after `node` whose edge begins with `byte`, or kNone.
    uint32_t Child(uint32_t node, uint8_t byte) const;
    void SetChild(uint32_t node, uint8_t byte, uint32_t child);
    std::span<const uint8_t> Label(uint32_t node) const;
    // Whether `bytes` go on from `at` with the whole edge into `node`.
    bool FollowsLabel(uint32_t node, std::span<const uint8_t> bytes, size_t at) const;
    // The node whose path is the bytes of entries_[entry], made where it is
    // missing.
    uint32_t MakePath(uint32_t entry);

    std::vector<TTableEntry> entries_;
    std::vector<TNode> nodes_ = std::vector<TNode>(1); // the root first
    std::array<uint32_t, 256> rootChildren_ = MissingChildren();
    std::unordered_map<uint64_t, uint32_t> children_; // below the root: node << 8 | byte
    std::vector<int> skipped_;

    static std::array<uint32_t, 256> MissingChildren() {
        std::array<uint32_t, 256> none;
        none.fill(kNone);
        return none;
    }
};

// Reads the text of a table file. `fileName` goes into the messages. Throws
// ETableError "FILE:LINE: ..." for a line that is no entry: hex digits of odd
// number or with other characters, a normal entry without "=", bytes that an
// earlier line already maps, text that is not UTF-8.
TTextTable ParseTable(std::string_view content, const std::string& fileName);

// ParseTable of the file at `path`. Throws EFileError "Cannot open file
// \"PATH\". REASON" when it cannot be read.
TTextTable ReadTableFile(const std::string& path);

// The table that shows printable ASCII (20-7E) as itself.
TTextTable AsciiTable();

// One step of decoding: an entry's text, an unmatched byte as "<$XX>", a line
// break, or the end of the string.
enum class TPieceKind : uint8_t { Text, Unmatched, LineBreak, End };

struct TDecodedPiece {
    TPieceKind Kind = TPieceKind::Text;
    size_t Offset = 0; // of its bytes in the decoded span
    size_t Size = 0;   // bytes it stands for
    std::string Text;  // what it shows; "<$XX>" for each byte of an unmatched
                       // byte and of an end without text
};

// Decodes a string that begins at the start of `bytes` and runs at most to
// their end: at each byte the terminator `stop` (when not empty) ends the
// string; otherwise the longest table entry that matches is taken, and an
// end token among them ends the string too; a byte that no entry matches is
// one Unmatched piece. An End piece, when there is one, comes last: the
// text of the end token, or of the table's end token with the terminator's
// bytes, or the terminator as "<$XX>" bytes.
std::vector<TDecodedPiece> DecodeString(const TTextTable& table, std::span<const uint8_t> bytes,
                                        std::span<const uint8_t> stop);

// The texts of the pieces, in order, a line break as its text and "\n"; the
// End piece only when `withEnd`.
std::string JoinPieces(const std::vector<TDecodedPiece>& pieces, bool withEnd);

// "<$XX>" for each byte.
std::string RawBytesText(std::span<const uint8_t> bytes);
