/*
 * Turns the command line into a TCliOptions and writes the option texts of --help and the manual
 * page, all from the rows CliOptionRows() returns. ParseCliOptions registers one CLI11 option per
 * row, lets CLI11 collect raw strings, judges the arguments left over and only then passes the
 * collected values to the rows' Take functions. CliHelpText and CliManualOptions walk the same
 * rows, and ManualPageWithOptions puts the manual entries into a page.
 */
#include "CliOptions.h"

#include <CLI/CLI.hpp>
#include <cstddef>

namespace {

// CLI11's words for the mistakes the tests and the manual page name, in ours.
std::string UsageMessage(const CLI::ParseError& error) {
    // The mistakes are told apart by the wording of CLI11's messages, so a text that fits neither
    // pattern is passed on as it is.
    const std::string what = error.what();
    const size_t colon = what.find(": ");
    // 8 is the length of " missing"; the size test comes first because the subtraction would wrap
    // around for a shorter text.
    if (colon != std::string::npos && what.size() > 8 &&
        what.compare(what.size() - 8, 8, " missing") == 0)
        return "option " + what.substr(0, colon) + " needs a value";
    const std::string override = " was given a disallowed flag override";
    const size_t at = what.find(override);
    if (at != std::string::npos)
        return "option --" + what.substr(0, at) + " takes no value";
    return what;
}

// --help's text before and after the options.
constexpr std::string_view kHelpHead = R"(Usage: vorlix-search [OPTIONS] [CONFIG.cfg]

Finds every pointer to every string of a binary file, such as a game
cartridge image, and prints the file offset of each pointer found, one per
line, in hexadecimal with at least eight digits.

The search is described by the twelve parameter rows of the Vorlix window:
File, TextBlockOffset, TextBlockSize, TextMultiply, StopData, PtrBlockOffset,
PtrBlockSize, PtrSize, PtrReference, PtrStep, PtrInterval and Motorola. They
come from CONFIG.cfg, a configuration file saved by the window (its lines are
taken by position), or, without one, from the window's initial rows, which
search the bundled sample cartridge. A relative File path inside a
configuration file is taken relative to the folder of that file. Numbers are
decimal, or hexadecimal after "$", "x" or "0x"; a size of 0 stands for the
rest of the file; StopData is pairs of hexadecimal digits.

Rows after the twelfth, found by key, say how the console sees the file
(a pointer holds the address of its string, minus PtrReference, in its
PtrSize low bytes; result lines stay file offsets):
  AddressMap   Linear (the default: the file offset), LoROM, HiROM, ExLoROM,
               ExHiROM (SNES), GameBoy (banks of $4000 at $4000, bank 0 at
               0), Banked (banks of BankSize at BankBase); the bank number
               is the address's third byte, so 2-byte pointers are
               bank-local and 3-byte ones carry the bank
  FileHeader   bytes at the start of the file the console does not see,
               such as a SNES copier header ($200) or an iNES header ($10);
               strings inside it have no address (default 0)
  BankSize     Banked: bytes per bank, 1 to $10000 (NES-like: $4000)
  BankBase     Banked: address of a bank's first byte (NES-like: $8000);
               BankBase + BankSize is at most $10000
  TableFile    a table file to decode the strings through, as --table
               names one; a relative path is taken as File's is
For example, the strings of a SNES LoROM image with a copier header and
3-byte pointers, with the blocks and terminator of game.cfg:
  vorlix-search game.cfg --set AddressMap=LoROM --set FileHeader=0x200 \
      --set PtrSize=3 --set PtrStep=3 --set PtrReference=0

Options:
)";
constexpr std::string_view kHelpTail = R"(
Table files are UTF-8 (a byte-order mark is allowed), one entry a line:
  HEX=text           one or more bytes and their text, all after the first
                     "=", spaces kept (80=A, 0400=Cecil)
  /HEX=text, /HEX    an end token: it ends the string
  /=text, /text      an end token without bytes (/<END>), never matched
  *HEX=text, *HEX    a line break: its text, then a new line
Decoding takes the longest entry at each byte; a byte no entry matches shows
as <$XX>; the terminator ends a string and shows as the end token with its
bytes, or as <$XX>. Lines beginning with ( [ { ! @ or $ (other tools'
control codes, table switches and names) are skipped with a note; their
bytes show as <$XX>. Empty lines are skipped; a line with odd or bad hex
digits, without "=", or with bytes an earlier line maps is refused with the
file name and line number (exit status 2).

Ctrl+C stops the search after the current string; what was found until then
is still printed.

Exit status:
  0    the search ran to its end, also when it found nothing (with
       --guess: also when no encoding explains the strings)
  1    a file could not be opened, read or written, or the searched file
       became shorter during the search (what was found before is printed)
  2    bad usage, parameters the search cannot run with, an output file
       that is the searched file or the configuration file, a damaged
       table file, or an insertion script the commands cannot express
  130  the search was stopped with Ctrl+C
)";

// The column where --help's text of an option starts.
constexpr size_t kHelpColumn = 21;

// An option's names as --help writes them: "-o, --output FILE".
std::string HelpNames(const TCliOptionRow& row) {
    std::string names(row.Names);
    // The next search starts past the comma and the blank just inserted: "-o,--output" has its
    // comma at 2, gets the blank at 3 and is searched again from 4.
    for (size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2))
        names.insert(at + 1, " ");
    if (!row.Value.empty())
        names += " " + std::string(row.Value);
    return names;
}

// `text` for troff: each "-" a minus sign, as options are set.
std::string TroffMinus(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '-')
            out += '\\';
        out += c;
    }
    return out;
}

// The tag line of an option's manual entry: its names in bold, the value's
// names in italic and what lies between them ("=", ".tbl") in bold.
std::string ManualTag(const TCliOptionRow& row) {
    std::vector<std::string> names;
    // The last name has no comma, so min ends it at the string's end, and from then passes the
    // size and stops the loop. Testing with <= gives even empty Names one entry, which names[0]
    // below relies on.
    for (size_t from = 0; from <= row.Names.size();) {
        const size_t comma = std::min(row.Names.find(',', from), row.Names.size());
        names.push_back(TroffMinus(row.Names.substr(from, comma - from)));
        from = comma + 1;
    }
    if (names.size() == 1 && row.Value.empty())
        return ".B " + names[0];
    std::string tag = ".BR " + names[0];
    for (size_t k = 1; k < names.size(); ++k)
        tag += " \", \" " + names[k];
    if (row.Value.empty())
        return tag;
    // The value's runs of capitals are what the reader puts in ("KEY",
    // "VALUE"), the rest is typed as it stands ("=", ".tbl").
    const auto placeholder = [](char c) { return c >= 'A' && c <= 'Z'; };
    std::vector<std::string> runs;
    for (const char c : row.Value) {
        // A run ends where capitals change to other characters or back: "KEY=VALUE" gives "KEY",
        // "=" and "VALUE". A new run gets its first character at once, so runs.back()[0] exists at
        // the next comparison.
        if (runs.empty() || placeholder(runs.back()[0]) != placeholder(c))
            runs.emplace_back();
        runs.back() += c;
    }
    // .BR sets its arguments in bold and roman by turns. After several names the next turn is
    // roman, so the whole value goes into that one argument with font changes of its own: FILE
    // becomes " \fIFILE\fR".
    if (names.size() > 1) {
        tag += " \" ";
        for (const std::string& run : runs)
            tag += (placeholder(run[0]) ? "\\fI" : "\\fB") + TroffMinus(run);
        return tag + "\\fR\"";
    }
    // .BI alternates bold and italic: the name, then the runs in turn.
    tag = ".BI " + names[0];
    // The first run takes the italic turn and carries the blank after the name inside its quotes,
    // which fits values that begin with capitals: --set with KEY=VALUE gives .BI \-\-set " KEY" =
    // VALUE.
    for (size_t k = 0; k < runs.size(); ++k)
        tag += k == 0 ? " \" " + runs[k] + "\"" : " " + TroffMinus(runs[k]);
    return tag;
}

} // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
    // Every option collects what it is given, in order; the rows' Take
    // functions store it once the command line is read. The help text is
    // ours (CliHelpText), so CLI11's is off. Unknown options and a second
    // file are left over for the messages below.
    CLI::App app("vorlix-search");
    app.set_help_flag();
    app.allow_extras();
    const std::span<const TCliOptionRow> rows = CliOptionRows();
    // given[k] belongs to rows[k], which the last loop relies on, so each row must add exactly one
    // entry. The pointers are owned by app.
    std::vector<CLI::Option*> given;
    for (const TCliOptionRow& row : rows) {
        const std::string names(row.Names);
        if (row.Kind == TOptionKind::Flag) {
            given.push_back(app.add_flag(names)->disable_flag_override());
        } else {
            // One value per occurrence leaves the argument after it free to be the configuration
            // file, as in "--set PtrSize=3 game.cfg". TakeAll lets an option be repeated and keeps
            // every value for the switch below.
            given.push_back(app.add_option(names)->allow_extra_args(false)->multi_option_policy(
                CLI::MultiOptionPolicy::TakeAll));
        }
    }
    TCliOptions options;
    CLI::Option* config = app.add_option("config", options.configPath);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw EUsageError(UsageMessage(error));
    }

    bool hasConfig = config->count() > 0;
    bool optionsEnded = false;
    // The first "--" is dropped and makes later arguments file names even with a leading dash; a
    // second "--" counts as a name itself. A lone "-" is taken as a name too.
    for (const std::string& arg : app.remaining()) {
        if (arg == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
            throw EUsageError("unknown option " + arg);
        if (hasConfig)
            throw EUsageError("only one configuration file can be given, not also \"" + arg + "\"");
        options.configPath = arg;
        hasConfig = true;
    }
    // An empty argument must not pass for a missing one, since an empty configPath stands for the
    // initial rows.
    if (hasConfig && options.configPath.empty())
        throw EUsageError("the configuration file name is empty");
    // Options are stored in the order of the rows, not of the command line; only the values of one
    // List option keep the order they were given in.
    for (size_t k = 0; k < rows.size(); ++k) {
        if (given[k]->count() == 0)
            continue;
        const std::vector<std::string>& values = given[k]->results();
        switch (rows[k].Kind) {
        case TOptionKind::Flag:
            rows[k].Take(options, "");
            break;
        case TOptionKind::Value:
            // Earlier values are dropped unseen, so Take can refuse only the last one: "-o a.tbl
            // -o b.cfg" stores b.cfg.
            rows[k].Take(options, values.back());
            break;
        case TOptionKind::List:
            for (const std::string& value : values)
                rows[k].Take(options, value);
            break;
        }
    }
    return options;
}

std::string CliHelpText() {
    std::string text(kHelpHead);
    for (const TCliOptionRow& row : CliOptionRows()) {
        std::string line = "  " + HelpNames(row);
        // Pads to the text column but leaves at least two blanks: "  -o, --output FILE" is 19
        // characters long and becomes 21, while a longer one pushes its first help line to the
        // right.
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        for (size_t from = 0; from <= row.Help.size();) {
            const size_t end = std::min(row.Help.find('\n', from), row.Help.size());
            text += line;
            text.append(row.Help, from, end - from);
            text += '\n';
            line.assign(kHelpColumn, ' ');
            from = end + 1;
        }
    }
    text += kHelpTail;
    return text;
}

std::string CliManualOptions() {
    std::string text;
    // troff's .TP takes the next line as the tag and what follows as the indented text, so
    // ManualTag must return a single line.
    for (const TCliOptionRow& row : CliOptionRows())
        text += ".TP\n" + ManualTag(row) + "\n" + std::string(row.Manual) + "\n";
    return text;
}

std::optional<std::string> ManualPageWithOptions(std::string_view page) {
    // With the line break included, the placeholder has to end its line, and the break goes away
    // with it, as the entries bring their own.
    const std::string line = std::string(kManualOptionsLine) + "\n";
    size_t at = page.find(line);
    // A match in the middle of a line does not count; the search goes on one character later until
    // a match starts the page or follows a line break.
    while (at != std::string_view::npos && at > 0 && page[at - 1] != '\n')
        at = page.find(line, at + 1);
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::string(page.substr(0, at)) + CliManualOptions() +
           std::string(page.substr(at + line.size()));
}
