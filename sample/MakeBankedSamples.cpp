// Writes the banked sample images beside each other: make-banked-samples DIR
//   sample-lorom.sfc, sample-lorom.tbl  SNES LoROM with a copier header and
//                                       the table file of its text encoding
//   sample-gb.gb                        Game Boy, banks of 16 KiB
//   sample-nes.nes                      NES-like, iNES header, banks at $8000
// and for each a configuration file (.cfg) that searches its 3-byte table;
//   sample-text.gba                     text in an encoding of its own, no table
//   sample-split.nes, sample-relative.bin, sample-scaled.bin,
//   sample-gb-code.gb, sample-mips.bin  pointer forms, each with its .cfg;
//                                       sample-split-code.cfg searches the
//                                       split sample's code
#include "sample/BankedCartridge.h"
#include "sample/FormCartridges.h"
#include "sample/TextCartridge.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool WriteSample(const std::string& dir, const std::string& name, const TBankedCartridge& cart,
                 const std::string& addressMap) {
    std::string config;
    for (const std::string& row : BankedSearchRows(cart, name, addressMap))
        config += row + "\r\n";
    const std::string stem = name.substr(0, name.rfind('.'));
    bool ok = WriteFile(dir + "/" + name, cart.Image.data(), cart.Image.size()) &&
              WriteFile(dir + "/" + stem + ".cfg", config.data(), config.size());
    if (ok && !cart.TableFile.empty())
        ok = WriteFile(dir + "/" + stem + ".tbl", cart.TableFile.data(), cart.TableFile.size());
    return ok;
}

// The image `name` and its configuration, named `config` or else after the image.
bool WriteFormSample(const std::string& dir, const std::string& name,
                     TFormSample (*make)(const std::string&), std::string config = {}) {
    const TFormSample sample = make(name);
    std::string rows;
    for (const std::string& row : sample.Rows)
        rows += row + "\r\n";
    if (config.empty())
        config = name.substr(0, name.rfind('.')) + ".cfg";
    return WriteFile(dir + "/" + name, sample.Image.data(), sample.Image.size()) &&
           WriteFile(dir + "/" + config, rows.data(), rows.size());
}

} // namespace

int main(int argc, char** argv) {
    // An option is not taken for a file name: "--help" wrote a file of that name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok =
        WriteSample(dir, "sample-lorom.sfc", MakeSnesLoRomCartridge(), "LoROM") &&
        WriteSample(dir, "sample-gb.gb", MakeGameBoyCartridge(), "GameBoy") &&
        WriteSample(dir, "sample-nes.nes", MakeNesCartridge(), "Banked") &&
        WriteFormSample(dir, "sample-split.nes", MakeSplitSample) &&
        WriteFormSample(dir, "sample-split.nes", MakeSplitCodeSample, "sample-split-code.cfg") &&
        WriteFormSample(dir, "sample-gb-code.gb", MakeGameBoyCodeSample) &&
        WriteFormSample(dir, "sample-mips.bin", MakeMipsCodeSample) &&
        WriteFormSample(dir, "sample-relative.bin", MakeRelativeSample) &&
        WriteFormSample(dir, "sample-scaled.bin", MakeScaledSample);
    const TTextCartridge text = MakeTextCartridge();
    return ok && WriteFile(dir + "/sample-text.gba", text.Image.data(), text.Image.size()) ? 0 : 1;
}
