#include "CliOptions.h"

#include "common/AsciiText.h"
#include "core/AddressMapRows.h"
#include "core/ParamRows.h"

#include <CLI/CLI.hpp>

namespace {

// The parameter key `key` names, spelt as the grid spells it.
std::string ParamKeyOf(std::string_view key) {
    for (std::string_view known : ParamKeys)
        if (SameText(key, known))
            return std::string(known);
    for (std::string_view known : AddressMapKeys)
        if (SameText(key, known))
            return std::string(known);
    throw EUsageError("--set: unknown parameter \"" + std::string(key) +
                      "\"; the parameters are File, TextBlockOffset, TextBlockSize, "
                      "TextMultiply, StopData, PtrBlockOffset, PtrBlockSize, PtrSize, "
                      "PtrReference, PtrStep, PtrInterval and Motorola, and after them "
                      "AddressMap, FileHeader, BankSize and BankBase");
}

TOutputFormat FormatOf(const std::string& name) {
    if (name == "plain")
        return TOutputFormat::Plain;
    if (name == "csv")
        return TOutputFormat::Csv;
    if (name == "json")
        return TOutputFormat::Json;
    if (name == "atlas")
        return TOutputFormat::Atlas;
    if (name == "dump")
        return TOutputFormat::Dump;
    throw EUsageError("--format: unknown format \"" + name +
                      "\"; use plain, csv, json, atlas or dump");
}

// CLI11's words for the mistakes the tests and the manual page name, in ours.
std::string UsageMessage(const CLI::ParseError& error) {
    const std::string what = error.what();
    const size_t colon = what.find(": ");
    if (colon != std::string::npos && what.size() > 8 &&
        what.compare(what.size() - 8, 8, " missing") == 0)
        return "option " + what.substr(0, colon) + " needs a value";
    const std::string override = " was given a disallowed flag override";
    const size_t at = what.find(override);
    if (at != std::string::npos)
        return "option --" + what.substr(0, at) + " takes no value";
    return what;
}

} // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
    TCliOptions options;
    std::string format;
    std::vector<std::string> sets;

    // One line per option; the help text is ours (CliHelpText), so CLI11's
    // is off. Unknown options and a second file are left over for the
    // messages below. A repeated option takes its last value.
    CLI::App app("vorlix-search");
    app.set_help_flag();
    app.allow_extras();
    app.add_flag("-h,--help", options.help)->disable_flag_override();
    app.add_flag("--version", options.version)->disable_flag_override();
    app.add_flag("--guess", options.guess)->disable_flag_override();
    app.add_flag("-q,--quiet", options.quiet)->disable_flag_override();
    CLI::Option* output = app.add_option("-o,--output", options.outputPath)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--not-found", options.notFoundText)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* table = app.add_option("--table", options.tablePath)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* formatOption =
        app.add_option("--format", format)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--set", sets)->allow_extra_args(false);
    CLI::Option* config = app.add_option("config", options.configPath);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw EUsageError(UsageMessage(error));
    }

    bool given = config->count() > 0;
    bool optionsEnded = false;
    for (const std::string& arg : app.remaining()) {
        if (arg == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
            throw EUsageError("unknown option " + arg);
        if (given)
            throw EUsageError("only one configuration file can be given, not also \"" + arg + "\"");
        options.configPath = arg;
        given = true;
    }
    if (given && options.configPath.empty())
        throw EUsageError("the configuration file name is empty");
    if (output->count() > 0 && options.outputPath.empty())
        throw EUsageError("option --output needs a file name");
    if (table->count() > 0 && options.tablePath.empty())
        throw EUsageError("option --table needs a file name");
    if (formatOption->count() > 0)
        options.format = FormatOf(format);
    for (const std::string& set : sets) {
        const size_t eq = set.find('=');
        if (eq == std::string::npos)
            throw EUsageError("--set needs KEY=VALUE, not \"" + set + "\"");
        options.sets.emplace_back(ParamKeyOf(set.substr(0, eq)), set.substr(eq + 1));
    }
    return options;
}

std::string CliHelpText() {
    return R"(Usage: vorlix-search [OPTIONS] [CONFIG.cfg]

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
For example, the strings of a SNES LoROM image with a copier header and
3-byte pointers, with the blocks and terminator of game.cfg:
  vorlix-search game.cfg --set AddressMap=LoROM --set FileHeader=0x200 \
      --set PtrSize=3 --set PtrStep=3 --set PtrReference=0

Options:
  --set KEY=VALUE    set one parameter row as it would be typed into the
                     grid (the key's letter case does not matter); may be
                     repeated; a relative File path is taken relative to the
                     current folder; AddressMap, FileHeader, BankSize and
                     BankBase go into rows after the twelfth
  -o, --output FILE  write the result lines to FILE, each followed by CR LF,
                     as the window's Save List does, instead of printing
                     them (csv and json output is still printed); FILE
                     may not be the searched file or the configuration
                     file, by any name or link (exit status 2)
  --not-found TEXT   add TEXT as a line each time the scan for a string finds
                     no pointer or no further one
  --format FORMAT    plain: the result lines (the default);
                     csv, json: for every line the pointer's file offset, the
                     string's file offset, its text index, its first bytes
                     (up to 32, up to the terminator; \xNN for other than
                     printable ASCII, \\ for a backslash) and the value the
                     pointer holds (PtrSize bytes in hexadecimal, most
                     significant first); a not-found line has an empty (csv)
                     or null (json) pointer and value; with --table the text
                     is the whole string decoded, without its end;
                     atlas: an insertion script for inserters of the Atlas
                     command language (needs --table): the table added and
                     activated, the pointer declared (#CREATEPTR with the
                     signed PtrReference and 8 x PtrSize bits, #HDR for a
                     FileHeader, #SMA "LOROM00", "HIROM" or "GB" for LoROM,
                     HiROM and GameBoy, #ENDIANSWAP for Motorola), then for
                     each string with pointers, in text block order, #JMP to
                     it, one #WRITE per pointer and its decoded text with its
                     end; refused (exit status 2) for PtrSize 1 and for the
                     maps ExLoROM, ExHiROM and Banked, which the commands
                     cannot express;
                     dump: every string for translators, after a line
                     "//POINTER #N @ $POINTER - STRING #M @ $STRING" per
                     pointer or "//NO POINTER - STRING #M @ $STRING", then
                     an empty line; N and M count from 0; without --table
                     printable ASCII, other bytes as <$XX>;
                     --not-found is refused with atlas and dump, and -o
                     still writes the result lines
  --table FILE.tbl   decode the strings through the table file FILE.tbl for
                     csv, json, atlas and dump (see Table files below)
  --guess            find the pointer encoding instead of searching: from
                     the file, the text block rows and the pointer block
                     rows (PtrSize, PtrReference, PtrStep, PtrInterval,
                     Motorola and AddressMap are ignored; FileHeader is
                     used), the widths 1 to 4, both byte orders, every
                     reference and the maps Linear, LoROM, HiROM, ExLoROM,
                     ExHiROM and GameBoy that give the most strings a
                     pointer, well above what random bytes would give;
                     prints the ten best, one a line: the rows, the strings
                     with a pointer, the pointers, and the strings expected
                     to have one by chance (--format json: an array of
                     objects); with -o FILE.cfg, writes the rows with the
                     best encoding as a configuration file instead
  -q, --quiet        show no progress bar; there is none either when
                     standard error is not a terminal
  -h, --help         show this help and exit
  --version          show the version and exit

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
}
