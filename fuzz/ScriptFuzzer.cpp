// Feeds each input to the script text writer and reads what it writes back
// with the tests' own inserter reader, stopping where the two disagree. The
// input is a table's text, a byte 0, then the bytes of a string.
#include "FuzzCheck.h"
#include "core/ScriptText.h"
#include "tests/cli/AtlasReader.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    if (zero == std::string_view::npos)
        return 0;
    const std::string_view tableText = input.substr(0, zero);
    const std::span<const uint8_t> bytes(data + zero + 1, size - zero - 1);

    TTextTable table;
    try {
        table = ParseTable(tableText, "f.tbl");
    } catch (const ETableError&) {
        return 0;
    }
    const std::vector<TDecodedPiece> pieces = DecodeString(table, bytes, {});
    const size_t decoded = pieces.empty() ? 0 : pieces.back().Offset + pieces.back().Size;
    const std::string text = ScriptText(TScriptTable(table), pieces, bytes.first(decoded));

    size_t line = 0;
    while (line < text.size()) {
        Require(text.compare(line, 1, "#") != 0 && text.compare(line, 2, "//") != 0,
                "a line reads as a command or a comment");
        const size_t end = text.find('\n', line);
        line = end == std::string::npos ? text.size() : end + 1;
    }
    std::vector<uint8_t> encoded;
    try {
        encoded = TAtlasTable(tableText).Encode(text);
    } catch (const EAtlasScriptError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Require(false, "the text does not read back");
    }
    Require(std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.begin() + decoded) &&
                encoded.size() == decoded,
            "the text reads back as other bytes");
    return 0;
}
