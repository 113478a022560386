#include "core/ConfigFile.h"

#include "core/Errors.h"
#include "core/FileOutput.h"
#include "core/Platform.h"

#include <algorithm>
#include <filesystem>

// Encoding: the rows are bytes and go to and from the file unchanged. They
// are text in the system's 8-bit encoding: elsewhere the locale's, on Windows
// UTF-8 where the command line gives it (it takes its arguments as UTF-8) or
// the ANSI code page (Windows-1252 on Western systems) as older files hold
// it; the platform layer opens a path in either (see Platform.h). The window
// writes UTF-8 into these rows and shows them as that layer reads a path.

namespace {

// A configuration file larger than this is no configuration file: refusing it
// keeps a wrongly chosen disk image from filling the grid and the memory.
constexpr int64_t kMaxConfigFileSize = 16 * 1024 * 1024;

} // namespace

std::string FormatConfigText(const TParamRows& rows) {
    std::string text;
    for (const std::string& line : rows.Lines()) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> SplitTextLines(std::string_view bytes) {
    const size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos)
        bytes = bytes.substr(0, zero);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(at));
            break;
        }
        lines.emplace_back(bytes.substr(at, end - at));
        at = end;
        // One CR, then one LF: so LF CR ends a line and then an empty one.
        if (at < bytes.size() && bytes[at] == '\r')
            ++at;
        if (at < bytes.size() && bytes[at] == '\n')
            ++at;
    }
    return lines;
}

std::string WithCfgExtension(std::string_view path) {
    const size_t mark = path.find_last_of(".\\/:");
    if (mark != std::string_view::npos && path[mark] == '.')
        return std::string(path.substr(0, mark)) + ".cfg";
    return std::string(path) + ".cfg";
}

void WriteTextFile(const std::string& path, std::string_view bytes) {
    TFileOutput file(path);
    file.Write(bytes);
    file.Finish();
}

namespace {

// An absolute path without "." and "..", and without a last separator,
// which would count as an empty name of its own when paths are compared.
std::filesystem::path AbsoluteNormal(const std::filesystem::path& path, std::error_code& ec) {
    std::filesystem::path normal = std::filesystem::absolute(path, ec).lexically_normal();
    if (normal.has_relative_path() && !normal.has_filename())
        normal = normal.parent_path();
    return normal;
}

// A path as the system writes it: on Windows with backslashes, which a path
// put together from a dialog's name and a file's text would mix with slashes.
std::string SystemPathText(std::filesystem::path path) {
    return Platform::PathText(path.make_preferred());
}

// A path that names a place from a folder: neither a drive nor a root. On
// Windows "\data\x" and "C:x" are relative too, but to the working folder's
// drive or a drive's own working folder, which no configuration's folder
// stands for.
bool IsFolderRelative(const std::string& path) {
    const std::filesystem::path p = Platform::PathOf(path);
    return !path.empty() && !p.has_root_name() && !p.has_root_directory();
}

} // namespace

TRelativePaths ResolveRelativePaths(TParamRows& rows, const std::string& configPath) {
    const std::filesystem::path folder = Platform::PathOf(configPath).parent_path();
    TRelativePaths resolved;
    for (const std::string_view key : kPathKeys) {
        const std::string value = rows.Value(key);
        if (!IsFolderRelative(value))
            continue;
        // A configuration in the working folder names its files as they open already.
        const std::string opened =
            folder.empty() ? value : SystemPathText(folder / Platform::PathOf(value));
        rows.SetValue(key, opened);
        resolved.push_back({std::string(key), opened});
    }
    return resolved;
}

void AddRelativePaths(TRelativePaths& paths, const TParamRows& rows) {
    for (const std::string_view key : kPathKeys) {
        const std::string value = rows.Value(key);
        if (!IsFolderRelative(value))
            continue;
        auto listed = std::find_if(paths.begin(), paths.end(),
                                   [&](const TRelativePath& path) { return path.Key == key; });
        if (listed == paths.end())
            paths.push_back({std::string(key), value});
        else
            listed->Value = value;
    }
}

std::string PathFromFolder(const std::string& path, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code targetError, fromError;
    const fs::path target = AbsoluteNormal(Platform::PathOf(path), targetError);
    const fs::path from = AbsoluteNormal(folder.empty() ? fs::path(".") : folder, fromError);
    if (targetError || fromError)
        return path;
    fs::path relative = target.lexically_relative(from);
    // ".." after a linked folder leads to the parent of the link's target,
    // not of the link: where the short way misses the file, the way between
    // the real folders is taken.
    std::error_code ec;
    if (!relative.empty() && fs::exists(target, ec) &&
        !fs::equivalent(from / relative, target, ec)) {
        const fs::path realTarget = fs::weakly_canonical(target, targetError);
        const fs::path realFrom = fs::weakly_canonical(from, fromError);
        relative = targetError || fromError ? fs::path() : realTarget.lexically_relative(realFrom);
    }
    return SystemPathText(relative.empty() ? target : relative);
}

TParamRows RowsToSave(TParamRows rows, const TRelativePaths& paths, const std::string& savedPath) {
    const std::filesystem::path folder = Platform::PathOf(savedPath).parent_path();
    for (const TRelativePath& path : paths)
        if (!path.Value.empty() && rows.Value(path.Key) == path.Value)
            rows.SetValue(path.Key, PathFromFolder(path.Value, folder));
    return rows;
}

void SaveConfigFile(const std::string& path, const TParamRows& rows, const TRelativePaths& paths) {
    WriteTextFile(path, FormatConfigText(RowsToSave(rows, paths, path)));
}

std::string ReadWholeFile(const std::string& path, int64_t maxSize, const std::string& kind) {
    Platform::TFile file;
    if (const std::error_code error = Platform::OpenForReading(path, file))
        throw EFileError::CannotOpen(path, error.message());
    int64_t size = 0;
    if (const std::error_code error = Platform::FileSize(file, size))
        throw EFileError::CannotOpen(path, error.message());
    if (size > maxSize)
        throw EFileError::CannotOpen(path, "The file has " + std::to_string(size) + " bytes; " +
                                               kind + " has at most " + std::to_string(maxSize) +
                                               ".");
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = 0;
    if (const std::error_code error =
            Platform::ReadAt(file, 0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), got))
        throw EFileError::CannotOpen(path, error.message());
    bytes.resize(got);
    return bytes;
}

std::vector<std::string> ReadConfigFile(const std::string& path) {
    return SplitTextLines(ReadWholeFile(path, kMaxConfigFileSize, "a configuration file"));
}

void LoadConfigLines(TParamRows& rows, std::vector<std::string> lines) {
    rows.Assign(std::move(lines));
    AssignParamKeys(rows);
}

TConfigRows LoadConfigFile(const std::string& path) {
    TConfigRows config;
    LoadConfigLines(config.Rows, ReadConfigFile(path));
    config.Paths = ResolveRelativePaths(config.Rows, path);
    return config;
}
