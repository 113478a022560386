#pragma once

#include "core/Platform.h"
#include "core/TextOutput.h"

#include <string>
#include <string_view>
#include <system_error>

// True when both paths name one existing file, however they are spelt:
// through links, "." and "..", or in another letter case where the file
// system ignores it.
bool SameFile(const std::string& a, const std::string& b);

// Throws EFileError "Cannot create file \"PATH\". It is the WHAT" when
// `path` names the file `input` (SameFile), which a write would replace.
void RefuseReplacingInput(const std::string& path, const std::string& input, const char* what);

// A file written as one piece. A regular file (or a new one) is written
// through a temporary file beside it that Finish renames over it, so that a
// failure leaves an existing file as it was; a link is followed, and the file
// it names is replaced. A named pipe or a character device is written where
// it is and never replaced. A writable file in a folder where no temporary
// file can be made is written in place (emptied first), which FallbackReason
// says.
//
// Failures throw EFileError: "Cannot create file \"PATH\". REASON" from the
// constructor and from Finish's rename, "Stream write error \"PATH\". REASON"
// from Write and Finish; the temporary file is removed then, and when the
// output is destroyed unfinished. What was written in place stays as far as
// it got.
class TFileOutput final : public TTextOutput {
public:
    explicit TFileOutput(const std::string& path);
    ~TFileOutput() override;

    void Write(std::string_view bytes) override;
    // Writes what is held back, puts it on the disk and replaces the file.
    void Finish();

    // Why the file is written in place although it is a regular file: the
    // system's refusal of a temporary file beside it; empty otherwise.
    const std::error_code& FallbackReason() const { return fallback_; }

private:
    void Flush();
    void Fail(const std::error_code& reason);

    std::string path_;   // as given, for the messages
    std::string target_; // the file written, a link followed
    std::string tempPath_;
    Platform::TFile file_;
    Platform::TOutputTarget kind_ = Platform::TOutputTarget::Absent;
    std::error_code fallback_;
    std::string pending_;
    bool finished_ = false;
};

// Standard output, through the C library's stream
// (in text mode where the system has one). Failures throw EFileError "cannot
// write to standard output: REASON" with the system's reason.
class TStandardOutput final : public TTextOutput {
public:
    void Write(std::string_view bytes) override;
    // Writes what the stream holds back.
    void Finish();
};
