// vorlix-search: runs one pointer search from a configuration file or the
// initial parameters and prints the result lines.

#include "CliOptions.h"
#include "GuessOutput.h"
#include "HitReport.h"
#include "ProgressBar.h"
#include "common/AsciiText.h"
#include "core/BlockLoader.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/Platform.h"
#include "core/ScriptExport.h"
#include "core/SearchParams.h"
#include "core/TableFile.h"
#include "engine/EncodingGuess.h"
#include "engine/TextWalk.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// errno values are not the system's error codes on Windows, where the system
// category would describe them as something else entirely.
std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "vorlix-search: %s\n", message.c_str());
    if (code == kExitUsage)
        std::fprintf(stderr, "Try 'vorlix-search --help' for more information.\n");
    return code;
}

// The rows the search starts from: the configuration file's, with relative
// paths taken from the file's folder, or the initial ones.
TConfigRows StartingRows(const TCliOptions& options, const char* argv0) {
    if (options.configPath.empty()) {
        const std::filesystem::path programDir = Platform::ProgramFile(argv0).parent_path();
        return {InitialParamRows(SampleCartridgePath(programDir)), {}};
    }
    return LoadConfigFile(options.configPath);
}

bool EndsWithCfg(const std::string& path) {
    return path.size() >= 4 && SameText(std::string_view(path).substr(path.size() - 4), ".cfg");
}

// Refuses an output file that cannot be written before the search is run.
void CheckOutputPath(const std::string& path) {
    std::filesystem::path folder = Platform::PathOf(path).parent_path();
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw EFileError::CannotCreate(path,
                                       std::make_error_code(std::errc::no_such_file_or_directory));
    if (const std::error_code refused = Platform::CheckReplaceable(path))
        throw EFileError::CannotCreate(path, refused);
}

// True when both paths name one existing file, however they are spelt:
// through links, "." and "..", or in another letter case where the file
// system ignores it.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    return std::filesystem::equivalent(Platform::PathOf(a), Platform::PathOf(b), ec) && !ec;
}

// The list would replace the file it was found in, or the configuration it
// was found with: refused by what the paths name, not how they are spelt.
std::string OutputOverwritesInput(const std::string& output, const std::string& file,
                                  const std::string& config) {
    if (SameFile(output, file))
        return "-o \"" + output + "\" is the searched file \"" + file +
               "\"; give another output file";
    if (SameFile(output, config))
        return "-o \"" + output + "\" is the configuration file \"" + config +
               "\"; give another output file";
    return {};
}

// Why the format cannot be written with these options and parameters; empty
// when it can.
std::string FormatRefusal(const TCliOptions& options, const TSearchData& data) {
    const bool script =
        options.format == TOutputFormat::Atlas || options.format == TOutputFormat::Dump;
    if (options.guess && (script || !options.tablePath.empty()))
        return "--guess finds the encoding and prints no strings: it takes no --table and no "
               "--format atlas or dump";
    if (script && !options.notFoundText.empty())
        return "--not-found has no place in --format atlas or dump; the dump marks strings "
               "without pointers itself";
    if (options.format != TOutputFormat::Atlas)
        return {};
    if (options.tablePath.empty())
        return "--format atlas needs --table FILE.tbl: the inserter encodes the script's text "
               "through it";
    if (options.tablePath.find('"') != std::string::npos)
        return "--format atlas: the table's name \"" + options.tablePath +
               "\" holds a quote, which the script cannot name";
    const std::string refusal = AtlasRefusal(data, data.AddressMapping);
    return refusal.empty() ? refusal : "--format atlas: " + refusal;
}

// The lines of other tools' forms that the table reader passed over, in one note.
void NoteSkippedLines(const std::string& path, const TTextTable& table) {
    const std::vector<int>& skipped = table.SkippedLines();
    if (skipped.empty())
        return;
    std::string lines;
    for (size_t k = 0; k < skipped.size() && k < 5; ++k)
        lines += (k == 0 ? "" : ", ") + std::to_string(skipped[k]);
    if (skipped.size() > 5)
        lines += ", ...";
    std::fprintf(stderr,
                 "vorlix-search: %s: skipped %zu line%s of other tools' forms (line%s %s); "
                 "their bytes show as <$XX>\n",
                 path.c_str(), skipped.size(), skipped.size() == 1 ? "" : "s",
                 skipped.size() == 1 ? "" : "s", lines.c_str());
}

// Hands every event to two sinks.
class TBothSinks final : public THitSink {
public:
    TBothSinks(THitSink& first, THitSink& second) : first_(first), second_(second) {}
    TSinkAnswer Begin(int32_t textIndex, uint64_t stringOffset) override {
        const TSinkAnswer first = first_.Begin(textIndex, stringOffset);
        const TSinkAnswer second = second_.Begin(textIndex, stringOffset);
        return first == TSinkAnswer::GoOn ? second : first;
    }
    void Hit(uint64_t pointerOffset, uint32_t value) override {
        first_.Hit(pointerOffset, value);
        second_.Hit(pointerOffset, value);
    }
    void End(bool scanFoundNothing) override {
        first_.End(scanFoundNothing);
        second_.End(scanFoundNothing);
    }

private:
    THitSink& first_;
    THitSink& second_;
};

// The plain list of a search that prints it and keeps nothing else, written
// as the walk reports the hits: no line of its own to make and keep per hit,
// which on a block full of pointers costs more than the search.
class TPlainListSink final : public THitSink {
public:
    TPlainListSink(std::string& text, const std::string& notFoundText)
        : Text(text), NotFoundText(notFoundText) {}

    void Expect(size_t starts, size_t hits) override {
        const size_t room = Text.size() + PendingSize + hits * 9 +
                            (NotFoundText.empty() ? 0 : starts * (NotFoundText.size() + 1));
        if (room > Text.capacity())
            Text.reserve(std::max(room, Text.capacity() + Text.capacity() / 2));
    }
    TSinkAnswer Begin(int32_t, uint64_t) override { return TSinkAnswer::GoOn; }
    void Hit(uint64_t pointerOffset, uint32_t) override {
        // As FormatResultLine writes it, and the line's end, straight into
        // the pending lines: a call to append per line would cost more.
        static constexpr char Digits[] = "0123456789ABCDEF";
        if (PendingSize > sizeof Pending - 17)
            Flush();
        const int digits = std::max(8, (67 - std::countl_zero(pointerOffset | 1)) / 4);
        char* line = Pending + PendingSize;
        line[digits] = '\n';
        for (int k = digits; k-- > 0; pointerOffset >>= 4)
            line[k] = Digits[pointerOffset & 15];
        PendingSize += static_cast<size_t>(digits) + 1;
    }
    void End(bool scanFoundNothing) override {
        if (scanFoundNothing && !NotFoundText.empty()) {
            Flush();
            Text += NotFoundText;
            Text += '\n';
        }
    }

    // Moves the pending lines to the text; called once the walk has
    // returned or thrown, before the text is read.
    void Flush() {
        Text.append(Pending, PendingSize);
        PendingSize = 0;
    }

private:
    std::string& Text;
    const std::string& NotFoundText;
    char Pending[16384];
    size_t PendingSize = 0;
};

// The message and exit code of a run that did not finish, else 0. A file
// that shrank outweighs a stop: the stop may have been the shrink's.
int ReportRunEnd(TRunControl& run, const TLoadedBlocks& blocks, const std::string& file) {
    if (blocks.Ptr.Truncated())
        run.Finish(TRunEnd::FileShrunk);
    switch (run.End()) {
    case TRunEnd::FileShrunk:
        return Fail(kExitFileError, std::string(kFileTruncatedText) + ": \"" + file + "\"");
    case TRunEnd::Stopped:
        std::fprintf(stderr, "vorlix-search: Stopped.\n");
        return kExitInterrupted;
    case TRunEnd::Finished:
    case TRunEnd::SinkEnded:
        break;
    }
    return 0;
}

bool WriteStdout(const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// --guess: the encodings that explain the strings, or a configuration with the best.
// Loads the two blocks of `file` into `blocks` and points `data` at them.
// Answers the message for a file that cannot be opened or read, else nothing.
std::optional<std::string> LoadSearchedBlocks(const std::string& file, TSearchData& data,
                                              TLoadedBlocks& blocks) {
    try {
        blocks = LoadBlocks(file, data);
    } catch (const EFileOpenError& e) {
        return std::string(e.what()) + " \"" + e.Path() + "\": " + e.Reason();
    }
    data.TextBlock = blocks.Text.data();
    data.PtrBlock = blocks.Ptr.data();
    return std::nullopt;
}

// `paths` are the rows' relative paths, which -o writes so that they open
// from the written file's folder.
int RunGuess(const TCliOptions& options, const TParamRows& rows, const TRelativePaths& paths,
             TSearchData data) {
    if (!options.outputPath.empty() && !EndsWithCfg(options.outputPath))
        return Fail(kExitUsage,
                    "--guess -o writes a configuration file; give it the extension .cfg");
    if (data.PtrBlockSize < 0 || data.TextBlockSize < 0) {
        CheckSearchable(data); // names the parameter
    }
    const std::string file = rows.Value("File");
    TLoadedBlocks blocks;
    if (const std::optional<std::string> failure = LoadSearchedBlocks(file, data, blocks))
        return Fail(kExitFileError, *failure);
    const bool draw = !options.quiet && Platform::StderrIsTerminal();
    TRunControl run;
    TGuessReport report;
    {
        const ProgressBar::TStopOnInterrupt interrupt(run);
        const TShrinkWatch shrinkWatch(blocks.Ptr, run);
        ProgressBar::StartGuess(run, draw);
        report = GuessEncodings(data, data.AddressMapping.FileHeader, 10, run);
        ProgressBar::Finish();
    }
    switch (report.Refusal) {
    case TGuessRefusal::None:
        break;
    case TGuessRefusal::TooFewStrings:
        return Fail(kExitUsage, "--guess: the text block has fewer than two string starts");
    case TGuessRefusal::EmptyPointerBlock:
        return Fail(kExitUsage, "--guess: the pointer block is empty");
    case TGuessRefusal::TooManyStrings:
        return Fail(kExitUsage, "--guess: the text block has more than " +
                                    std::to_string(MaxGuessStrings) + " string starts");
    }
    if (const int code = ReportRunEnd(run, blocks, file))
        return code;
    if (report.Candidates.empty()) {
        std::fprintf(stderr,
                     "vorlix-search: --guess: no encoding gives more of the %lld strings "
                     "a pointer than random bytes would\n",
                     static_cast<long long>(report.StringStarts));
        // No configuration to write: an older file there is left as it was,
        // and the failure keeps a following search from reading it.
        if (!options.outputPath.empty())
            return kExitFileError;
        if (options.format == TOutputFormat::Json && !WriteStdout("[]\n"))
            return Fail(kExitFileError, "cannot write to standard output: " + ErrnoText(errno));
        return 0;
    }
    if (!options.outputPath.empty()) {
        CheckOutputPath(options.outputPath);
        SaveConfigFile(options.outputPath, RowsWithEncoding(rows, report.Candidates.front()),
                       paths);
        return 0;
    }
    const std::string text =
        options.format == TOutputFormat::Json ? FormatGuessJson(report) : FormatGuessTable(report);
    if (!WriteStdout(text) || std::fflush(stdout) != 0)
        return Fail(kExitFileError, "cannot write to standard output: " + ErrnoText(errno));
    return 0;
}

int Run(TCliOptions options, const char* argv0) {
    TConfigRows config;
    try {
        config = StartingRows(options, argv0);
    } catch (const EListError& e) {
        return Fail(kExitUsage, options.configPath + ": " + e.what() +
                                    " (a configuration file has twelve lines)");
    }
    TParamRows& rows = config.Rows;
    for (const auto& [key, value] : options.sets)
        rows.SetValue(key, value);
    // A path given with --set is relative to the working folder.
    AddRelativePaths(config.Paths, rows);
    // The rows' table serves where --table names none; the guess reads no table.
    if (options.tablePath.empty() && !options.guess)
        options.tablePath = rows.Value(TableFileKey);
    if (!options.outputPath.empty()) {
        const std::string overwrites =
            OutputOverwritesInput(options.outputPath, rows.Value("File"), options.configPath);
        if (!overwrites.empty())
            return Fail(kExitUsage, overwrites);
    }

    TSearchData data;
    try {
        ReadSearchParams(rows, data);
        if (options.guess) {
            // The encoding is what the guess finds; only the blocks must be searchable.
            data.PtrSize = 4;
            data.PtrStep = 4;
            data.PtrInterval = 0;
        }
        CheckSearchable(data);
    } catch (const EParamError& e) {
        return Fail(kExitUsage, e.what());
    }
    if (const std::string refusal = FormatRefusal(options, data); !refusal.empty())
        return Fail(kExitUsage, refusal);
    if (options.guess) {
        try {
            return RunGuess(options, rows, config.Paths, data);
        } catch (const EParamError& e) {
            return Fail(kExitUsage, e.what());
        }
    }
    std::optional<TTextTable> table;
    if (!options.tablePath.empty()) {
        try {
            table = ReadTableFile(options.tablePath);
        } catch (const ETableError& e) {
            return Fail(kExitUsage, e.what());
        }
        NoteSkippedLines(options.tablePath, *table);
    }
    if (!options.outputPath.empty())
        CheckOutputPath(options.outputPath);

    const std::string file = rows.Value("File");
    TLoadedBlocks blocks;
    if (const std::optional<std::string> failure = LoadSearchedBlocks(file, data, blocks))
        return Fail(kExitFileError, *failure);

    const bool script =
        options.format == TOutputFormat::Atlas || options.format == TOutputFormat::Dump;
    const bool report =
        options.format == TOutputFormat::Csv || options.format == TOutputFormat::Json;
    std::vector<std::string> results;
    const bool draw = !options.quiet && Platform::StderrIsTerminal();
    // The bar counts the lines it is given, so a drawn run keeps them.
    const bool plainList = !report && !script && options.outputPath.empty() && !draw;
    std::string listText;
    TRunControl run;
    const ProgressBar::TStopOnInterrupt interrupt(run);
    const TShrinkWatch shrinkWatch(blocks.Ptr, run);
    ProgressBar::Start(run, &results, data.TextBlockSize, draw);
    TCliSink sink(results, options.notFoundText, report);
    TStringOutput scriptText;
    if (script) {
        const TTextTable shown = table ? *table : AsciiTable();
        if (options.format == TOutputFormat::Atlas)
            scriptText.Write(AtlasHeader(data, data.AddressMapping, options.tablePath));
        TScriptSink scriptSink(options.format == TOutputFormat::Atlas ? TScriptSink::TScript::Atlas
                                                                      : TScriptSink::TScript::Dump,
                               shown, data, scriptText, &run);
        TBothSinks both(sink, scriptSink);
        WalkText(data, both, run);
        const int64_t shared = scriptSink.SharedPointers();
        if (shared > 0 && run.End() == TRunEnd::Finished)
            std::fprintf(stderr,
                         "vorlix-search: %lld pointer%s at more than one string: each is written "
                         "once, under the string of its own bank or else the first, and named in "
                         "a comment under the others\n",
                         static_cast<long long>(shared), shared == 1 ? " points" : "s point");
    } else if (plainList) {
        TPlainListSink plain(listText, options.notFoundText);
        try {
            WalkText(data, plain, run);
        } catch (...) {
            plain.Flush(); // the lines found before the error stay
            throw;
        }
        plain.Flush();
    } else {
        WalkText(data, sink, run);
    }
    ProgressBar::Finish();

    bool printed = true;
    if (report) {
        printed = WriteStdout(FormatReport(options.format, sink.Rows(), data, blocks.Text,
                                           table ? &*table : nullptr));
    } else if (script) {
        printed = WriteStdout(scriptText.Text());
    } else if (plainList) {
        printed = WriteStdout(listText);
    } else if (options.outputPath.empty()) {
        // In pieces of about 1 MiB: a write per line would cost more than
        // the search on a block full of pointers.
        std::string piece;
        piece.reserve((1u << 20) + 64);
        for (const std::string& line : results) {
            piece += line;
            piece += '\n';
            if (piece.size() >= (1u << 20)) {
                printed = printed && WriteStdout(piece);
                piece.clear();
            }
        }
        printed = printed && WriteStdout(piece);
    }
    if (!options.outputPath.empty()) {
        std::string list;
        for (const std::string& line : results)
            list += line + "\r\n";
        WriteTextFile(options.outputPath, list);
    }
    if (std::fflush(stdout) != 0 || !printed)
        return Fail(kExitFileError, "cannot write to standard output: " + ErrnoText(errno));
    return ReportRunEnd(run, blocks, file);
}

} // namespace

int main(int argc, char** argv) {
    ProgressBar::InstallInterruptHandler();
    TCliOptions options;
    try {
        const std::vector<std::string> arguments = Platform::Arguments(argc, argv);
        options = ParseCliOptions(std::vector<std::string>(
            arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()));
    } catch (const EUsageError& e) {
        return Fail(kExitUsage, e.what());
    }
    if (options.help) {
        std::fputs(CliHelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("vorlix-search " VORLIX_VERSION);
        return 0;
    }
    try {
        return Run(options, argc > 0 ? argv[0] : nullptr);
    } catch (const EVorlixError& e) {
        // Configuration files, loading and writing: everything else is a file error.
        return Fail(kExitFileError, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(kExitFileError, "Out of memory");
    }
}
