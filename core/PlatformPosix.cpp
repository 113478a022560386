#include "core/Platform.h"
#include "engine/RunControl.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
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

namespace {

// A mapped file that shrinks under its mapping makes the next read past its
// new end raise SIGBUS. Each view is watched by one of these guards: the
// handler puts zero pages over the rest of the view, so that the read and
// every later one go on, notes the truncation and asks the watching run to
// stop, whose results so far stay as they were. Faults elsewhere go to
// whatever handled them before.
struct TTruncationGuard {
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> Truncated{false};
    std::atomic<bool> Used{false};
    std::atomic<TRunControl*> Run{nullptr};
};
static_assert(std::atomic<TRunControl*>::is_always_lock_free);
constexpr int kGuards = 8;
TTruncationGuard Guards[kGuards];
struct sigaction PreviousBusAction;
uintptr_t PageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (TTruncationGuard& guard : Guards) {
        const uintptr_t begin = guard.Begin.load(), end = guard.End.load();
        if (address < begin || address >= end)
            continue;
        const uintptr_t page = address & ~(PageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        guard.Truncated = true;
        if (TRunControl* run = guard.Run.load())
            run->RequestStop();
        return;
    }
    if (PreviousBusAction.sa_flags & SA_SIGINFO) {
        PreviousBusAction.sa_sigaction(signal, info, context);
    } else if (PreviousBusAction.sa_handler != SIG_DFL && PreviousBusAction.sa_handler != SIG_IGN) {
        PreviousBusAction.sa_handler(signal);
    } else {
        // The default action, now: a signal sent by a program would else be lost.
        ::sigaction(SIGBUS, &PreviousBusAction, nullptr);
        ::raise(signal);
    }
}

bool InstallBusHandler() {
    static const bool installed = [] {
        PageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &PreviousBusAction) == 0;
    }();
    return installed;
}

} // namespace

TFileView& TFileView::operator=(TFileView&& other) noexcept {
    if (this != &other) {
        Release();
        base_ = other.base_;
        length_ = other.length_;
        data_ = other.data_;
        size_ = other.size_;
        guard_ = other.guard_;
        file_ = other.file_;
        fileEnd_ = other.fileEnd_;
        other.base_ = nullptr;
        other.length_ = 0;
        other.data_ = nullptr;
        other.size_ = 0;
        other.guard_ = -1;
        other.file_ = -1;
    }
    return *this;
}

bool TFileView::Truncated() const {
    if (guard_ < 0)
        return false;
    TTruncationGuard& guard = Guards[guard_];
    if (guard.Truncated.load())
        return true;
    struct stat st {};
    if (file_ >= 0 && ::fstat(static_cast<int>(file_), &st) == 0 && st.st_size < fileEnd_)
        guard.Truncated = true;
    return guard.Truncated.load();
}

void TFileView::Watch(TRunControl* run) {
    if (guard_ >= 0)
        Guards[guard_].Run = run;
}

void TFileView::Release() {
    if (guard_ >= 0) {
        Guards[guard_].Run = nullptr;
        Guards[guard_].Begin = 0;
        Guards[guard_].End = 0;
        Guards[guard_].Used = false;
    }
    if (base_ != nullptr)
        ::munmap(base_, length_);
    if (file_ >= 0)
        ::close(static_cast<int>(file_));
    file_ = -1;
    fileEnd_ = 0;
    base_ = nullptr;
    length_ = 0;
    data_ = nullptr;
    size_ = 0;
    guard_ = -1;
}

std::error_code MapForReading(const TFile& file, int64_t offset, size_t size, TFileView& view) {
    view.Release();
    // A 32-bit process has too little address space to map blocks of up to
    // 2 GiB beside everything else; it reads them.
    if constexpr (sizeof(void*) < 8)
        return std::make_error_code(std::errc::not_supported);
    if (!InstallBusHandler())
        return LastError();
    int guard = 0;
    for (bool expected = false; guard < kGuards; ++guard, expected = false)
        if (Guards[guard].Used.compare_exchange_strong(expected, true))
            break;
    if (guard == kGuards)
        return {EMFILE, std::system_category()};
    const auto start = static_cast<int64_t>(static_cast<uint64_t>(offset) & ~(PageSize - 1));
    const size_t lead = static_cast<size_t>(offset - start);
    const size_t length = lead + size;
    // MAP_POPULATE: the pages of the file already in memory are mapped at
    // once instead of one fault per page, and the others are read now.
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                        static_cast<int>(file.Handle()), static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        const std::error_code error = LastError();
        Guards[guard].Used = false;
        return error;
    }
    // Its own descriptor: the caller closes the file once the blocks are read.
    const int descriptor = ::fcntl(static_cast<int>(file.Handle()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        const std::error_code error = LastError();
        ::munmap(base, length);
        Guards[guard].Used = false;
        return error;
    }
    Guards[guard].Truncated = false;
    Guards[guard].Begin = reinterpret_cast<uintptr_t>(base);
    Guards[guard].End = reinterpret_cast<uintptr_t>(base) + length;
    view.base_ = base;
    view.length_ = length;
    view.data_ = static_cast<const uint8_t*>(base) + lead;
    view.size_ = size;
    view.guard_ = guard;
    view.file_ = descriptor;
    view.fileEnd_ = offset + static_cast<int64_t>(size);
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

std::error_code OutputTargetOf(const std::string& path, TOutputTarget& target) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file is made; a missing folder fails where it is made.
        target = TOutputTarget::Absent;
        return errno == ENOENT ? std::error_code() : LastError();
    }
    if (S_ISDIR(st.st_mode))
        return {EISDIR, std::system_category()};
    if (S_ISREG(st.st_mode))
        target = TOutputTarget::File;
    else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
        target = TOutputTarget::Stream;
    else
        return S_ISSOCK(st.st_mode) ? TFileKindError::Socket : TFileKindError::Device;
    return {};
}

std::error_code OpenForWriting(const std::string& path, bool truncate, TFile& file) {
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return LastError();
    file.Adopt(fd);
    return {};
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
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

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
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
