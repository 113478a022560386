#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The few calls into the operating system that the text and file logic and
// the command line need. Everything else in core/ and cli/ is portable C++.
// Failures answer false or -1 and give the system's error number.
namespace Platform {

// An open file, closed when it goes out of scope.
class TFile {
public:
    TFile() = default;
    ~TFile() { Close(); }
    TFile(TFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    bool IsOpen() const { return handle_ != kNone; }
    void Close();

    // The descriptor or handle as a number, for the routines below.
    intptr_t Handle() const { return handle_; }
    void Adopt(intptr_t handle);

private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
};

// Opens an existing regular file for reading while any other program may
// read and write it too, without ever waiting on a pipe or a device. On
// failure `reason` gets the system's description ("No such file or
// directory", "Is a directory", "Not a regular file (a named pipe)", ...).
bool OpenForReading(const std::string& path, TFile& file, std::string& reason);

// The size of an open file in bytes.
bool FileSize(const TFile& file, int64_t& size, int& error);

// Reads up to `size` bytes from `offset` on, as many as there are: fewer only
// at the end of the file. -1 on an error of the system.
int64_t ReadAt(const TFile& file, int64_t offset, uint8_t* buffer, size_t size, int& error);

// Why a path cannot be replaced by a new file (0 when it can or does not
// exist): a folder, or a file that may not be written, even by a user who
// could replace it.
int CheckReplaceable(const std::string& path);

// Creates a new empty file in the folder of `target`, with the permissions
// the target has (or a new file would get), and gives its path.
bool CreateTempBeside(const std::string& target, TFile& file, std::string& tempPath, int& error);
bool WriteAll(const TFile& file, const char* bytes, size_t size, int& error);
// Puts what was written on the disk.
bool FlushToDisk(const TFile& file, int& error);
// Moves `from` over `to` in one step.
bool ReplaceFile(const std::string& from, const std::string& to, int& error);
void RemoveFile(const std::string& path);

// The system's description of an error number.
std::string ErrorText(int error);

// The running program's own file, `argv0` being the fallback.
std::filesystem::path ProgramFile(const char* argv0);

// True when standard error goes to a terminal.
bool StderrIsTerminal();

} // namespace Platform
