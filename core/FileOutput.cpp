/*
 * Writes output to a file or to standard output and reports failures as EFileError. A file's bytes
 * are collected in memory, go to a temporary file beside the target, and take the target's name
 * only in Finish, so an abandoned run leaves the old file as it was. Streams, and files whose
 * folder refuses a temporary one, are written directly. Without Finish the pending bytes are lost
 * and the temporary file is removed.
 */
#include "core/FileOutput.h"

#include "core/Errors.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// Large enough that a write per piece costs nothing beside the search.
constexpr size_t kPendingSize = size_t{1} << 18;

// Replacing a link by name would put a file where the link was; resolving it first makes the
// replacement hit the file it leads to. If it cannot be resolved, the path is used as given.
std::string FollowLink(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(Platform::PathOf(path), ec))
        return path;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(Platform::PathOf(path), ec);
    return ec ? path : Platform::PathText(resolved);
}

} // namespace

// Compares the files themselves, so two spellings or a link to one file count as the same. A
// failed comparison, as when neither exists, answers false.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    return std::filesystem::equivalent(Platform::PathOf(a), Platform::PathOf(b), ec) && !ec;
}

void RefuseReplacingInput(const std::string& path, const std::string& input, const char* what) {
    if (SameFile(path, input))
        throw EFileError("Cannot create file \"" + path + "\". It is the " + what);
}

TFileOutput::TFileOutput(const std::string& path) : path_(path), target_(FollowLink(path)) {
    Platform::IgnoreFileSizeSignal();
    if (const std::error_code refused = Platform::OutputTargetOf(target_, kind_))
        throw EFileError::CannotCreate(path_, refused);
    // A stream has no old content to preserve and cannot be replaced by renaming, so it is opened
    // directly.
    if (kind_ == Platform::TOutputTarget::Stream) {
        if (const std::error_code error = Platform::OpenForWriting(target_, false, file_))
            throw EFileError::CannotCreate(path_, error);
        return;
    }
    if (kind_ == Platform::TOutputTarget::File)
        if (const std::error_code refused = Platform::CheckReplaceable(target_))
            throw EFileError::CannotCreate(path_, refused);
    const std::error_code error = Platform::CreateTempBeside(target_, file_, tempPath_);
    if (!error)
        return;
    if (kind_ != Platform::TOutputTarget::File)
        throw EFileError::CannotCreate(path_, error);
    // The file may be written though the folder may not: a list beats no list.
    if (const std::error_code inPlace = Platform::OpenForWriting(target_, true, file_))
        throw EFileError::CannotCreate(path_, inPlace);
    // Keeps the reason why no temporary file could be made; tempPath_ being empty tells the later
    // steps that the target is written in place.
    fallback_ = error;
}

TFileOutput::~TFileOutput() {
    // Closed before it is removed, as some systems refuse to delete an open file.
    if (!finished_ && !tempPath_.empty()) {
        file_.Close();
        Platform::RemoveFile(tempPath_);
    }
}

void TFileOutput::Write(std::string_view bytes) {
    if (!file_.IsOpen())
        throw EFileError::WriteFailed(path_, std::make_error_code(std::errc::bad_file_descriptor));
    // Flushing first keeps the bytes in order. A piece larger than the whole 262144-byte buffer
    // then goes straight to the file.
    if (pending_.size() + bytes.size() > kPendingSize) {
        Flush();
        if (bytes.size() > kPendingSize) {
            if (const std::error_code error = Platform::WriteAll(file_, bytes.data(), bytes.size()))
                Fail(error);
            return;
        }
    }
    if (pending_.capacity() < kPendingSize)
        pending_.reserve(kPendingSize);
    pending_.append(bytes);
}

void TFileOutput::Flush() {
    if (pending_.empty())
        return;
    const std::error_code error = Platform::WriteAll(file_, pending_.data(), pending_.size());
    // Cleared even when the write failed, so the same bytes are not written a second time.
    pending_.clear();
    if (error)
        Fail(error);
}

void TFileOutput::Fail(const std::error_code& reason) {
    file_.Close();
    if (!tempPath_.empty()) {
        Platform::RemoveFile(tempPath_);
        // Forgetting the path keeps the destructor from removing it again; the closed file makes
        // any later Write throw.
        tempPath_.clear();
    }
    throw EFileError::WriteFailed(path_, reason);
}

void TFileOutput::Finish() {
    Flush();
    // A pipe or a device has no disk to put the bytes on.
    if (kind_ != Platform::TOutputTarget::Stream)
        if (const std::error_code error = Platform::FlushToDisk(file_))
            Fail(error);
    file_.Close();
    // Set before the replacement, so from here on the destructor leaves the path alone; a failed
    // replacement removes the temporary file itself.
    finished_ = true;
    if (tempPath_.empty())
        return;
    if (const std::error_code moved = Platform::ReplaceFile(tempPath_, target_)) {
        Platform::RemoveFile(tempPath_);
        throw EFileError::CannotCreate(path_, moved);
    }
}

namespace {

[[noreturn]] void FailStandardOutput(int error) {
    // A stream that fails without saying why still failed.
    throw EFileError("cannot write to standard output: " +
                     std::generic_category().message(error != 0 ? error : EIO));
}

} // namespace

void TStandardOutput::Write(std::string_view bytes) {
    // Cleared so that an older error is not reported as the reason for this failure.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        FailStandardOutput(errno);
}

void TStandardOutput::Finish() {
    errno = 0;
    // fwrite may only have buffered the bytes, so a full disk can first show here; ferror also
    // catches a failure left from an earlier write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        FailStandardOutput(errno);
}
