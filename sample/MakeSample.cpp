// Writes the bundled sample cartridge: make-sample OUTPUT
#include "sample/Cartridge.h"

#include <cstdio>

int main(int argc, char** argv) {
    // An option is not taken for a file name: "--help" wrote a file of that name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const TCartridge cart = MakeCartridge(TCartridgeLayout{});
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written =
        std::fwrite(cart.Image.data(), 1, cart.Image.size(), file) == cart.Image.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
