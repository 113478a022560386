// vorlix-manual-page TEMPLATE PAGE: writes the manual page of vorlix-search,
// TEMPLATE with the options of the option table in place of its marker line.
// Run by the build; not installed.
#include "CliOptions.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: vorlix-manual-page TEMPLATE PAGE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        std::fprintf(stderr, "vorlix-manual-page: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::optional<std::string> made = ManualPageWithOptions(page);
    if (!made) {
        std::fprintf(stderr, "vorlix-manual-page: %s has no line \"%.*s\"\n", argv[1],
                     static_cast<int>(kManualOptionsLine.size()), kManualOptionsLine.data());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *made;
    out.close();
    if (!out) {
        std::fprintf(stderr, "vorlix-manual-page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
