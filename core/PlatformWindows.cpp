#include "core/Platform.h"

#include <algorithm>
#include <cstdio>
#include <io.h>
#include <windows.h>
// windows.h makes ReplaceFile a macro for ReplaceFileA, which would rename
// our Platform::ReplaceFile here but not where it is called.
#undef ReplaceFile

namespace Platform {

namespace {

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE AsHandle(const TFile& file) {
    return reinterpret_cast<HANDLE>(file.Handle());
}

} // namespace

void TFile::Close() {
    if (handle_ != kNone)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

std::error_code OpenForReading(const std::string& path, TFile& file) {
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    TFile opened;
    opened.Adopt(reinterpret_cast<intptr_t>(h));
    if (::GetFileType(h) != FILE_TYPE_DISK)
        return TFileKindError::NotRegular;
    file = std::move(opened);
    return {};
}

std::error_code FileSize(const TFile& file, int64_t& size) {
    LARGE_INTEGER li;
    if (!::GetFileSizeEx(AsHandle(file), &li))
        return LastError();
    size = li.QuadPart;
    return {};
}

std::error_code ReadAt(const TFile& file, int64_t offset, uint8_t* buffer, size_t size,
                       size_t& got) {
    got = 0;
    while (got < size) {
        OVERLAPPED at{};
        const uint64_t pos = static_cast<uint64_t>(offset) + got;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        DWORD part = 0;
        if (!::ReadFile(AsHandle(file), buffer + got, want, &part, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return LastError();
        }
        if (part == 0)
            break;
        got += part;
    }
    return {};
}

// A mapped view would keep other programs from shortening the file while it
// is searched, which is a lock of a kind; Windows reads blocks instead.
TFileView& TFileView::operator=(TFileView&& other) noexcept {
    if (this != &other) {
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

bool TFileView::Truncated() const {
    return false;
}

void TFileView::Release() {
    data_ = nullptr;
    size_ = 0;
}

std::error_code MapForReading(const TFile&, int64_t, size_t, TFileView& view) {
    view.Release();
    return std::make_error_code(std::errc::not_supported);
}

std::error_code CheckReplaceable(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        return {ERROR_DIRECTORY, std::system_category()};
    if (attrs & FILE_ATTRIBUTE_READONLY)
        return {ERROR_ACCESS_DENIED, std::system_category()};
    return {};
}

std::error_code CreateTempBeside(const std::string& target, TFile& file, std::string& tempPath) {
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            target + "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(attempt);
        HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            file.Adopt(reinterpret_cast<intptr_t>(h));
            tempPath = name;
            return {};
        }
        error = LastError();
        if (error.value() != ERROR_FILE_EXISTS)
            return error;
    }
    return error;
}

std::error_code WriteAll(const TFile& file, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(AsHandle(file), bytes + done, want, &put, nullptr))
            return LastError();
        done += put;
    }
    return {};
}

std::error_code FlushToDisk(const TFile& file) {
    if (!::FlushFileBuffers(AsHandle(file)))
        return LastError();
    return {};
}

std::error_code ReplaceFile(const std::string& from, const std::string& to) {
    if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return LastError();
    return {};
}

void RemoveFile(const std::string& path) {
    ::DeleteFileA(path.c_str());
}

std::filesystem::path PathOf(const std::string& path) {
    return std::filesystem::path(path);
}

std::string PathText(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path ProgramFile(const char* argv0) {
    char name[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameA(nullptr, name, sizeof name);
    if (n > 0 && n < sizeof name)
        return std::filesystem::path(std::string(name, n));
    std::error_code ec;
    return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

bool StderrIsTerminal() {
    return ::_isatty(_fileno(stderr)) != 0;
}

} // namespace Platform
