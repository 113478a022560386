#pragma once

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

// Failures of the text and file logic. what() is the message the user sees:
// the window shows it in its error report, the command line on standard error.
class EVorlixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The File row names nothing that can be opened for reading: "Cannot open file!".
// An expected failure: the window shows it as a warning, not as an error.
class EFileOpenError final : public EVorlixError {
public:
    EFileOpenError() : EVorlixError("Cannot open file!") {}
    // The same failure with the path and the system's reason, for a front end
    // that can say more than the message (what() is unchanged).
    EFileOpenError(std::string path, std::string reason)
        : EVorlixError("Cannot open file!"), path_(std::move(path)), reason_(std::move(reason)) {}

    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

// Loading the blocks failed after the file was opened: "Read beyond end of
// file", "Out of memory", "I/O error %d", or an offset or size the loader refuses.
class ELoadError final : public EVorlixError {
public:
    using EVorlixError::EVorlixError;
};

// Parameters the engine cannot search with; the message names the parameter.
class EParamError final : public EVorlixError {
public:
    using EVorlixError::EVorlixError;
};

// A row index that does not exist: "List index out of bounds (%d)".
class EListError final : public EVorlixError {
public:
    using EVorlixError::EVorlixError;
};

// Creating, writing or opening a file failed:
// "Cannot create file \"PATH\". REASON", "Stream write error \"PATH\". REASON",
// "Cannot open file \"PATH\". REASON".
class EFileError final : public EVorlixError {
public:
    using EVorlixError::EVorlixError;

    // "Cannot create file \"PATH\". REASON", the reason being the system's.
    static EFileError CannotCreate(const std::string& path, const std::error_code& reason) {
        return EFileError("Cannot create file \"" + path + "\". " + reason.message());
    }
    // "Stream write error \"PATH\". REASON": writing to a file that was made failed.
    static EFileError WriteFailed(const std::string& path, const std::error_code& reason) {
        return EFileError("Stream write error \"" + path + "\". " + reason.message());
    }
    // "Cannot open file \"PATH\". REASON"
    static EFileError CannotOpen(const std::string& path, const std::string& reason) {
        return EFileError("Cannot open file \"" + path + "\". " + reason);
    }
};
