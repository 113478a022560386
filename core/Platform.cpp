/*
 * Puts file access, the path of the program and the terminal test behind one set of functions,
 * written once for POSIX and once for Windows. File operations that fail hand back the system's
 * own error number, which ErrorText turns into words; OpenForReading gives the words itself. To
 * replace a file in one piece, a caller gets a temporary file from CreateTempBeside, fills it with
 * WriteAll, calls FlushToDisk and closes it, then calls ReplaceFile, or RemoveFile to give it up.
 */
#include "core/Platform.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <algorithm>
#include <cstdio>
#include <io.h>
#include <windows.h>
// windows.h makes ReplaceFile a macro for ReplaceFileA, which would rename
// our Platform::ReplaceFile here but not where it is called.
#undef ReplaceFile
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Platform {

TFile& TFile::operator=(TFile&& other) noexcept {
    // Without this test, assigning a file to itself would close its handle and then lose it.
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        // Leaves one owner, so the handle is not closed a second time through `other`.
        other.handle_ = kNone;
    }
    return *this;
}

// Takes ownership: the handle held so far is closed, and the caller must not close the new one
// itself.
void TFile::Adopt(intptr_t handle) {
    Close();
    handle_ = handle;
}

std::string ErrorText(int error) {
    // The system category describes both errno values and Windows error codes.
    return std::system_category().message(error);
}

#ifndef _WIN32

void TFile::Close() {
    if (handle_ != kNone)
        ::close(static_cast<int>(handle_));
    // Marks the file as closed, so a second Close does nothing and cannot hit a descriptor the
    // system has since given out again.
    handle_ = kNone;
}

bool OpenForReading(const std::string& path, TFile& file, std::string& reason) {
    // O_NONBLOCK: opening a named pipe without a writer, or a device, must not
    // wait; such files are refused right after the open anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = ErrorText(errno);
        return false;
    }
    // The checks run on a local file, so `file` keeps what it held until the new one has passed
    // them all.
    TFile opened;
    opened.Adopt(fd);
    struct stat st {};
    // Asks about the open descriptor and not the path, so the answer holds for the very file
    // opened even if the path is renamed meanwhile.
    if (::fstat(fd, &st) != 0) {
        reason = ErrorText(errno);
        return false;
    }
    // A read-only open of a directory succeeds on POSIX systems, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) {
        reason = ErrorText(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISFIFO(st.st_mode)   ? "Not a regular file (a named pipe)"
                 : S_ISSOCK(st.st_mode) ? "Not a regular file (a socket)"
                                        : "Not a regular file (a device)";
        return false;
    }
    // O_NONBLOCK was needed only for the open, and the other flags are kept. Failing to clear it
    // does not fail the open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = std::move(opened);
    return true;
}

bool FileSize(const TFile& file, int64_t& size, int& error) {
    struct stat st {};
    if (::fstat(static_cast<int>(file.Handle()), &st) != 0) {
        error = errno;
        return false;
    }
    size = static_cast<int64_t>(st.st_size);
    return true;
}

// Returns the bytes read, fewer than `size` only where the file ends: 20 bytes asked for at offset
// 90 of a 100-byte file give 10. A failure gives -1 even if earlier passes filled part of the
// buffer. The descriptor's own position does not move.
int64_t ReadAt(const TFile& file, int64_t offset, uint8_t* buffer, size_t size, int& error) {
    // pread may return less than asked for (Linux caps one call near 2 GiB),
    // so keep reading until the block is full or the file ends.
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(static_cast<int>(file.Handle()), buffer + done, size - done,
                                    static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0) {
            // A signal came before any byte was read, so the same read is tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int CheckReplaceable(const std::string& path) {
    struct stat st {};
    // A path that cannot be examined counts as free to write, whatever the cause; creating the
    // file then has to report the trouble.
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    // A file without any write permission counts as read-only even for a
    // user (root) whom the system would let write it: replacing it through a
    // rename would otherwise succeed where the user asked for protection.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
        return EACCES;
    return 0;
}

bool CreateTempBeside(const std::string& target, TFile& file, std::string& tempPath, int& error) {
    const std::filesystem::path t(target);
    std::filesystem::path folder = t.parent_path();
    // The temporary file goes into the target's own folder because rename does not work across
    // file systems. For "out/a.bin" the pattern is "out/.a.bin.XXXXXX".
    std::string pattern = (folder / ("." + t.filename().string() + ".XXXXXX")).string();
    // mkostemp writes the name it chose into the pattern itself, so the pattern is the real path
    // afterwards.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    file.Adopt(fd);
    tempPath = pattern;
    struct stat st {};
    mode_t mode;
    // mkostemp makes the file readable and writable by its owner only. Without the mode copied
    // here, a replaced file would lose its permissions.
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // a new file the mode 0644, as an ordinary create would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    return true;
}

bool WriteAll(const TFile& file, const char* bytes, size_t size, int& error) {
    size_t done = 0;
    while (done < size) {
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t put = ::write(static_cast<int>(file.Handle()), bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// Belongs before ReplaceFile: otherwise a power loss after the rename could leave the new name on
// contents that never reached the disk.
bool FlushToDisk(const TFile& file, int& error) {
    if (::fsync(static_cast<int>(file.Handle())) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// rename swaps the name in one step, so whoever opens `to` finds either the old file or the
// complete new one.
bool ReplaceFile(const std::string& from, const std::string& to, int& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}

// The result is dropped, so a file that is already gone is no error.
void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

std::filesystem::path ProgramFile(const char* argv0) {
    std::error_code ec;
    // On Linux this link leads to the running program. Where it cannot be read, argv0 is made
    // absolute against the current folder, with null taken as the empty text.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty())
        return self;
    return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

#else // _WIN32

namespace {
HANDLE AsHandle(const TFile& file) {
    return reinterpret_cast<HANDLE>(file.Handle());
}
} // namespace

void TFile::Close() {
    if (handle_ != kNone)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

bool OpenForReading(const std::string& path, TFile& file, std::string& reason) {
    // The share flags let other programs go on reading, writing, renaming or deleting the file
    // while it is open here.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = ErrorText(static_cast<int>(::GetLastError()));
        return false;
    }
    TFile opened;
    opened.Adopt(reinterpret_cast<intptr_t>(h));
    // Keeps out pipes and consoles. Directories need no test, since CreateFile refuses them
    // without FILE_FLAG_BACKUP_SEMANTICS.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        reason = "Not a regular file";
        return false;
    }
    file = std::move(opened);
    return true;
}

bool FileSize(const TFile& file, int64_t& size, int& error) {
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(AsHandle(file), &li)) {
        error = static_cast<int>(::GetLastError());
        return false;
    }
    size = li.QuadPart;
    return true;
}

int64_t ReadAt(const TFile& file, int64_t offset, uint8_t* buffer, size_t size, int& error) {
    size_t done = 0;
    while (done < size) {
        // Carries the read position in two 32-bit halves: 0x100000010 becomes Offset 0x10 and
        // OffsetHigh 1.
        OVERLAPPED at{};
        const uint64_t pos = static_cast<uint64_t>(offset) + done;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        // ReadFile counts in 32 bits, so a larger block is read in pieces of at most 1 GiB.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(AsHandle(file), buffer + done, want, &got, &at)) {
            const DWORD e = ::GetLastError();
            // A read that starts at the end of the file fails with this code when a position is
            // given; it means the end, not an error.
            if (e == ERROR_HANDLE_EOF)
                break;
            error = static_cast<int>(e);
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int CheckReplaceable(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return 0;
    if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_DIRECTORY;
    if (attrs & FILE_ATTRIBUTE_READONLY)
        return ERROR_ACCESS_DENIED;
    return 0;
}

bool CreateTempBeside(const std::string& target, TFile& file, std::string& tempPath, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            target + "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(attempt);
        // CREATE_NEW fails when the name is taken, so no existing file is overwritten. With
        // process 1234, "a.bin" gives "a.bin.1234.0", then "a.bin.1234.1". The share mode 0 locks
        // others out, so the file has to be closed before ReplaceFile can rename it.
        HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file.Adopt(reinterpret_cast<intptr_t>(h));
            tempPath = name;
            return true;
        }
        error = static_cast<int>(::GetLastError());
        // Only a taken name is worth another attempt; other errors would come back under the next
        // name too.
        if (error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

bool WriteAll(const TFile& file, const char* bytes, size_t size, int& error) {
    size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(AsHandle(file), bytes + done, want, &put, nullptr)) {
            error = static_cast<int>(::GetLastError());
            return false;
        }
        done += put;
    }
    return true;
}

bool FlushToDisk(const TFile& file, int& error) {
    if (!::FlushFileBuffers(AsHandle(file))) {
        error = static_cast<int>(::GetLastError());
        return false;
    }
    return true;
}

bool ReplaceFile(const std::string& from, const std::string& to, int& error) {
    // Without this flag an existing target would make the move fail. A move to another volume is
    // refused and not turned into a copy.
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = static_cast<int>(::GetLastError());
        return false;
    }
    return true;
}

void RemoveFile(const std::string& path) {
    ::DeleteFileA(path.c_str());
}

std::filesystem::path ProgramFile(const char* argv0) {
    char name[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(nullptr, name, sizeof name);
    // A path too long for the buffer is cut and reported with the buffer's full size, so that
    // result counts as a failure too.
    if (n > 0 && n < sizeof name)
        return std::filesystem::path(std::string(name, n));
    std::error_code ec;
    return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

bool StderrIsTerminal() {
    // _isatty promises only a nonzero value for yes, so the test is against 0 and not for 1.
    return ::_isatty(_fileno(stderr)) != 0;
}

#endif

} // namespace Platform
