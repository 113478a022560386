// Every output of vorlix-search, on the bundled sample and on generated
// search cases, compared with what an earlier build of the program wrote.
// The cases' inputs are kept in the golden file beside the outputs' sizes
// and digests, so a change of the case generator changes nothing here.
//
// To capture the file again with the build at hand (only after a change
// that is meant to alter the output), run
//   vorlix_cli_tests --gtest_also_run_disabled_tests --gtest_filter='*Capture'
// which writes tests/cli/golden/outputs.txt in the source tree.

#include "core/ParamRows.h"
#include "engine/LiteralScan.h"
#include "engine/StringStarts.h"
#include "tests/cli/CliRun.h"
#include "tests/core/TestFiles.h"
#include "tests/support/SearchCase.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

namespace {

const std::string kGoldenFile = VORLIX_SOURCE_DIR "/tests/cli/golden/outputs.txt";

// FNV-1a: enough to tell two outputs apart, and short to keep in the file.
std::string Digest(const std::string& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%zu %016llx", bytes.size(),
                  static_cast<unsigned long long>(hash));
    return text;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[4];
    for (const uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

std::string HexToBytes(const std::string& hex) {
    std::string bytes;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
    return bytes;
}

// One search: the rows of its configuration file (none: the program's
// initial rows, which search the sample) and the image its File row names.
struct TGoldenCase {
    std::string name;
    std::vector<std::string> rows;
    std::string image;
};

// A generated case as a file: the text block where its offset says, or at
// $40 with PtrReference moved along so every pointer still encodes alike,
// and the pointer block after it. Cases the command line cannot express
// (empty or negative blocks, TextSkip, a stop request) give nullopt.
std::optional<TGoldenCase> GoldenCaseOf(const TSearchCase& c, const std::string& name) {
    const TSearchData& d = c.Data;
    if (d.TextBlockSize <= 0 || d.PtrBlockSize <= 0 || d.TextSkip != 0 || c.StopBefore ||
        c.StopInCall != 0)
        return std::nullopt;
    uint32_t reference = d.PtrReference;
    int64_t textAt = d.TextBlockOffset;
    if (textAt < 0 || textAt > 0x1000) {
        textAt = 0x40;
        reference += static_cast<uint32_t>(textAt) - static_cast<uint32_t>(d.TextBlockOffset);
    }
    const int64_t ptrAt = textAt + d.TextBlockSize + 0x10;
    std::string image(static_cast<size_t>(ptrAt + d.PtrBlockSize + 7), '\xEE');
    image.replace(static_cast<size_t>(textAt), c.Text.size(),
                  std::string(c.Text.begin(), c.Text.end()));
    image.replace(static_cast<size_t>(ptrAt), c.Ptr.size(),
                  std::string(c.Ptr.begin(), c.Ptr.end()));
    char ref[16];
    std::snprintf(ref, sizeof ref, "$%08X", static_cast<unsigned>(reference));
    TGoldenCase golden{name,
                       {"File=image.bin", "TextBlockOffset=" + std::to_string(textAt),
                        "TextBlockSize=" + std::to_string(d.TextBlockSize),
                        "TextMultiply=" + std::to_string(d.TextMultiply),
                        "StopData=" + Hex(d.StopData), "PtrBlockOffset=" + std::to_string(ptrAt),
                        "PtrBlockSize=" + std::to_string(d.PtrBlockSize),
                        "PtrSize=" + std::to_string(d.PtrSize), std::string("PtrReference=") + ref,
                        "PtrStep=" + std::to_string(d.PtrStep),
                        "PtrInterval=" + std::to_string(d.PtrInterval),
                        d.Motorola ? "Motorola=True" : "Motorola=False"},
                       image};
    return golden;
}

// The argument sets every case runs with; {hit} stands for the case's first
// result line, so that a not-found text reads like a hit.
const std::vector<std::vector<std::string>> kVariants = {
    {},
    {"--not-found", "-"},
    {"--not-found", "{hit}"},
    {"--format", "csv"},
    {"--format", "csv", "--not-found", "-"},
    {"--format", "csv", "--not-found", "{hit}"},
    {"--format", "json"},
    {"--format", "json", "--not-found", "N"},
    {"--format", "json", "--not-found", "{hit}"},
    {"-o", "list.txt"},
    {"-o", "list.txt", "--not-found", "-"},
    {"-o", "list.txt", "--format", "csv", "--not-found", "{hit}"},
};

// The runs of one case in the golden file's words: "run ARGS", then its
// exit code, the digest of standard output and, with -o, of the list file.
std::vector<std::string> RunVariants(const TGoldenCase& c) {
    const TTempDir dir;
    std::vector<std::string> configArg;
    if (!c.rows.empty()) {
        std::string config;
        for (const std::string& row : c.rows)
            config += row + "\r\n";
        dir.Write("case.cfg", config);
        dir.Write("image.bin", c.image);
        configArg.push_back(dir / "case.cfg");
    }
    const TRun plain = RunCli(configArg, dir.Path());
    const std::string hit = plain.out.substr(0, plain.out.find('\n'));
    std::vector<std::string> lines;
    for (const auto& variant : kVariants) {
        std::vector<std::string> args;
        std::string shown = "run";
        for (const std::string& arg : variant) {
            args.push_back(arg == "{hit}" ? hit : arg);
            shown += " " + arg;
        }
        args.insert(args.end(), configArg.begin(), configArg.end());
        std::filesystem::remove(dir.Path() / "list.txt");
        const TRun run = RunCli(args, dir.Path());
        lines.push_back(shown);
        lines.push_back("exit " + std::to_string(run.exitCode) + (run.err.empty() ? "" : " err"));
        lines.push_back("stdout " + Digest(run.out));
        if (variant.size() >= 2 && variant[0] == "-o")
            lines.push_back("file " + Digest(ReadFileBytes(dir / "list.txt")));
    }
    return lines;
}

struct TGoldenEntry {
    TGoldenCase input;
    std::vector<std::string> runs;
};

std::vector<TGoldenEntry> ReadGolden() {
    std::ifstream in(kGoldenFile);
    std::vector<TGoldenEntry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "case")
            entries.push_back({{rest, {}, {}}, {}});
        else if (entries.empty())
            ADD_FAILURE() << "golden file: a line before the first case: " << line;
        else if (word == "row")
            entries.back().input.rows.push_back(rest);
        else if (word == "image")
            entries.back().input.image += HexToBytes(rest);
        else
            entries.back().runs.push_back(line);
    }
    return entries;
}

TEST(CliGolden, EveryOutputAsCapturedBefore) {
    const std::vector<TGoldenEntry> entries = ReadGolden();
    ASSERT_GE(entries.size(), 2u) << kGoldenFile;
    for (const TGoldenEntry& entry : entries) {
        const std::vector<std::string> runs = RunVariants(entry.input);
        ASSERT_EQ(runs.size(), entry.runs.size()) << entry.input.name;
        std::string run;
        for (size_t k = 0; k < runs.size(); ++k) {
            if (entry.runs[k].rfind("run", 0) == 0)
                run = entry.runs[k];
            EXPECT_EQ(runs[k], entry.runs[k]) << entry.input.name << ": " << run;
        }
    }
}

TEST(CliGolden, DISABLED_Capture) {
    std::vector<TGoldenCase> cases{{"sample", {}, {}}};
    TCaseBytes bytes(0x601DE4);
    while (cases.size() < 17) {
        // Half of them of any format, half examining every byte position, so
        // that hits, chains and not-found lines all come up.
        const bool everyByte = cases.size() % 2 == 0;
        TSearchCase c =
            everyByte
                ? MakeSearchCase(bytes, TPointerFormat{0, static_cast<uint8_t>(bytes.Between(1, 4)),
                                                       bytes.Below(2) == 1, bytes.Between(0, 3), 1})
                : MakeSearchCase(bytes);
        if (everyByte && c.Data.TextBlockSize > 0 && c.Data.PtrBlockSize >= c.Data.PtrSize) {
            // Pointers to the case's own string starts, many of them.
            TSearchData d = c.Data;
            d.TextBlock = c.Text.data();
            std::vector<int64_t> starts;
            for (int64_t t = 0; t <= d.TextBlockSize; t = NextStringStart(d, t))
                starts.push_back(t);
            const auto room = static_cast<uint32_t>(d.PtrBlockSize - d.PtrSize + 1);
            for (uint32_t k = 0; k < room / 3; ++k) {
                const int64_t t = starts[bytes.Below(static_cast<uint32_t>(starts.size()))];
                const uint32_t value =
                    EncodePointer(static_cast<uint32_t>(d.TextBlockOffset + t), PointerFormatOf(d));
                const uint32_t at = bytes.Below(room);
                for (uint8_t b = 0; b < d.PtrSize; ++b)
                    c.Ptr[at + b] = static_cast<uint8_t>(value >> (8 * b));
            }
        }
        auto golden = GoldenCaseOf(c, std::to_string(cases.size()));
        if (!golden)
            continue;
        // The file says what the case says: the same number of result lines.
        TSearchCase searched = c;
        searched.NotFoundText.clear();
        const size_t lines = RunSearch(searched, SearchPointers).Lines.size();
        const TTempDir dir;
        std::string config;
        for (const std::string& row : golden->rows)
            config += row + "\r\n";
        dir.Write("image.bin", golden->image);
        const TRun run = RunCli({dir.Write("case.cfg", config)}, dir.Path());
        ASSERT_EQ(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')), lines)
            << c.Describe();
        cases.push_back(std::move(*golden));
    }
    std::ofstream out(kGoldenFile, std::ios::binary);
    out << "# vorlix-search's outputs, captured by CliGoldenTest.cpp (see there).\n"
           "# Per run: its arguments, exit code, and the size and FNV-1a digest of\n"
           "# standard output and of the -o file.\n";
    for (const TGoldenCase& c : cases) {
        out << "case " << c.name << "\n";
        for (const std::string& row : c.rows)
            out << "row " << row << "\n";
        for (size_t k = 0; k < c.image.size(); k += 48) {
            const std::string part = c.image.substr(k, 48);
            out << "image " << Hex(std::vector<uint8_t>(part.begin(), part.end())) << "\n";
        }
        for (const std::string& line : RunVariants(c))
            out << line << "\n";
    }
    ASSERT_TRUE(out.flush()) << kGoldenFile;
}

} // namespace
