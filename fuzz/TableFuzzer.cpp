// Feeds each input to the table reader and decodes bytes through what it
// reads, stopping at the first broken promise of theirs. The input is the
// table's text, a byte 0, then the terminator's length (0 to 3) and bytes,
// then the bytes to decode.
#include "FuzzCheck.h"
#include "core/TableFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    // Without a byte 0, zero is npos, so the whole input becomes table text and rest stays empty;
    // the parser still runs and decoding gets no bytes.
    const std::string_view tableText = input.substr(0, zero);
    std::span<const uint8_t> rest;
    if (zero != std::string_view::npos)
        rest = std::span<const uint8_t>(data + zero + 1, size - zero - 1);

    TTextTable table;
    try {
        table = ParseTable(tableText, "f.tbl");
    } catch (const ETableError& e) {
        const std::string message = e.what();
        Require(message.starts_with("f.tbl:") && message.size() > 6 && message[6] >= '1' &&
                    message[6] <= '9',
                "a refusal names no line");
        return 0;
    }
    for (const TTableEntry& entry : table.Entries())
        Require(!entry.Bytes.empty() || entry.Kind == TTableEntryKind::End,
                "an entry without bytes that is no end token");

    std::span<const uint8_t> stop;
    if (!rest.empty()) {
        // The cap by what follows the length byte keeps both subspan calls in range. For rest = 07
        // 41 42, 7 % 4 asks for 3 bytes but 2 are left, so stop is 41 42 and rest becomes empty.
        const size_t length = std::min<size_t>(rest[0] % 4, rest.size() - 1);
        stop = rest.subspan(1, length);
        rest = rest.subspan(1 + length);
    }
    const std::vector<TDecodedPiece> pieces = DecodeString(table, rest, stop);
    size_t at = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        const TDecodedPiece& piece = pieces[k];
        Require(piece.Offset == at && piece.Size > 0, "pieces leave a gap or overlap");
        Require(piece.Offset + piece.Size <= rest.size(), "a piece reaches past the bytes");
        const std::span<const uint8_t> bytes = rest.subspan(piece.Offset, piece.Size);
        switch (piece.Kind) {
        case TPieceKind::Unmatched:
            Require(piece.Size == 1 && !table.LongestMatch(bytes) &&
                        piece.Text == RawBytesText(bytes),
                    "an unmatched byte has an entry or the wrong text");
            break;
        case TPieceKind::Text:
        case TPieceKind::LineBreak: {
            // The match is sought from the piece's start to the end of the bytes, not just within
            // the piece, so a longer entry that the decoder passed over shows up here.
            const TTableEntry* entry = table.LongestMatch(rest.subspan(at));
            Require(entry && entry->Bytes.size() == piece.Size && entry->Text == piece.Text,
                    "a piece is not the longest entry");
            break;
        }
        case TPieceKind::End:
            Require(k + 1 == pieces.size(), "the end is not the last piece");
            break;
        }
        at += piece.Size;
    }
    // After an end piece, bytes may remain undecoded. Without one the pieces must cover rest
    // completely, which also holds for an empty rest with no pieces, since 0 == 0.
    Require(!pieces.empty() && pieces.back().Kind == TPieceKind::End ? true : at == rest.size(),
            "the decoding stopped before the end without an end");
    return 0;
}
