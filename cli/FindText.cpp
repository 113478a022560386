/*
 * Finds how a file encodes known words by a relative search and lists the places found, or writes
 * a drafted table file and, if asked, a configuration to go with it. RunFindText drives it all: it
 * refuses unfit options and clashing output names before the file is loaded, searches under a
 * TRunControl, and turns the report into output and an exit status. The rows gathered at the start
 * name the file and later become the base of the written configuration.
 */
#include "FindText.h"

#include "CliExit.h"
#include "ProgressBar.h"
#include "common/AsciiText.h"
#include "core/BlockLoader.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Exports.h"
#include "core/FileOutput.h"
#include "core/Platform.h"
#include "core/RelativeText.h"
#include "core/TableFile.h"
#include "core/TextDraft.h"
#include "engine/RelativeSearch.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

bool EndsWith(const std::string& path, std::string_view ending) {
    // The size test comes first: for a path shorter than the ending the subtraction would wrap
    // around and substr would throw.
    return path.size() >= ending.size() &&
           SameText(std::string_view(path).substr(path.size() - ending.size()), ending);
}

// The file searched and the rows the configuration starts from: a
// configuration's, or a file's with the initial rows and the whole file as
// the pointer block (where nothing says where the pointers are).
TConfigRows StartingRows(const TCliOptions& options, const char* argv0) {
    if (!options.configPath.empty() && EndsWith(options.configPath, ".cfg"))
        return LoadConfigFile(options.configPath);
    // A path without .cfg is itself the file to search, not a configuration; an empty one means
    // the bundled sample.
    std::string file = options.configPath;
    if (file.empty())
        file = SampleCartridgePath(Platform::ProgramFile(argv0).parent_path());
    TConfigRows rows{InitialParamRows(file), {}};
    rows.Rows.SetValue("PtrBlockOffset", "0");
    rows.Rows.SetValue("PtrBlockSize", "0");
    return rows;
}

// The units that the table's entries of one or two bytes give characters
// other than letters (and "*", the word's wildcard), for each width and
// byte order; the first entry of a character counts.
TFixedByOrder FixedByTable(const TTextTable& table) {
    // Slot 0 is for one-byte units, 1 for two bytes with the low one first, 2 for the high one
    // first: the bytes 04 00 give 0x0004 in slot 1 and 0x0400 in slot 2. Longer entries are left
    // out.
    TFixedByOrder fixed;
    for (const TTableEntry& entry : table.Entries()) {
        const std::vector<std::string> chars = WordCharacters(entry.Text);
        if (entry.Kind != TTableEntryKind::Normal || chars.size() != 1 || entry.Text == "*" ||
            (entry.Text.size() == 1 && std::isalpha(static_cast<unsigned char>(entry.Text[0]))))
            continue;
        const std::vector<uint8_t>& b = entry.Bytes;
        if (b.size() == 1) {
            fixed[0].emplace(entry.Text, b[0]);
        } else if (b.size() == 2) {
            fixed[1].emplace(entry.Text, static_cast<uint32_t>(b[1]) << 8 | b[0]);
            fixed[2].emplace(entry.Text, static_cast<uint32_t>(b[0]) << 8 | b[1]);
        }
    }
    return fixed;
}

// The table beside a configuration written to `path`.
std::string TableBeside(const std::string& path) {
    // Cuts off four characters, so the path must be known to end in .cfg: game.cfg gives game.tbl.
    return path.substr(0, path.size() - 4) + ".tbl";
}

void WriteOutputs(const TCliOptions& options, TConfigRows& config, const std::string& file,
                  const TRelativeEncoding& best, const std::optional<TTextBlockRows>& block,
                  const TFindTextChecks& checks) {
    const std::string& path = options.outputPath;
    checks.CheckOutputPath(path);
    if (EndsWith(path, ".tbl")) {
        const std::vector<uint8_t> stop = block ? block->Stop : std::vector<uint8_t>{};
        WriteTextFile(path, DraftTableText(best, stop));
        return;
    }
    // From here on block must hold a value; RunFindText returns earlier for a .cfg output without
    // one. The table is written first, so the configuration is not saved ahead of the table it
    // goes with.
    const std::string table = TableBeside(path);
    checks.CheckOutputPath(table);
    WriteTextFile(table, DraftTableText(best, block->Stop));
    config.Rows = RowsWithTextBlock(config.Rows, *block, file, table);
    // The rows have changed since RunFindText made this call, so it is repeated before saving.
    AddRelativePaths(config.Paths, config.Rows);
    SaveConfigFile(path, config.Rows, config.Paths);
}

} // namespace

int RunFindText(const TCliOptions& options, const char* argv0, const TFindTextChecks& checks) {
    for (const std::string& word : options.FindWords)
        if (const std::string problem = RelativeWordProblem(word); !problem.empty())
            return Fail(kExitUsage, "--find-text: " + problem);
    if (options.guess)
        return Fail(kExitUsage,
                    "--find-text and --guess are run one after the other, not together");
    if (options.format != TOutputFormat::Plain && options.format != TOutputFormat::Json)
        return Fail(kExitUsage, "--find-text lists places as plain lines or --format json");
    const std::string& output = options.outputPath;
    if (!output.empty() && !EndsWith(output, ".tbl") && !EndsWith(output, ".cfg"))
        return Fail(kExitUsage, "--find-text -o writes a table file (.tbl) or a configuration "
                                "file (.cfg); give it one of those extensions");

    TConfigRows config;
    try {
        config = StartingRows(options, argv0);
    } catch (const EListError& e) {
        return FailShortConfig(options.configPath, e.what());
    }
    // Applied before File is read below, so --set File=... changes which file is searched.
    for (const auto& [key, value] : options.sets)
        config.Rows.SetValue(key, value);
    AddRelativePaths(config.Paths, config.Rows);
    const std::string file = config.Rows.Value("File");
    const std::string configFile = EndsWith(options.configPath, ".cfg") ? options.configPath : "";
    if (!output.empty()) {
        // A .cfg output also writes the table beside it, so both names are tested; for .tbl the
        // same name is just tested twice.
        for (const std::string& written :
             {output, EndsWith(output, ".cfg") ? TableBeside(output) : output}) {
            const std::string overwrites =
                checks.OutputOverwritesInput(written, file, configFile, options.tablePath);
            if (!overwrites.empty())
                return Fail(kExitUsage, overwrites);
        }
    }

    TFixedByOrder fixed;
    if (!options.tablePath.empty()) {
        try {
            fixed = FixedByTable(ReadTableFile(options.tablePath));
        } catch (const ETableError& e) {
            return Fail(kExitUsage, e.what());
        }
    }

    TSearchData data;
    // The whole file is loaded as the pointer block, size 0 standing for the rest of the file,
    // whatever blocks the rows name. The text block is not used here and is kept to one byte.
    data.TextBlockOffset = 0;
    data.TextBlockSize = 1;
    data.PtrBlockOffset = 0;
    data.PtrBlockSize = 0;
    TLoadedBlocks blocks;
    try {
        blocks = LoadBlocks(file, data);
    } catch (const EFileOpenError& e) {
        return Fail(kExitFileError, FileOpenFailureText(e));
    }
    const std::span<const uint8_t> bytes(blocks.Ptr.data(), blocks.Ptr.size());
    TRunControl run;
    TRelativeReport report;
    {
        // Both objects live only for this block, so they are gone before the end of the run is
        // judged.
        const ProgressBar::TStopOnInterrupt interrupt(run);
        const TShrinkWatch shrinkWatch(blocks.Ptr, run);
        report = FindRelativeWords(bytes, options.FindWords, fixed, run);
    }
    // A file that shrank outweighs a stop: the stop may have been the shrink's.
    if (blocks.Ptr.Truncated())
        return Fail(kExitFileError, FileTruncatedText(file));
    if (run.End() == TRunEnd::Stopped)
        return Fail(kExitInterrupted, "Stopped.");
    if (report.Truncated)
        std::fprintf(stderr, "vorlix-search: --find-text: %s\n", TruncatedPlacesText().c_str());
    if (report.Encodings.empty()) {
        std::fprintf(stderr, "vorlix-search: --find-text: %s\n",
                     NoRelativeEncodingText(file).c_str());
        // Finding nothing is a normal result for a listing, "[]" in JSON, but a failure when an
        // output file was asked for, since none is written.
        if (!output.empty())
            return kExitFileError;
        if (options.format == TOutputFormat::Json) {
            TStandardOutput out;
            out.Write("[]\n");
            out.Finish();
        }
        return 0;
    }
    if (output.empty()) {
        TStandardOutput out;
        out.Write(options.format == TOutputFormat::Json ? FormatPlacesJson(report, bytes)
                                                        : FormatPlacesTable(report, bytes));
        out.Finish();
        return 0;
    }
    const TRelativeEncoding& best = report.Encodings.front();
    // May stay empty: a .tbl is then drafted without stop bytes, while a .cfg cannot be written.
    std::optional<TTextBlockRows> block;
    if (const std::optional<size_t> place = DraftedPlace(report))
        block = FindTextBlock(bytes, report.Places[*place].Offset, best);
    if (!block && EndsWith(output, ".cfg"))
        return Fail(kExitFileError, std::string("--find-text: ") + kNoTextBlockText);
    WriteOutputs(options, config, file, best, block, checks);
    return 0;
}
