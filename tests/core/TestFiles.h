#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <winerror.h>
#endif

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
class TTempDir {
public:
    TTempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("vorlix-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        // Windows deletes no read-only file, and tests make some. Links are
        // left as they are: their targets may lie outside this folder.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Writes `bytes` to the file `name` in this folder and gives its path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string path = *this / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

private:
    std::filesystem::path path_;
};

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#ifndef _WIN32
// The number of descriptors this process holds open. Windows has no count
// that wine answers (GetProcessHandleCount gives 0 there), so the checks that
// a failure leaves nothing open run on POSIX systems only.
inline int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
#endif

// The system's reasons for the failures the tests provoke, as the file
// routines pass them on. Windows has error codes of its own and words them
// differently from version to version, language to language, and under wine,
// so there the expected reason is the system's text for the code that must
// be reported.
namespace SystemText {
#ifdef _WIN32
inline std::string Of(unsigned long code) {
    return std::system_category().message(static_cast<int>(code));
}
inline std::string MissingFile() {
    return Of(ERROR_FILE_NOT_FOUND);
}
inline std::string MissingFolder() {
    return Of(ERROR_PATH_NOT_FOUND);
}
// Windows opens no folder as a file and refuses it as a file it may not read.
inline std::string FolderRead() {
    return Of(ERROR_ACCESS_DENIED);
}
inline std::string FolderReplaced() {
    return Of(ERROR_DIRECTORY);
}
inline std::string ReadOnly() {
    return Of(ERROR_ACCESS_DENIED);
}
#else
inline std::string MissingFile() {
    return "No such file or directory";
}
inline std::string MissingFolder() {
    return "No such file or directory";
}
inline std::string FolderRead() {
    return "Is a directory";
}
inline std::string FolderReplaced() {
    return "Is a directory";
}
inline std::string ReadOnly() {
    return "Permission denied";
}
#endif
} // namespace SystemText

// Takes every write permission away, as a user makes a file read-only; on
// Windows this sets the file's read-only attribute.
inline void MakeReadOnly(const std::string& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
}
