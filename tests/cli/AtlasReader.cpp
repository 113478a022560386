/*
 * Interprets Atlas insertion scripts far enough to tell which text goes where and which pointer
 * bytes would be written, without touching an image. ReadAtlasScript passes the script line by
 * line through a TScriptReader, which keeps the settings made by commands and uses AtlasMapAddress
 * to work out each pointer. TAtlasTable separately parses the contents of a table file and encodes
 * text with it; the script reader only records that file's name. ReadDumpTexts splits a dump into
 * its texts. Malformed scripts, tables and unencodable texts are reported by throwing
 * EAtlasScriptError.
 */
#include "tests/cli/AtlasReader.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

// Strips spaces and tabs only; a carriage return stays. Blank text gives an empty string.
std::string Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Serves for one script: Read adds to the members and resets none of them. The script is held as a
// view, so its characters must outlive the reader.
class TScriptReader {
public:
    explicit TScriptReader(std::string_view script) : script_(script) {}

    // The first characters of a line decide its kind, with no indentation skipped: " #JMP($0)" is
    // text, not a command. A last line without a line end is read too, and line_ counts from 1 for
    // the error messages.
    TAtlasScript Read() {
        size_t at = 0;
        while (at < script_.size()) {
            ++line_;
            size_t end = script_.find('\n', at);
            if (end == std::string_view::npos)
                end = script_.size();
            std::string_view line = script_.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.starts_with("//"))
                continue;
            if (line.starts_with("#"))
                Command(line);
            else
                Text(line);
        }
        return result_;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw EAtlasScriptError("line " + std::to_string(line_) + ": " + why);
    }

    // Blank lines are ignored only before the first #JMP. After it they belong to the block's text
    // and need an active table like other text. Each line gets a '\n', even the script's last one.
    void Text(std::string_view line) {
        if (result_.Blocks.empty()) {
            if (Trim(line).empty())
                return;
            Fail("text before any #JMP");
        }
        if (!activeTable_)
            Fail("text without an active table");
        result_.Blocks.back().Text += std::string(line) + "\n";
    }

    // Splits at commas outside quotes, so "#WRITE(ptr, $10)" gives "ptr" and "$10". The quotes
    // stay in the arguments for Quoted to check. Empty parentheses give one empty argument, not
    // none. `name` is filled for the error message.
    std::vector<std::string> Arguments(std::string_view line, std::string& name, size_t count) {
        const size_t open = line.find('(');
        if (open == std::string_view::npos || Trim(line).back() != ')')
            Fail("no argument list");
        name = std::string(line.substr(1, open - 1));
        // The last ')' is taken, so a quoted file name may contain parentheses. The check above
        // made ')' the last character that is not blank, so it lies after the '(' and the length
        // cannot go below zero.
        const std::string_view inside = line.substr(open + 1, line.find_last_of(')') - open - 1);
        std::vector<std::string> args;
        std::string current;
        bool quoted = false;
        for (const char c : inside) {
            if (c == '"')
                quoted = !quoted;
            if (c == ',' && !quoted) {
                args.push_back(Trim(current));
                current.clear();
            } else {
                current += c;
            }
        }
        if (quoted)
            Fail("a quote is not closed");
        args.push_back(Trim(current));
        if (args.size() != count)
            Fail("#" + name + " takes " + std::to_string(count) + " arguments");
        return args;
    }

    // The size check keeps a lone quote from passing as both the opening and the closing one.
    std::string Quoted(const std::string& arg) const {
        if (arg.size() < 2 || arg.front() != '"' || arg.back() != '"')
            Fail(arg + " is not a quoted text");
        return arg.substr(1, arg.size() - 2);
    }

    // The sign comes after the dollar: "$-8000000" is minus 0x8000000, while "-$10" is refused.
    // Checking the digits first matters because stoull would stop quietly at the first bad
    // character and read "12x" as 12.
    int64_t Number(const std::string& arg) const {
        std::string digits = arg;
        int base = 10;
        if (digits.starts_with("$")) {
            digits.erase(0, 1);
            base = 16;
        }
        bool negative = false;
        if (digits.starts_with("-")) {
            negative = true;
            digits.erase(0, 1);
        }
        if (digits.empty() ||
            digits.find_first_not_of(base == 16 ? "0123456789ABCDEFabcdef" : "0123456789") !=
                std::string::npos)
            Fail(arg + " is not a number");
        const int64_t value = static_cast<int64_t>(std::stoull(digits, nullptr, base));
        return negative ? -value : value;
    }

    // Tables and pointers share one set of names, so a name has the type of its latest #VAR.
    void Declared(const std::string& name, const std::string& type) const {
        const auto it = vars_.find(name);
        if (it == vars_.end() || it->second != type)
            Fail(name + " is no " + type + " variable");
    }

    // Carries out one command and enforces the order: #VAR before a name is used, #ADDTBL before
    // #ACTIVETBL, #CREATEPTR and #JMP before #WRITE. A command without '(' gets an empty name here
    // and ends as unknown.
    void Command(std::string_view line) {
        std::string name;
        const size_t open = line.find('(');
        const std::string command(line.substr(1, open == std::string_view::npos ? 0 : open - 1));
        if (command == "VAR") {
            const auto args = Arguments(line, name, 2);
            if (args[1] != "TABLE" && args[1] != "CUSTOMPOINTER")
                Fail("unknown variable type " + args[1]);
            vars_[args[0]] = args[1];
        } else if (command == "ADDTBL") {
            const auto args = Arguments(line, name, 2);
            Declared(args[1], "TABLE");
            result_.TableFile = Quoted(args[0]);
            tables_[args[1]] = result_.TableFile;
        } else if (command == "ACTIVETBL") {
            const auto args = Arguments(line, name, 1);
            Declared(args[0], "TABLE");
            if (!tables_.count(args[0]))
                Fail("table " + args[0] + " has no file");
            activeTable_ = true;
        } else if (command == "CREATEPTR") {
            const auto args = Arguments(line, name, 4);
            Declared(args[0], "CUSTOMPOINTER");
            if (Quoted(args[1]) != "LINEAR")
                Fail("pointer type " + args[1] + " is not LINEAR");
            result_.Offsetting = Number(args[2]);
            result_.Bits = static_cast<int>(Number(args[3]));
            if (result_.Bits != 8 && result_.Bits != 16 && result_.Bits != 24 && result_.Bits != 32)
                Fail("a pointer of " + args[3] + " bits");
            // Only one pointer is kept: a later #CREATEPTR replaces its name, width and
            // offsetting, and #WRITE then refuses the earlier name.
            pointer_ = args[0];
        } else if (command == "HDR") {
            result_.Header = static_cast<uint64_t>(Number(Arguments(line, name, 1)[0]));
        } else if (command == "SMA") {
            result_.Map = Quoted(Arguments(line, name, 1)[0]);
            if (result_.Map != "LOROM00" && result_.Map != "HIROM" && result_.Map != "GB")
                Fail("unknown address map " + result_.Map);
        } else if (command == "ENDIANSWAP") {
            const std::string value = Quoted(Arguments(line, name, 1)[0]);
            if (value != "TRUE" && value != "FALSE")
                Fail("#ENDIANSWAP takes \"TRUE\" or \"FALSE\"");
            result_.Swapped = value == "TRUE";
        } else if (command == "JMP") {
            const auto position = static_cast<uint64_t>(Number(Arguments(line, name, 1)[0]));
            result_.Blocks.push_back({position, {}});
        } else if (command == "WRITE") {
            const auto args = Arguments(line, name, 2);
            if (pointer_.empty() || args[0] != pointer_)
                Fail(args[0] + " is no created pointer");
            if (result_.Blocks.empty())
                Fail("#WRITE before any #JMP");
            // The pointer leads to where the latest #JMP went, however much text has followed it.
            const uint64_t position = result_.Blocks.back().Position;
            Write(position, static_cast<uint64_t>(Number(args[1])));
        } else {
            Fail("unknown command " + std::string(line));
        }
    }

    // Uses the settings in force at this #WRITE; later commands do not alter bytes already
    // recorded. With a header of 0x200 and map LOROM00, position 0x8200 becomes offset 0x8000 and
    // address 0x18000; with no offsetting, 24 bits give 00 80 01, or 01 80 00 when swapped.
    void Write(uint64_t position, uint64_t offset) {
        if (position < result_.Header)
            Fail("a position inside the header");
        const uint32_t address = AtlasMapAddress(result_.Map, position - result_.Header);
        // Unsigned arithmetic wraps, so a negative offsetting adds: 0x40000 with -0x8000000 gives
        // 0x08040000.
        const uint32_t value = address - static_cast<uint32_t>(result_.Offsetting);
        const int count = result_.Bits / 8;
        std::vector<uint8_t> bytes;
        // Lowest byte first; address bits above the pointer's width are dropped.
        for (int k = 0; k < count; ++k)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * k)));
        if (result_.Swapped)
            bytes = std::vector<uint8_t>(bytes.rbegin(), bytes.rend());
        result_.Writes.push_back({position, offset, bytes});
    }

    std::string_view script_;
    int line_ = 0;
    TAtlasScript result_;
    std::map<std::string, std::string> vars_;
    std::map<std::string, std::string> tables_;
    bool activeTable_ = false;
    std::string pointer_;
};

} // namespace

// Takes an offset without the header. HIROM turns 0x12345 into 0xC12345. GB turns 0x8123 into bank
// 2, 0x24123, and leaves bank 0 as it is. With another name, the empty one included, the offset
// itself is the address.
uint32_t AtlasMapAddress(const std::string& map, uint64_t a) {
    const auto low = static_cast<uint32_t>(a);
    if (map == "LOROM00")
        return ((low << 1) & 0x7F0000u) | (low & 0x7FFFu) | 0x8000u;
    if (map == "HIROM")
        return low | 0xC00000u;
    if (map == "GB") {
        const uint64_t bank = a / 0x4000;
        return bank == 0 ? low : static_cast<uint32_t>(bank << 16) | (0x4000u + low % 0x4000u);
    }
    return low;
}

TAtlasScript ReadAtlasScript(std::string_view script) {
    return TScriptReader(script).Read();
}

namespace {

// Ends lines at CR, LF or the pair, which counts as one end. Empty lines are kept, but a line end
// at the very end adds no further line. The views point into `text`.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end;
        if (at < text.size())
            at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    return lines;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Empty input, an odd number of digits and a foreign character all give nullopt, which lets the
// callers try another reading of the text.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view hex) {
    if (hex.empty() || hex.size() % 2 != 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t k = 0; k < hex.size(); k += 2) {
        const int high = HexDigit(hex[k]);
        const int low = HexDigit(hex[k + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace

// Builds the map from text to bytes that Encode searches: "41=A" stores the byte 41 under "A". A
// leading '/' or '*' is removed before the hex digits are read, and lines that are blank or start
// with one of the listed signs are skipped.
TAtlasTable::TAtlasTable(std::string_view file) {
    // A byte order mark would otherwise become part of the first line's hex digits.
    if (file.starts_with("\xEF\xBB\xBF"))
        file.remove_prefix(3);
    for (std::string_view line : Lines(file)) {
        if (Trim(line).empty() || std::string_view("([{!@$").find(line[0]) != std::string::npos)
            continue;
        const bool end = line[0] == '/';
        if (end || line[0] == '*')
            line.remove_prefix(1);
        // Only the first '=' divides the line, so "3D==" gives the text "=".
        const size_t eq = line.find('=');
        const std::string_view hex = line.substr(0, eq);
        std::string text = eq == std::string_view::npos ? "" : std::string(line.substr(eq + 1));
        std::optional<std::vector<uint8_t>> bytes = HexBytes(hex);
        if (!bytes && end && hex.empty())
            bytes.emplace(); // "/=text"
        // "/END" becomes a text without bytes. "/FF" was already read as hex above, and "/ABC",
        // all hex digits but an odd number of them, is still refused below.
        if (!bytes && end && eq == std::string_view::npos &&
            line.find_first_not_of("0123456789ABCDEFabcdef") != std::string_view::npos) {
            bytes.emplace(); // "/text"
            text = std::string(line);
        }
        if (!bytes)
            throw EAtlasScriptError("table line \"" + std::string(line) + "\" is no entry");
        if (text.empty())
            continue;
        // Repeated identical entries are kept once. Different bytes for the same text are all
        // kept, so that Encode can refuse the ambiguity instead of choosing silently.
        std::vector<std::vector<uint8_t>>& spelt = byText_[text];
        if (std::find(spelt.begin(), spelt.end(), *bytes) == spelt.end())
            spelt.push_back(*bytes);
        longest_ = std::max(longest_, text.size());
    }
}

// Takes the longest entry that matches at each place and never goes back on a choice. Line ends
// produce no bytes and no entry can match across one. An entry without bytes uses up its text and
// adds nothing.
std::vector<uint8_t> TAtlasTable::Encode(std::string_view text) const {
    std::vector<uint8_t> bytes;
    size_t from = 0;
    while (from <= text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(from, end - from);
        size_t at = 0;
        while (at < line.size()) {
            // "<$1F>" stands for the raw byte 1F and goes before any table entry. If the two
            // characters are not hex digits, the text is looked up in the table like other text.
            if (line.compare(at, 2, "<$") == 0 && at + 5 <= line.size() && line[at + 4] == '>') {
                if (const auto raw = HexBytes(line.substr(at + 2, 2))) {
                    bytes.push_back((*raw)[0]);
                    at += 5;
                    continue;
                }
            }
            // Starts from the longest text in the table, or what is left of the line, and
            // shortens: with entries "a" and "ab", the text "ab" uses the second. Reaching 0 means
            // that nothing matches, as is also the case with an empty table.
            size_t size = std::min(longest_, line.size() - at);
            auto found = byText_.end();
            for (; size > 0; --size)
                if ((found = byText_.find(line.substr(at, size))) != byText_.end())
                    break;
            if (size == 0)
                throw EAtlasScriptError("no entry spells \"" + std::string(line.substr(at)) + "\"");
            if (found->second.size() > 1)
                throw EAtlasScriptError("\"" + found->first + "\" in \"" + std::string(line) +
                                        "\" is the text of more than one entry");
            bytes.insert(bytes.end(), found->second[0].begin(), found->second[0].end());
            at += size;
        }
        from = end + 1;
    }
    return bytes;
}

// Each unbroken run of lines starting with "//" opens one new text, however many lines it has, and
// the lines up to the next run belong to it. Lines before the first run are dropped. Blank lines
// count, so two runs with one between them give the text "\n".
std::vector<std::string> ReadDumpTexts(std::string_view dump) {
    std::vector<std::string> texts;
    bool inComments = false;
    size_t at = 0;
    while (at < dump.size()) {
        size_t end = dump.find('\n', at);
        if (end == std::string_view::npos)
            end = dump.size();
        const std::string_view line = dump.substr(at, end - at);
        at = end + 1;
        const bool comment = line.starts_with("//");
        if (comment && !inComments)
            texts.emplace_back();
        inComments = comment;
        if (!comment && !texts.empty())
            texts.back() += std::string(line) + "\n";
    }
    return texts;
}
