#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

class TRunControl;

// The few calls into the operating system that the text and file logic and
// the command line need; PlatformPosix.cpp and PlatformWindows.cpp implement
// them, the build takes one. Everything else in core/ and cli/ is portable C++.
//
// Paths are UTF-8 text (on POSIX systems: bytes, as the system takes them).
// On Windows they reach the system as UTF-16, so that any name opens, not
// only those of the ANSI code page; bytes that are no valid UTF-8 are taken
// in the ANSI code page, as files written by older programs hold them.
//
// Failures answer a std::error_code: the system's own (errno values, Windows
// error codes) or one of TFileKindError; its message() is the text the user
// sees.
namespace Platform {

// What is wrong with a file that opened but is no regular file.
enum class TFileKindError {
    NamedPipe = 1,
    Socket,
    Device,
    NotRegular, // where the system does not say which kind it is
};

namespace Detail {
class TFileKindCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int error) const override {
        switch (static_cast<TFileKindError>(error)) {
        case TFileKindError::NamedPipe:
            return "Not a regular file (a named pipe)";
        case TFileKindError::Socket:
            return "Not a regular file (a socket)";
        case TFileKindError::Device:
            return "Not a regular file (a device)";
        case TFileKindError::NotRegular:
            break;
        }
        return "Not a regular file";
    }
};
} // namespace Detail

inline const std::error_category& FileKindCategory() noexcept {
    static const Detail::TFileKindCategory category;
    return category;
}
inline std::error_code make_error_code(TFileKindError e) noexcept {
    return {static_cast<int>(e), FileKindCategory()};
}

// An open file, closed when it goes out of scope.
class TFile {
public:
    TFile() = default;
    ~TFile() { Close(); }
    TFile(TFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    TFile& operator=(TFile&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = kNone;
        }
        return *this;
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return handle_ != kNone; }
    void Close();

    // The descriptor or handle as a number, for the routines below.
    intptr_t Handle() const { return handle_; }
    void Adopt(intptr_t handle) {
        Close();
        handle_ = handle;
    }

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
};

// Opens an existing regular file for reading while any other program may
// read and write it too, without ever waiting on a pipe or a device. Fails
// with the system's error ("No such file or directory", "Is a directory", ...)
// or a TFileKindError.
[[nodiscard]] std::error_code OpenForReading(const std::string& path, TFile& file);

// The size of an open file in bytes.
[[nodiscard]] std::error_code FileSize(const TFile& file, int64_t& size);

// Reads up to `size` bytes from `offset` on, as many as there are: `got` is
// smaller than `size` only at the end of the file.
[[nodiscard]] std::error_code ReadAt(const TFile& file, int64_t offset, uint8_t* buffer,
                                     size_t size, size_t& got);

// A read-only view of part of a file, released when it goes out of scope.
class TFileView {
public:
    TFileView() = default;
    ~TFileView() { Release(); }
    TFileView(TFileView&& other) noexcept { *this = std::move(other); }
    TFileView& operator=(TFileView&& other) noexcept;
    TFileView(const TFileView&) = delete;
    TFileView& operator=(const TFileView&) = delete;

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // True once the file is found shorter than the view's end: either a
    // read past the new end (from which on the view reads as zeros, and the
    // watching run, see Watch, was asked to stop) or the file's size now,
    // which also sees a shrink within the last page, whose bytes read on
    // without a fault. Stays true once seen.
    bool Truncated() const;
    // The run to ask for a stop when a read finds the file shrunk; null for none.
    void Watch(TRunControl* run);
    void Release();

private:
    friend std::error_code MapForReading(const TFile& file, int64_t offset, size_t size,
                                         TFileView& view);
    void* base_ = nullptr; // the mapping, from a page boundary
    size_t length_ = 0;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int guard_ = -1;      // which truncation guard watches it
    intptr_t file_ = -1;  // a descriptor of the mapped file, for its size
    int64_t fileEnd_ = 0; // the file offset just past the view
};

// Maps `size` bytes (at least 1) from `offset` on for reading, all of them
// present at once. Fails where the system does not map files so (the caller
// then reads them), when the address space is short, or when too many views
// are open.
[[nodiscard]] std::error_code MapForReading(const TFile& file, int64_t offset, size_t size,
                                            TFileView& view);

// Why a path cannot be replaced by a new file (none when it can or does not
// exist): a folder, or a file that may not be written, even by a user who
// could replace it.
[[nodiscard]] std::error_code CheckReplaceable(const std::string& path);

// What an output path names, for a write that must never replace a pipe or
// a device by a file.
enum class TOutputTarget : uint8_t {
    Absent, // nothing yet: the file is created
    File,   // a regular file
    Stream, // a named pipe or a character device: written where it is
};

// Which TOutputTarget `path` is, or why it can be no output: a folder, a
// socket, a block device (TFileKindError). Links are followed.
[[nodiscard]] std::error_code OutputTargetOf(const std::string& path, TOutputTarget& target);

// Opens an existing file for writing where it is, emptied first when
// `truncate`; waits, as a shell's redirection does, for a named pipe's reader.
[[nodiscard]] std::error_code OpenForWriting(const std::string& path, bool truncate, TFile& file);

// Where a file size limit ends a process by a signal (SIGXFSZ), the signal
// is ignored from now on: a write past the limit then fails with the
// system's "File too large", which the writer can report.
void IgnoreFileSizeSignal();

// Creates a new empty file in the folder of `target`, with the permissions
// the target has (or a new file gets from the system), and gives its path.
[[nodiscard]] std::error_code CreateTempBeside(const std::string& target, TFile& file,
                                               std::string& tempPath);
[[nodiscard]] std::error_code WriteAll(const TFile& file, const char* bytes, size_t size);
// Puts what was written on the disk.
[[nodiscard]] std::error_code FlushToDisk(const TFile& file);
// Moves `from` over `to` in one step.
[[nodiscard]] std::error_code ReplaceFile(const std::string& from, const std::string& to);
void RemoveFile(const std::string& path);

// A path as the standard library takes it, and back to UTF-8 text.
std::filesystem::path PathOf(const std::string& path);
std::string PathText(const std::filesystem::path& path);

// The program's arguments as UTF-8 text: on Windows from the system's wide
// command line (the narrow `argv` there has lost what the ANSI code page
// cannot spell), elsewhere `argv` as it stands.
std::vector<std::string> Arguments(int argc, char** argv);

// The running program's own file, `argv0` being the fallback.
std::filesystem::path ProgramFile(const char* argv0);

// True when standard error goes to a terminal.
bool StderrIsTerminal();

} // namespace Platform

template <>
struct std::is_error_code_enum<Platform::TFileKindError> : std::true_type {};
