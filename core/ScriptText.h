#pragma once

#include "core/TableFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Script text that an inserter reads back as the bytes it was decoded from.
//
// An inserter encodes each line of script text on its own (a line end is no
// byte), from left to right: "<$XX>" is the byte XX; otherwise the table
// entry with the longest text that the rest of the line begins with gives its
// bytes. An entry without text is never taken, and where two entries with
// different bytes share the longest text an inserter may take either. Text
// written as decoded therefore need not read back: the letters of two
// entries may spell a third ("t" "h" read as the entry "th"), a text may
// hold "<$41>" or another entry's text, an entry may have none.

// A table seen from the text side: which entry an inserter takes where.
class TScriptTable {
public:
    explicit TScriptTable(const TTextTable& table);

    const TTextTable& Table() const { return table_; }

    // What an inserter takes at `at` of `line`: the characters it reads and
    // their bytes.
    struct TReading {
        size_t Length = 0;
        const std::vector<uint8_t>* EntryBytes = nullptr; // null: the byte of "<$XX>"
        uint8_t Raw = 0;
        std::span<const uint8_t> Bytes() const {
            return EntryBytes ? std::span<const uint8_t>(*EntryBytes)
                              : std::span<const uint8_t>(&Raw, 1);
        }
    };
    // Empty where it takes nothing it could be sure of: no entry matches,
    // the longest text is two entries', or the entry has no bytes (an end
    // token without bytes).
    std::optional<TReading> Read(std::string_view line, size_t at) const;

    // The most characters one reading can take: the longest entry text, at
    // least the five of "<$XX>".
    size_t LongestReading() const { return longest_; }

private:
    struct TNode {
        int32_t FirstChild = -1;
        int32_t Next = -1;
        int32_t Entry = -1;  // index into the table's entries
        bool Shared = false; // the text of entries with different bytes
        char Letter = 0;
    };

    void Insert(const std::string& text, int32_t entry);

    const TTextTable& table_;
    std::vector<TNode> nodes_;
    std::vector<int32_t> rootChildren_ = std::vector<int32_t>(256, -1);
    size_t longest_ = 5;
};

// The text of `pieces` (DecodeString of `bytes` through `table.Table()`) that
// an inserter reads back as `bytes`: each piece as its text where it reads
// back so, and as "<$XX>" bytes elsewhere; after a line break "\n". No line
// begins as a command ("#") or a comment ("//") would; the text ends without
// a line end.
std::string ScriptText(const TScriptTable& table, const std::vector<TDecodedPiece>& pieces,
                       std::span<const uint8_t> bytes);
