#pragma once
// What the tests that build programs with real toolchains share: a folder
// to build in, whether a tool is installed, and the symbols a linker's
// listing defines.
#include "tests/core/TestFiles.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

// A temporary folder that the toolchains build in.
class TToolchainFolder final {
public:
    const std::filesystem::path& Path() const { return dir_.Path(); }

    void Write(const std::string& name, const std::string& text) const { dir_.Write(name, text); }
    std::string Read(const std::string& name) const { return ReadFileBytes(dir_ / name); }
    // Runs `command` in the folder; its output goes to log.txt.
    bool Run(const std::string& command) const {
        const std::string line =
            "cd '" + dir_.Path().string() + "' && (" + command + ") >>log.txt 2>&1";
        return std::system(line.c_str()) == 0;
    }

private:
    TTempDir dir_;
};

inline bool Installed(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The symbols that the lines of `text` matching `line` define: its group
// `nameGroup` the name, `valueGroup` the value in hexadecimal.
inline std::map<std::string, uint32_t> Symbols(const std::string& text, const std::regex& line,
                                               int nameGroup, int valueGroup) {
    std::map<std::string, uint32_t> symbols;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line);
         it != std::sregex_iterator(); ++it)
        symbols[(*it)[nameGroup].str()] =
            static_cast<uint32_t>(std::stoul((*it)[valueGroup].str(), nullptr, 16));
    return symbols;
}
