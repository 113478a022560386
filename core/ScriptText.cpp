#include "core/ScriptText.h"

#include "common/AsciiText.h"

#include <algorithm>

namespace {

bool ReadsAsCommand(const std::string& text) {
    return text.starts_with("#") || text.starts_with("//") || text == "/";
}

// One line of script text, written piece by piece while the inserter's
// reading of it follows behind. A reading is final once the longest reading
// fits in the text after it, or once the line is whole; where it does not
// give the piece's bytes, a piece is written as bytes instead and the text
// after it written again. Pieces only ever turn into bytes, and a line of
// bytes alone reads back, so this ends; each turn takes back no more than
// the longest reading and a piece.
class TLineWriter {
public:
    TLineWriter(const TScriptTable& table, std::span<const TDecodedPiece> pieces,
                std::span<const uint8_t> bytes)
        : table_(table), pieces_(pieces), bytes_(bytes), raw_(pieces.size()),
          starts_(pieces.size()) {
        for (size_t k = 0; k < pieces.size(); ++k)
            raw_[k] = pieces[k].Kind == TPieceKind::Unmatched || pieces[k].Text.empty();
        if (!pieces.empty()) {
            // The inserter would take the line for a command or a comment.
            if (ReadsAsCommand(pieces[0].Text))
                raw_[0] = true;
            first_ = pieces.front().Offset;
            end_ = pieces.back().Offset + pieces.back().Size;
        }
        byte_ = first_;
    }

    std::string Write() {
        size_t next = 0;
        while (next < pieces_.size()) {
            const TDecodedPiece& piece = pieces_[next];
            starts_[next] = text_.size();
            text_ +=
                raw_[next] ? RawBytesText(bytes_.subspan(piece.Offset, piece.Size)) : piece.Text;
            ++next;
            if (const std::optional<size_t> wrong = Follow(next == pieces_.size()))
                next = Escape(*wrong, next);
        }
        return std::move(text_);
    }

private:
    struct TReadingStart {
        size_t At = 0;   // in the text
        size_t Byte = 0; // in the bytes
    };

    // Reads on as far as the text decides; where a reading does not give
    // the bytes, or the whole line leaves bytes unread, its position.
    std::optional<size_t> Follow(bool whole) {
        const size_t lookahead = table_.LongestReading();
        while (read_ < text_.size() && (whole || text_.size() - read_ >= lookahead)) {
            const std::optional<TScriptTable::TReading> reading = table_.Read(text_, read_);
            if (!reading)
                return read_;
            const std::span<const uint8_t> got = reading->Bytes();
            if (got.size() > end_ - byte_ || got[0] != bytes_[byte_] ||
                !std::equal(got.begin() + 1, got.end(), bytes_.begin() + byte_ + 1))
                return read_;
            readings_.push_back({read_, byte_});
            read_ += reading->Length;
            byte_ += got.size();
        }
        if (whole && byte_ != end_)
            return read_;
        return std::nullopt;
    }

    // Writes as bytes the piece in which the reading at `at` went wrong;
    // the piece to write next.
    size_t Escape(size_t at, size_t written) {
        size_t piece = PieceAt(at, written);
        // A reading goes wrong in a piece written as text; at "<$XX>" only
        // when an earlier reading ran into it from the text before.
        while (raw_[piece]) {
            const auto before =
                std::lower_bound(readings_.begin(), readings_.end(), at,
                                 [](const TReadingStart& r, size_t value) { return r.At < value; });
            if (before == readings_.begin())
                return EscapeAll();
            at = std::prev(before)->At;
            piece = PieceAt(at, written);
        }
        raw_[piece] = true;
        text_.resize(starts_[piece]);
        // Readings that looked at the text taken back are read again.
        const size_t lookahead = table_.LongestReading();
        while (!readings_.empty() && readings_.back().At + lookahead > starts_[piece]) {
            read_ = readings_.back().At;
            byte_ = readings_.back().Byte;
            readings_.pop_back();
        }
        return piece;
    }

    size_t EscapeAll() {
        std::fill(raw_.begin(), raw_.end(), uint8_t{1});
        text_.clear();
        readings_.clear();
        read_ = 0;
        byte_ = first_;
        return 0;
    }

    // The piece whose text holds `at`; the last written one for the end.
    size_t PieceAt(size_t at, size_t written) const {
        const auto end = starts_.begin() + static_cast<std::ptrdiff_t>(written);
        return static_cast<size_t>(std::upper_bound(starts_.begin(), end, at) - starts_.begin()) -
               1;
    }

    const TScriptTable& table_;
    std::span<const TDecodedPiece> pieces_;
    std::span<const uint8_t> bytes_;
    std::vector<uint8_t> raw_; // written as "<$XX>"
    std::vector<size_t> starts_;
    std::vector<TReadingStart> readings_;
    std::string text_;
    size_t first_ = 0;
    size_t end_ = 0;
    size_t read_ = 0;
    size_t byte_ = 0;
};

} // namespace

TScriptTable::TScriptTable(const TTextTable& table) : table_(table) {
    const std::vector<TTableEntry>& entries = table.Entries();
    for (size_t k = 0; k < entries.size(); ++k) {
        if (entries[k].Text.empty())
            continue;
        Insert(entries[k].Text, static_cast<int32_t>(k));
        longest_ = std::max(longest_, entries[k].Text.size());
    }
}

void TScriptTable::Insert(const std::string& text, int32_t entry) {
    const auto first = static_cast<uint8_t>(text[0]);
    int32_t node = rootChildren_[first];
    if (node < 0) {
        node = static_cast<int32_t>(nodes_.size());
        nodes_.push_back({-1, -1, -1, false, text[0]});
        rootChildren_[first] = node;
    }
    for (size_t k = 1; k < text.size(); ++k) {
        int32_t child = nodes_[node].FirstChild;
        while (child >= 0 && nodes_[child].Letter != text[k])
            child = nodes_[child].Next;
        if (child < 0) {
            child = static_cast<int32_t>(nodes_.size());
            nodes_.push_back({-1, nodes_[node].FirstChild, -1, false, text[k]});
            nodes_[node].FirstChild = child;
        }
        node = child;
    }
    TNode& end = nodes_[node];
    if (end.Entry < 0)
        end.Entry = entry;
    else if (table_.Entries()[end.Entry].Bytes != table_.Entries()[entry].Bytes)
        end.Shared = true;
}

std::optional<TScriptTable::TReading> TScriptTable::Read(std::string_view line, size_t at) const {
    if (line[at] == '<' && at + 5 <= line.size() && line[at + 1] == '$' && line[at + 4] == '>') {
        const int high = HexDigitValue(line[at + 2]);
        const int low = HexDigitValue(line[at + 3]);
        if (high >= 0 && low >= 0)
            return TReading{5, nullptr, static_cast<uint8_t>(high * 16 + low)};
    }
    int32_t best = -1;
    size_t bestLength = 0;
    int32_t node = rootChildren_[static_cast<uint8_t>(line[at])];
    size_t next = at + 1;
    while (node >= 0) {
        if (nodes_[node].Entry >= 0) {
            best = node;
            bestLength = next - at;
        }
        if (next == line.size())
            break;
        int32_t child = nodes_[node].FirstChild;
        while (child >= 0 && nodes_[child].Letter != line[next])
            child = nodes_[child].Next;
        node = child;
        ++next;
    }
    if (best < 0 || nodes_[best].Shared)
        return std::nullopt;
    const TTableEntry& entry = table_.Entries()[nodes_[best].Entry];
    if (entry.Bytes.empty())
        return std::nullopt;
    return TReading{bestLength, &entry.Bytes, 0};
}

std::string ScriptText(const TScriptTable& table, const std::vector<TDecodedPiece>& pieces,
                       std::span<const uint8_t> bytes) {
    std::string text;
    size_t first = 0;
    for (size_t k = 0; k <= pieces.size(); ++k) {
        const bool lineEnd = k < pieces.size() && pieces[k].Kind == TPieceKind::LineBreak;
        if (!lineEnd && k < pieces.size())
            continue;
        const size_t end = lineEnd ? k + 1 : k;
        const std::span<const TDecodedPiece> line(pieces.data() + first, end - first);
        text += TLineWriter(table, line, bytes).Write();
        if (lineEnd)
            text += '\n';
        first = end;
    }
    return text;
}
