#include "core/ConfigFile.h"

#include "core/Errors.h"
#include "core/Platform.h"

#include <filesystem>

// Encoding: the rows are bytes and go to and from the file unchanged. They
// are text in the system's 8-bit code page: on Windows the ANSI code page
// (Windows-1252 on Western systems), elsewhere the locale's encoding. The
// command line passes its arguments and files through as bytes, so they stay
// in the locale's encoding; the window converts its text with the locale's
// codec before it reaches these rows.

namespace {

// A configuration file larger than this is no configuration file: refusing it
// keeps a wrongly chosen disk image from filling the grid and the memory.
constexpr int64_t kMaxConfigFileSize = 16 * 1024 * 1024;

std::string CannotCreate(const std::string& path, int error) {
    return "Cannot create file \"" + path + "\". " + Platform::ErrorText(error);
}

std::string CannotOpen(const std::string& path, const std::string& reason) {
    return "Cannot open file \"" + path + "\". " + reason;
}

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
    // A link is followed, so that the file it names is replaced, not the link.
    std::string target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec)
            target = resolved.string();
    }
    if (const int refused = Platform::CheckReplaceable(target))
        throw EFileError(CannotCreate(path, refused));

    Platform::TFile file;
    std::string tempPath;
    int error = 0;
    if (!Platform::CreateTempBeside(target, file, tempPath, error))
        throw EFileError(CannotCreate(path, error));
    const bool written = Platform::WriteAll(file, bytes.data(), bytes.size(), error) &&
                         Platform::FlushToDisk(file, error);
    file.Close();
    if (!written) {
        Platform::RemoveFile(tempPath);
        throw EFileError("Stream write error");
    }
    if (!Platform::ReplaceFile(tempPath, target, error)) {
        Platform::RemoveFile(tempPath);
        throw EFileError(CannotCreate(path, error));
    }
}

void SaveConfigFile(const std::string& path, const TParamRows& rows) {
    WriteTextFile(path, FormatConfigText(rows));
}

std::vector<std::string> ReadConfigFile(const std::string& path) {
    Platform::TFile file;
    std::string reason;
    if (!Platform::OpenForReading(path, file, reason))
        throw EFileError(CannotOpen(path, reason));
    int64_t size = 0;
    int error = 0;
    if (!Platform::FileSize(file, size, error))
        throw EFileError(CannotOpen(path, Platform::ErrorText(error)));
    if (size > kMaxConfigFileSize)
        throw EFileError(CannotOpen(path, "The file has " + std::to_string(size) +
                                              " bytes; a configuration file has at most " +
                                              std::to_string(kMaxConfigFileSize) + "."));
    std::string bytes(static_cast<size_t>(size), '\0');
    const int64_t got =
        Platform::ReadAt(file, 0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), error);
    if (got < 0)
        throw EFileError(CannotOpen(path, Platform::ErrorText(error)));
    bytes.resize(static_cast<size_t>(got));
    return SplitTextLines(bytes);
}

void LoadConfigLines(TParamRows& rows, std::vector<std::string> lines) {
    rows.Assign(std::move(lines));
    AssignParamKeys(rows);
}
