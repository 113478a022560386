#pragma once

#include "core/ParamRows.h"

#include <cstdint>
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

// Writes `bytes` to `path` as one piece, replacing the file: through a
// temporary file beside it that is renamed over it, so a failure leaves an
// existing file as it was. Throws EFileError "Cannot create file \"PATH\".
// REASON" when the file cannot be created, "Stream write error" when writing fails.
void WriteTextFile(const std::string& path, std::string_view bytes);

// WriteTextFile of FormatConfigText; the path is used as given.
void SaveConfigFile(const std::string& path, const TParamRows& rows);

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
