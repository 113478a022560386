#pragma once

#include "core/ParamRows.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Configuration files hold the grid's rows, one line each, key "=" value,
// every line followed by CR LF. Bytes are written and read as they stand:
// the rows are text in the system's 8-bit encoding, which the front ends
// produce and take (see there).

// The file text of `rows`: every line, each followed by CR LF.
std::string FormatConfigText(const TParamRows& rows);

// Cuts a file's bytes into lines: the text ends at the end or at the first
// byte 0; CR LF, a lone CR and a lone LF end a line (LF CR ends a line and
// then an empty one); a last line without a break counts; nothing is trimmed.
std::vector<std::string> SplitTextLines(std::string_view bytes);

// `path` with the extension ".cfg": the part from a last dot that follows the
// last "\", "/" or ":" is replaced, otherwise ".cfg" is appended.
std::string WithCfgExtension(std::string_view path);

// Writes `bytes` to `path` as one piece through a TFileOutput (see there):
// a regular file is replaced through a temporary file beside it, so a
// failure leaves an existing file as it was; a pipe or a device is written
// where it is. Throws EFileError "Cannot create file \"PATH\". REASON" when
// the file cannot be created, "Stream write error \"PATH\". REASON" when
// writing fails.
void WriteTextFile(const std::string& path, std::string_view bytes);

// The keys of the rows that name files. A relative path in such a row is
// read from the configuration's folder, as a configuration kept beside its
// files (the shipped samples) expects wherever the program was started.
inline constexpr std::array<std::string_view, 2> kPathKeys = {"File", TableFileKey};

// A path row that held a relative path and now holds the path the program
// opens from its working folder (`Value`, the row's text). Saved while the
// row still holds that text, it is written relative to the saved file's
// folder, so that the saved file opens from where it is; a row changed since
// is written as it stands.
struct TRelativePath {
    std::string Key;
    std::string Value;

    bool operator==(const TRelativePath&) const = default;
};
using TRelativePaths = std::vector<TRelativePath>;

// Rows read from a configuration file, with their relative paths resolved.
struct TConfigRows {
    TParamRows Rows;
    TRelativePaths Paths;
};

// Each path row (kPathKeys) whose value is a relative path becomes that path
// taken from the folder of `configPath`; answers those rows. Empty values,
// absolute paths and, on Windows, paths from a root or a drive ("\data\x",
// "C:x"), which the configuration's folder does not stand for, stay as they are.
TRelativePaths ResolveRelativePaths(TParamRows& rows, const std::string& configPath);

// Adds to `paths` each path row whose value is a relative path (as above) not
// listed yet: a path given relative to the working folder, as on a command line.
void AddRelativePaths(TRelativePaths& paths, const TParamRows& rows);

// `path`, which opens from the working folder, as a path that opens from
// `folder`: relative to it, or absolute where no relative path leads there
// (another drive). The folder may be relative to the working folder, and
// empty for the working folder itself.
std::string PathFromFolder(const std::string& path, const std::filesystem::path& folder);

// The rows as a file at `savedPath` holds them: each row of `paths` that still
// has its value is written relative to that file's folder (PathFromFolder);
// every other row as it stands.
TParamRows RowsToSave(TParamRows rows, const TRelativePaths& paths, const std::string& savedPath);

// WriteTextFile of FormatConfigText of RowsToSave; the path is used as given.
void SaveConfigFile(const std::string& path, const TParamRows& rows,
                    const TRelativePaths& paths = {});

// The bytes of the file at `path`, read whole. Throws EFileError "Cannot open
// file \"PATH\". REASON" when it cannot be opened or read, or when it has more
// than `maxSize` bytes (the reason naming `kind`, "a configuration file").
std::string ReadWholeFile(const std::string& path, int64_t maxSize, const std::string& kind);

// The lines of the file at `path` (SplitTextLines). Throws EFileError
// "Cannot open file \"PATH\". REASON" when it cannot be opened or read.
std::vector<std::string> ReadConfigFile(const std::string& path);

// Replaces every row by `lines`, then AssignParamKeys (which throws
// EListError for fewer than twelve lines, the rows keeping what they got).
void LoadConfigLines(TParamRows& rows, std::vector<std::string> lines);

// ReadConfigFile, LoadConfigLines and ResolveRelativePaths: the rows as a
// search from the working folder takes them.
TConfigRows LoadConfigFile(const std::string& path);
