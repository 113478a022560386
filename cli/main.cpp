// vorlix-search: runs one pointer search from a configuration file or the
// initial parameters and prints the result lines.

#include "CliExit.h"
#include "CliOptions.h"
#include "FindText.h"
#include "ProgressBar.h"
#include "common/AsciiText.h"
#include "core/BlockLoader.h"
#include "core/ConfigFile.h"
#include "core/Errors.h"
#include "core/ExportFormat.h"
#include "core/FileOutput.h"
#include "core/GuessText.h"
#include "core/Platform.h"
#include "core/SearchParams.h"
#include "core/TableFile.h"
#include "engine/EncodingGuess.h"
#include "engine/TextWalk.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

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
    Platform::TOutputTarget target = Platform::TOutputTarget::Absent;
    if (const std::error_code refused = Platform::OutputTargetOf(path, target))
        throw EFileError::CannotCreate(path, refused);
    if (target == Platform::TOutputTarget::File)
        if (const std::error_code refused = Platform::CheckReplaceable(path))
            throw EFileError::CannotCreate(path, refused);
}

// The output would replace a file the run reads: the searched file, the
// configuration or the table. Refused by what the paths name, not how they
// are spelt.
std::string OutputOverwritesInput(const std::string& output, const std::string& file,
                                  const std::string& config, const std::string& table) {
    const struct {
        const std::string& path;
        const char* what;
    } inputs[] = {{file, "searched file"}, {config, "configuration file"}, {table, "table file"}};
    for (const auto& input : inputs)
        if (SameFile(output, input.path))
            return "-o \"" + output + "\" is the " + input.what + " \"" + input.path +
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
    return AtlasFormatRefusal(options.tablePath, data);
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

// Writes the format's text to `out` and notes on standard error the
// pointers that the insertion script writes once.
void WriteFormatNoted(const TExportJob& job, TTextOutput& out) {
    const int64_t shared = WriteFormat(job, out);
    if (shared > 0 && job.Run.End() == TRunEnd::Finished)
        std::fprintf(stderr,
                     "vorlix-search: %lld pointer%s at more than one string: each is written "
                     "once, under the string of its own bank or else the first, and named in "
                     "a comment under the others\n",
                     static_cast<long long>(shared), shared == 1 ? " points" : "s point");
}

// Writes the format of `job` to the -o file, or prints it. A file that has
// to be written in place is said so on standard error.
void WriteExport(const TExportJob& job, const std::string& outputPath) {
    if (outputPath.empty()) {
        TStandardOutput out;
        WriteFormatNoted(job, out);
        out.Finish();
        return;
    }
    TFileOutput out(outputPath);
    if (out.FallbackReason())
        std::fprintf(stderr,
                     "vorlix-search: no temporary file can be made beside \"%s\" (%s); "
                     "writing it in place\n",
                     outputPath.c_str(), out.FallbackReason().message().c_str());
    WriteFormatNoted(job, out);
    out.Finish();
}

// The message and exit code of a run that did not finish, else 0. A file
// that shrank outweighs a stop: the stop may have been the shrink's.
int ReportRunEnd(TRunControl& run, const TLoadedBlocks& blocks, const std::string& file) {
    if (blocks.Ptr.Truncated())
        run.Finish(TRunEnd::FileShrunk);
    switch (run.End()) {
    case TRunEnd::FileShrunk:
        return Fail(kExitFileError, FileTruncatedText(file));
    case TRunEnd::Stopped:
        std::fprintf(stderr, "vorlix-search: Stopped.\n");
        return kExitInterrupted;
    case TRunEnd::Finished:
    case TRunEnd::SinkEnded:
        break;
    }
    return 0;
}

// Throws EFileError with the system's reason when standard output fails.
void WriteStdout(const std::string& text) {
    TStandardOutput out;
    out.Write(text);
    out.Finish();
}

// --guess: the encodings that explain the strings, or a configuration with the best.
// Loads the two blocks of `file` into `blocks` and points `data` at them.
// Answers the message for a file that cannot be opened or read, else nothing.
std::optional<std::string> LoadSearchedBlocks(const std::string& file, TSearchData& data,
                                              TLoadedBlocks& blocks) {
    try {
        blocks = LoadBlocks(file, data);
    } catch (const EFileOpenError& e) {
        return FileOpenFailureText(e);
    }
    PointAtBlocks(data, blocks);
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
    if (report.Refusal != TGuessRefusal::None)
        return Fail(kExitUsage, "--guess: " + GuessRefusalText(report.Refusal));
    if (const int code = ReportRunEnd(run, blocks, file))
        return code;
    if (report.Candidates.empty()) {
        std::fprintf(stderr, "vorlix-search: --guess: %s\n",
                     NoCandidateText(report.StringStarts).c_str());
        // No configuration to write: an older file there is left as it was,
        // and the failure keeps a following search from reading it.
        if (!options.outputPath.empty())
            return kExitFileError;
        if (options.format == TOutputFormat::Json)
            WriteStdout("[]\n");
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
    WriteStdout(text);
    return 0;
}

int Run(TCliOptions options, const char* argv0) {
    if (!options.FindWords.empty())
        return RunFindText(options, argv0, {CheckOutputPath, OutputOverwritesInput});
    TConfigRows config;
    try {
        config = StartingRows(options, argv0);
    } catch (const EListError& e) {
        return FailShortConfig(options.configPath, e.what());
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
        const std::string overwrites = OutputOverwritesInput(options.outputPath, rows.Value("File"),
                                                             options.configPath, options.tablePath);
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
            // It looks for its own forms, whatever the rows' form asks of the rest.
            data.PtrForm = TPtrForm::Table;
            data.PtrShift = 0;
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

    const bool draw = !options.quiet && Platform::StderrIsTerminal();
    size_t hits = 0;
    TRunControl run;
    const ProgressBar::TStopOnInterrupt interrupt(run);
    const TShrinkWatch shrinkWatch(blocks.Ptr, run);
    ProgressBar::Start(run, &hits, data.TextBlockSize, draw);
    // A file gets the lines as Save List writes them.
    const TExportJob job{options.format,
                         data,
                         blocks.Text,
                         table ? &*table : nullptr,
                         options.tablePath,
                         options.notFoundText,
                         options.outputPath.empty() ? "\n" : "\r\n",
                         run,
                         draw ? &hits : nullptr};
    try {
        WriteExport(job, options.outputPath);
    } catch (...) {
        ProgressBar::Finish();
        throw;
    }
    ProgressBar::Finish();
    return ReportRunEnd(run, blocks, file);
}

} // namespace

int main(int argc, char** argv) {
    ProgressBar::InstallInterruptHandler();
    // Standard output too may be a file under a size limit.
    Platform::IgnoreFileSizeSignal();
    TCliOptions options;
    try {
        const std::vector<std::string> arguments = Platform::Arguments(argc, argv);
        options = ParseCliOptions(std::vector<std::string>(
            arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end()));
    } catch (const EUsageError& e) {
        return Fail(kExitUsage, e.what());
    }
    try {
        if (options.help || options.version) {
            WriteStdout(options.help ? CliHelpText() : "vorlix-search " VORLIX_VERSION "\n");
            return 0;
        }
        return Run(options, argc > 0 ? argv[0] : nullptr);
    } catch (const EVorlixError& e) {
        // Configuration files, loading and writing: everything else is a file error.
        return Fail(kExitFileError, e.what());
    } catch (const std::bad_alloc&) {
        return Fail(kExitFileError, "Out of memory");
    }
}
