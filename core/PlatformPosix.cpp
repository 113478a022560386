#include "core/Platform.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files of 2 GiB and more need a 64-bit off_t on 32-bit systems too.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace Platform {

namespace {

std::error_code LastError() {
    return {errno, std::system_category()};
}

// A name nobody else is likely to choose at the same moment; O_EXCL makes
// sure of it.
std::string UniqueSuffix() {
    static std::atomic<uint64_t> counter{0};
    uint64_t mix =
        static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (counter.fetch_add(1) * 0xBF58476D1CE4E5B9u);
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += kLetters[mix % 62];
        mix /= 62;
    }
    return suffix;
}

} // namespace

void TFile::Close() {
    if (handle_ != kNone)
        ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

std::error_code OpenForReading(const std::string& path, TFile& file) {
    // O_NONBLOCK: opening a named pipe without a writer, or a device, must not
    // wait; such files are refused right after the open anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return LastError();
    TFile opened;
    opened.Adopt(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return LastError();
    if (S_ISDIR(st.st_mode))
        return {EISDIR, std::system_category()};
    if (!S_ISREG(st.st_mode))
        return S_ISFIFO(st.st_mode)   ? TFileKindError::NamedPipe
               : S_ISSOCK(st.st_mode) ? TFileKindError::Socket
                                      : TFileKindError::Device;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file = std::move(opened);
    return {};
}

std::error_code FileSize(const TFile& file, int64_t& size) {
    struct stat st {};
    if (::fstat(static_cast<int>(file.Handle()), &st) != 0)
        return LastError();
    size = static_cast<int64_t>(st.st_size);
    return {};
}

std::error_code ReadAt(const TFile& file, int64_t offset, uint8_t* buffer, size_t size,
                       size_t& got) {
    // pread may return less than asked for (Linux caps one call near 2 GiB),
    // so keep reading until the block is full or the file ends.
    got = 0;
    while (got < size) {
        const ssize_t part = ::pread(static_cast<int>(file.Handle()), buffer + got, size - got,
                                     static_cast<off_t>(offset + static_cast<int64_t>(got)));
        if (part < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        if (part == 0)
            break;
        got += static_cast<size_t>(part);
    }
    return {};
}

std::error_code CheckReplaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return {EISDIR, std::system_category()};
    // A file without any write permission counts as read-only even for a
    // user (root) whom the system would let write it: replacing it through a
    // rename would otherwise succeed where the user asked for protection.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0)
        return {EACCES, std::system_category()};
    return {};
}

std::error_code CreateTempBeside(const std::string& target, TFile& file, std::string& tempPath) {
    const std::filesystem::path t(target);
    const std::filesystem::path folder = t.parent_path();
    // 0666 and no umask() of our own: the kernel applies the process's umask
    // to a new file, and changing the umask, even for a moment, would change
    // it for every thread of the process.
    int fd = -1;
    std::string name;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        name = (folder / ("." + t.filename().string() + "." + UniqueSuffix())).string();
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0 && errno != EEXIST)
            return LastError();
    }
    if (fd < 0)
        return {EEXIST, std::system_category()};
    file.Adopt(fd);
    tempPath = name;
    // A replaced file keeps its mode; a new one has what the kernel gave it.
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) {
        const std::error_code error = LastError();
        file.Close();
        ::unlink(name.c_str());
        return error;
    }
    return {};
}

std::error_code WriteAll(const TFile& file, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(static_cast<int>(file.Handle()), bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return LastError();
        }
        done += static_cast<size_t>(put);
    }
    return {};
}

std::error_code FlushToDisk(const TFile& file) {
    if (::fsync(static_cast<int>(file.Handle())) != 0)
        return LastError();
    return {};
}

std::error_code ReplaceFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return LastError();
    return {};
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

std::filesystem::path PathOf(const std::string& path) {
    return std::filesystem::path(path);
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path ProgramFile(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty())
        return self;
    return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace Platform
