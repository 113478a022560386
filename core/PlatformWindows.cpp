/*
 * Carries out the Platform calls with the wide-character Win32 functions. Path text passes through
 * WidePath on its way in, and names from the system come back through Utf8. A TFile holds the
 * Win32 handle as a plain number, which AsHandle turns back for each call. Failures are mostly
 * answered as GetLastError codes in the system category. Nothing is mapped here: MapForReading
 * refuses, so views stay empty and file contents arrive through ReadAt. To replace a file,
 * CreateTempBeside, WriteAll and FlushToDisk work on one open handle, which must be closed before
 * ReplaceFile moves the result.
 */
#include "core/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
// windows.h makes ReplaceFile a macro for ReplaceFileW, which would rename
// our Platform::ReplaceFile here but not where it is called.
#undef ReplaceFile

namespace Platform {

namespace {

// Must run straight after the call that failed, since a further system call may overwrite the
// thread's error value.
std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE AsHandle(const TFile& file) {
    return reinterpret_cast<HANDLE>(file.Handle());
}

// Converts in two passes, the first only measuring the length. An empty result stands for empty
// text and for a failed conversion alike, so a caller that must tell them apart checks for empty
// text first.
std::wstring Widen(const std::string& text, UINT codePage, DWORD flags) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int wide = ::MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    if (wide <= 0)
        return {};
    std::wstring out(static_cast<size_t>(wide), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), size, out.data(), wide);
    return out;
}

// UTF-8 where the bytes are UTF-8, otherwise the ANSI code page's reading.
std::wstring WidePath(const std::string& path) {
    if (path.empty())
        return {};
    // MB_ERR_INVALID_CHARS makes the conversion fail at a malformed byte instead of substituting a
    // character, and that failure triggers the second attempt. For example, "caf" followed by the
    // byte E9 and ".txt" is no valid UTF-8; under code page 1252 it reads as "café.txt".
    std::wstring wide = Widen(path, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (wide.empty())
        wide = Widen(path, CP_ACP, 0);
    return wide;
}

std::string Utf8(const wchar_t* text, size_t length) {
    if (length == 0)
        return {};
    const int size = static_cast<int>(length);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), bytes, nullptr, nullptr);
    return out;
}

} // namespace

// May be called repeatedly: the handle is reset to kNone, so the destructor or a later Adopt does
// not close it twice.
void TFile::Close() {
    if (handle_ != kNone)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

std::error_code OpenForReading(const std::string& path, TFile& file) {
    HANDLE h = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    // Owns the handle from here on, so the refusal below closes it; the caller's file changes only
    // on success.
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
        // The OVERLAPPED structure carries the read position, so each read starts at its own
        // offset wherever the file pointer stands.
        OVERLAPPED at{};
        const uint64_t pos = static_cast<uint64_t>(offset) + got;
        // The position is split into two 32-bit halves: 5 GiB is 0x140000000, giving Offset
        // 0x40000000 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB and the loop goes on
        // for the rest.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size - got, 1u << 30));
        DWORD part = 0;
        if (!::ReadFile(AsHandle(file), buffer + got, want, &part, &at)) {
            // With a position given, a read starting at the end of the file fails with this code.
            // That is the normal end, and `got` tells how much was read.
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
    // Only these two fields move; the others keep their initial values, as no code here sets them.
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

void TFileView::Watch(TRunControl*) {}

void TFileView::Release() {
    data_ = nullptr;
    size_ = 0;
}

std::error_code MapForReading(const TFile&, int64_t, size_t, TFileView& view) {
    view.Release();
    return std::make_error_code(std::errc::not_supported);
}

std::error_code CheckReplaceable(const std::string& path) {
    const DWORD attrs = ::GetFileAttributesW(WidePath(path).c_str());
    // Attributes that cannot be read, as for a missing file, count as no obstacle.
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attrs & FILE_ATTRIBUTE_DIRECTORY)
        return {ERROR_DIRECTORY, std::system_category()};
    if (attrs & FILE_ATTRIBUTE_READONLY)
        return {ERROR_ACCESS_DENIED, std::system_category()};
    return {};
}

std::error_code OutputTargetOf(const std::string& path, TOutputTarget& target) {
    // Devices such as NUL have no attributes to read: the handle's type says
    // what the name is.
    HANDLE h = ::CreateFileW(WidePath(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken before any other call can change it.
        const DWORD error = ::GetLastError();
        target = TOutputTarget::Absent;
        // A missing folder counts as absent too; creating the file there then reports the error.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return {static_cast<int>(error), std::system_category()};
    }
    const DWORD type = ::GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info{};
    // Attributes are asked for only on disk handles. A folder can be opened at all only because of
    // FILE_FLAG_BACKUP_SEMANTICS above.
    const bool folder = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
                        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::CloseHandle(h);
    if (folder)
        return {ERROR_DIRECTORY, std::system_category()};
    if (type == FILE_TYPE_DISK)
        target = TOutputTarget::File;
    else if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)
        target = TOutputTarget::Stream;
    else
        return TFileKindError::NotRegular;
    return {};
}

std::error_code OpenForWriting(const std::string& path, bool truncate, TFile& file) {
    // Both modes require an existing file, so a missing one is an error and is not created.
    HANDLE h =
        ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      truncate ? TRUNCATE_EXISTING : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    file.Adopt(reinterpret_cast<intptr_t>(h));
    return {};
}

void IgnoreFileSizeSignal() {}

std::error_code CreateTempBeside(const std::string& target, TFile& file, std::string& tempPath) {
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Process id and attempt number make the name: for "out.txt" in process 4120, first
        // "out.txt.4120.0", then "out.txt.4120.1". CREATE_NEW refuses a name already taken, which
        // leads to the next attempt.
        const std::string name =
            target + "." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(attempt);
        // Share mode 0 keeps everyone else from opening the file until this handle is closed.
        HANDLE h = ::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
    // Reached only when all 100 names were taken, so this is ERROR_FILE_EXISTS.
    return error;
}

std::error_code WriteAll(const TFile& file, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        // WriteFile's count is 32 bits wide as well, hence pieces of at most 1 GiB, each
        // continuing at the file pointer.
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
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
    // so both paths must be on one volume.
    if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return LastError();
    return {};
}

void RemoveFile(const std::string& path) {
    ::DeleteFileW(WidePath(path).c_str());
}

std::filesystem::path PathOf(const std::string& path) {
    return std::filesystem::path(WidePath(path));
}

std::string PathText(const std::filesystem::path& path) {
    // The native form is already UTF-16, so converting it directly avoids the ANSI code page.
    const std::wstring& wide = path.native();
    return Utf8(wide.data(), wide.size());
}

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // If the system's split disagrees with the runtime's argument count, `argv` is used as it
    // stands.
    if (wide == nullptr || count != argc) {
        if (wide != nullptr)
            ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

std::filesystem::path ProgramFile(const char* argv0) {
    wchar_t name[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, name, MAX_PATH * 4);
    // A path too long for the buffer is cut and returns the full buffer size, so only a smaller
    // count is a whole name.
    if (n > 0 && n < MAX_PATH * 4)
        return std::filesystem::path(std::wstring(name, n));
    std::error_code ec;
    return std::filesystem::absolute(argv0 ? argv0 : "", ec);
}

bool StderrIsTerminal() {
    return ::_isatty(_fileno(stderr)) != 0;
}

} // namespace Platform
