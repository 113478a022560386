#pragma once

#include <string>
#include <string_view>

// Where an export writes its text: every format is written piece by piece
// into one of these as the walk reports, so that no format keeps more of
// its text than a piece. A file, standard output and a string are outputs.
//
// Write appends the bytes as they stand (no line end is translated) or
// throws EFileError whose message names the output and the system's reason;
// after a throw the output takes no further text. An output may hold back
// what it was given until it is finished (see the implementations): nothing
// written is complete before that.
class TTextOutput {
public:
    virtual ~TTextOutput() = default;
    virtual void Write(std::string_view bytes) = 0;

    TTextOutput(const TTextOutput&) = delete;
    TTextOutput& operator=(const TTextOutput&) = delete;

protected:
    TTextOutput() = default;
};

// The text kept in memory, for tests and for callers that want it whole.
class TStringOutput final : public TTextOutput {
public:
    void Write(std::string_view bytes) override { text_.append(bytes); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};
