/*
 * Builds repeatable cartridge images from a fixed seed, with known strings and known pointers to
 * them, and writes the search settings that go with an image. Each maker sets the bank geometry
 * first, because Build and BankedAddress compute from it, then lets Build lay down filler, text
 * and pointer tables in that order. One random generator runs through filler and sentences, so an
 * extra draw anywhere changes everything drawn after it. Console headers that lie inside bank 0
 * are written after Build, since its filler would overwrite them, while headers in front of the
 * banks survive it.
 */
#include "sample/BankedCartridge.h"

#include "sample/Xorshift.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace {

using Random = TXorshift;

// The words must start with a lowercase letter, because MakeSentence capitalises the first one by
// arithmetic. Changing the list or its order changes the generated images.
constexpr std::array<std::string_view, 36> Words = {
    "the",    "castle", "is",       "far",   "to",     "north", "take",  "this", "ring",
    "your",   "quest",  "begins",   "here",  "friend", "we",    "need",  "help", "night",
    "falls",  "on",     "village",  "inn",   "costs",  "gold",  "rest",  "well", "dragon",
    "sleeps", "under",  "mountain", "water", "runs",   "deep",  "thank", "you",  "hero"};

std::string MakeSentence(Random& random) {
    std::string text;
    // At least two words are drawn, so text is never empty when its first letter is capitalised
    // below.
    const uint32_t words = 2 + random.Below(5);
    for (uint32_t w = 0; w < words; ++w) {
        if (!text.empty())
            text += ' ';
        text += Words[random.Below(Words.size())];
    }
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    // The full stop holds two of the four slots, so it can be drawn for two of the four indexes.
    const char ends[] = {'.', '.', '!', '?'};
    text += ends[random.Below(4)];
    return text;
}

// A byte-to-text encoding: single characters and a few pairs and words of
// several letters (as dual-tile encodings have), matched longest first.
struct TEncoding {
    // Encode takes the first entry that fits, so a text must come before its own prefixes: "ing"
    // before "in", "the " before "th". No entry may have an empty text, as it would match without
    // moving on.
    std::vector<std::pair<std::string, uint8_t>> Entries; // longest text first
    uint8_t End = 0;

    // Walks the text greedily, one entry at a time, and leaves the terminator to the caller. With
    // SnesEncoding "north" becomes AD AE B1 D4: three single letters, then the pair "th". A
    // character that no entry covers throws.
    std::vector<uint8_t> Encode(std::string_view text) const {
        std::vector<uint8_t> bytes;
        size_t at = 0;
        while (at < text.size()) {
            bool found = false;
            for (const auto& [piece, byte] : Entries)
                if (text.compare(at, piece.size(), piece) == 0) {
                    bytes.push_back(byte);
                    at += piece.size();
                    found = true;
                    break;
                }
            if (!found)
                throw std::logic_error("sample text outside its encoding");
        }
        return bytes;
    }
};

// Each printable character from $20 to $7E stands for itself, so `end` has to lie outside that
// range to remain distinct from text.
TEncoding AsciiEncoding(uint8_t end) {
    TEncoding encoding;
    for (int c = 0x20; c < 0x7F; ++c)
        encoding.Entries.emplace_back(std::string(1, static_cast<char>(c)),
                                      static_cast<uint8_t>(c));
    encoding.End = end;
    return encoding;
}

// Letters from $80, punctuation from $C0, a few words from $D0: no byte of
// the text is the ASCII code of its character. The end token is $00.
TEncoding SnesEncoding() {
    TEncoding encoding;
    // These go in ahead of the single letters, already ordered by falling length, which gives
    // Encode its longest match without a sort.
    const char* words[] = {"the ", "you", "ing", "er", "th", "in"};
    for (int k = 0; k < 6; ++k)
        encoding.Entries.emplace_back(words[k], static_cast<uint8_t>(0xD0 + k));
    for (int k = 0; k < 26; ++k) {
        encoding.Entries.emplace_back(std::string(1, static_cast<char>('A' + k)),
                                      static_cast<uint8_t>(0x80 + k));
        encoding.Entries.emplace_back(std::string(1, static_cast<char>('a' + k)),
                                      static_cast<uint8_t>(0xA0 + k));
    }
    const char punctuation[] = " .!?,'";
    for (int k = 0; k < 6; ++k)
        encoding.Entries.emplace_back(std::string(1, punctuation[k]),
                                      static_cast<uint8_t>(0xC0 + k));
    encoding.End = 0x00;
    return encoding;
}

// Lists the entries by rising byte value, whatever order Encode needs, and puts the end token
// last. A letter gives a line such as 80=A, and the terminator $00 gives /00=<END>.
std::string TableFileOf(const TEncoding& encoding) {
    std::vector<std::pair<uint8_t, std::string>> lines;
    for (const auto& [text, byte] : encoding.Entries)
        lines.emplace_back(byte, text);
    std::string file;
    for (int byte = 0; byte < 256; ++byte)
        for (const auto& [b, text] : lines)
            if (b == byte) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", byte);
                file += std::string(hex) + "=" + text + "\n";
            }
    char end[4];
    std::snprintf(end, sizeof end, "%02X", encoding.End);
    file += "/" + std::string(end) + "=<END>\n";
    return file;
}

// The makers fill this by position, so the order of the fields is part of its use. The text banks
// and the two table banks must not overlap, because Build writes each over whatever is already
// there.
struct TBankedLayout {
    uint32_t BankCount = 0;
    uint32_t FirstTextBank = 0;
    uint32_t TextBanks = 0;       // banks the text runs over; the last one partly
    uint32_t LastBankStrings = 0; // strings in the last bank of text
    uint32_t Table3Bank = 0;      // bank of the 3-byte table
    uint32_t Tables2Bank = 0;     // bank of the 2-byte tables, one after another
    uint64_t Seed = 0;
};

// Covers from up to but not including to, with one draw per byte, of which the top eight bits are
// kept.
void Fill(TBankedCartridge& cart, Random& random, uint32_t from, uint32_t to) {
    for (uint32_t at = from; at < to; ++at)
        cart.Image[at] = static_cast<uint8_t>(random.Next() >> 56);
}

// Needs table.Offset set beforehand. In the LoROM image the string at file offset $40200 has the
// address $088000: a 3-byte entry holds 00 80 08, and a 2-byte entry just 00 80, the bank being
// cut off.
void PutTable(TBankedCartridge& cart, const TPointerTable& table) {
    for (size_t k = 0; k < table.Targets.size(); ++k) {
        const uint32_t value = BankedAddress(cart, table.Targets[k]);
        for (uint8_t b = 0; b < table.Width; ++b)
            cart.Image[table.Offset + k * table.Width + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

// The banks, the text and the tables after the caller set the header fields.
void Build(TBankedCartridge& cart, const TBankedLayout& layout, const TEncoding& encoding) {
    // Setting the lowest bit keeps the state from being 0, where a xorshift generator would stay
    // for good. Seeds 2n and 2n + 1 therefore give the same image.
    Random random{layout.Seed | 1};
    const uint32_t size = cart.FileHeader + layout.BankCount * cart.BankSize;
    // A maker may have put its file header into Image already; those bytes are kept, since both
    // the resize and the filler work behind them.
    if (cart.Image.size() < cart.FileHeader)
        cart.Image.resize(cart.FileHeader, 0);
    cart.Image.resize(size, 0xFF);
    Fill(cart, random, cart.FileHeader, size);
    cart.Terminator = encoding.End;

    auto bankStart = [&](uint32_t bank) { return cart.FileHeader + bank * cart.BankSize; };
    cart.TextBlockOffset = bankStart(layout.FirstTextBank);
    uint32_t at = cart.TextBlockOffset;
    // Each pass starts with `at` on the first byte of its bank, because every bank before the last
    // one is filled to its very end.
    for (uint32_t b = 0; b < layout.TextBanks; ++b) {
        const uint32_t bank = layout.FirstTextBank + b;
        const uint32_t end = bankStart(bank + 1);
        const bool last = b + 1 == layout.TextBanks;
        TPointerTable table2;
        table2.Width = 2;
        uint32_t inBank = 0;
        for (;;) {
            if (last && inBank == layout.LastBankStrings)
                break;
            std::string text = MakeSentence(random);
            std::vector<uint8_t> bytes = encoding.Encode(text);
            const uint32_t left = end - at;
            // If fewer than 48 bytes would remain after this string and its terminator, it becomes
            // the bank's last. With left = 60 and 20 encoded bytes, 20 + 1 + 48 = 69 exceeds 60,
            // so the string grows to 59 bytes and the terminator takes the 60th.
            if (!last && bytes.size() + 1 + 48 > left) {
                // The bank's last string fills it to its end.
                while (bytes.size() + 1 < left) {
                    text += '.';
                    bytes.push_back(encoding.Encode(".")[0]);
                }
                while (bytes.size() + 1 > left) {
                    text.pop_back();
                    bytes.pop_back();
                }
            }
            cart.StringStarts.push_back(at);
            cart.Texts.push_back(text);
            // Targets are kept as file offsets; PutTable turns them into console addresses when
            // the tables are written.
            table2.Targets.push_back(at);
            for (uint8_t byte : bytes)
                cart.Image[at++] = byte;
            cart.Image[at++] = encoding.End;
            ++inBank;
            if (at == end)
                break;
        }
        cart.Tables2.push_back(table2);
    }
    cart.TextBlockSize = at - cart.TextBlockOffset;

    // The 3-byte table, then the 2-byte tables, each 16 bytes after the one
    // before, from the start of their banks; the gaps stay filler.
    cart.Table3.Width = 3;
    cart.Table3.Offset = bankStart(layout.Table3Bank) + 0x100;
    cart.Table3.Targets = cart.StringStarts;
    if (cart.Table3.Offset + 3 * cart.StringStarts.size() > bankStart(layout.Table3Bank + 1))
        throw std::logic_error("sample: the 3-byte table does not fit its bank");
    PutTable(cart, cart.Table3);
    uint32_t next = bankStart(layout.Tables2Bank) + 0x100;
    for (TPointerTable& table : cart.Tables2) {
        table.Offset = next;
        // A table of 40 strings takes 80 bytes, so the next one starts 96 bytes after it. Offset
        // is stored through the reference, so callers find it in cart.Tables2.
        next += 2 * static_cast<uint32_t>(table.Targets.size()) + 16;
        PutTable(cart, table);
    }
    if (next > bankStart(layout.Tables2Bank + 1))
        throw std::logic_error("sample: the 2-byte tables do not fit their bank");
}

} // namespace

// The offset must not lie before the banks, or the unsigned subtraction wraps. In the Game Boy
// image offset $14000 is the start of bank 5 and gives $054000. The bank can be joined with |
// because BankBase plus the offset within stays below $10000 for the geometries used here.
uint32_t BankedAddress(const TBankedCartridge& cart, uint32_t fileOffset) {
    const uint32_t a = fileOffset - cart.FileHeader;
    const uint32_t bank = a / cart.BankSize;
    const uint32_t within = a % cart.BankSize;
    if (bank == 0 && cart.FirstBankAtZero)
        return within;
    return bank << 16 | (cart.BankBase + within);
}

TBankedCartridge MakeSnesLoRomCartridge() {
    TBankedCartridge cart;
    cart.FileHeader = 0x200;
    cart.BankSize = 0x8000;
    cart.BankBase = 0x8000;
    // A copier header: the image's size in 8 KiB units and the signature
    // those copiers write.
    cart.Image.assign(0x200, 0);
    // $40 units of 8 KiB are 512 KiB, the 16 banks of 32 KiB given to Build below; the size byte
    // at header + 0x17 has to agree as well.
    cart.Image[0] = 0x40;
    cart.Image[8] = 0xAA;
    cart.Image[9] = 0xBB;
    cart.Image[10] = 0x04;
    const TEncoding encoding = SnesEncoding();
    Build(cart, {16, 8, 3, 40, 2, 4, 0x5E5F}, encoding);
    cart.TableFile = TableFileOf(encoding);
    // The internal header at $00:FFC0: title, LoROM, 512 KiB, then the reset
    // vector at $00:FFFC pointing at $8000; the checksum is the sum of all
    // bytes with the complement and the checksum counted as $FF $FF $00 $00.
    const uint32_t header = 0x200 + 0x7FC0;
    const char title[] = "VORLIX SAMPLE LOROM  ";
    for (int k = 0; k < 21; ++k)
        cart.Image[header + k] = static_cast<uint8_t>(title[k]);
    cart.Image[header + 0x15] = 0x20; // LoROM
    cart.Image[header + 0x16] = 0x00; // ROM only
    cart.Image[header + 0x17] = 0x09; // 2^9 KiB
    cart.Image[header + 0x18] = 0x00;
    cart.Image[header + 0x19] = 0x01;
    cart.Image[header + 0x1A] = 0x00;
    cart.Image[header + 0x1B] = 0x00;
    // These placeholders add up to $1FE. So do the final four bytes, since a byte and its
    // complement always add up to $FF; the sum taken now therefore still holds once they are
    // replaced.
    cart.Image[header + 0x1C] = 0xFF;
    cart.Image[header + 0x1D] = 0xFF;
    cart.Image[header + 0x1E] = 0x00;
    cart.Image[header + 0x1F] = 0x00;
    cart.Image[header + 0x3C] = 0x00;
    cart.Image[header + 0x3D] = 0x80;
    // Adds up modulo $10000 and leaves out the copier header. Any change to the banks has to come
    // before this point, or the stored checksum no longer fits.
    uint16_t sum = 0;
    for (size_t k = 0x200; k < cart.Image.size(); ++k)
        sum = static_cast<uint16_t>(sum + cart.Image[k]);
    cart.Image[header + 0x1C] = static_cast<uint8_t>(~sum);
    cart.Image[header + 0x1D] = static_cast<uint8_t>(~sum >> 8);
    cart.Image[header + 0x1E] = static_cast<uint8_t>(sum);
    cart.Image[header + 0x1F] = static_cast<uint8_t>(sum >> 8);
    return cart;
}

TBankedCartridge MakeGameBoyCartridge() {
    TBankedCartridge cart;
    cart.BankSize = 0x4000;
    cart.BankBase = 0x4000;
    cart.FirstBankAtZero = true;
    Build(cart, {16, 5, 2, 60, 1, 2, 0x6B01}, AsciiEncoding(0x00));
    // The header at $0100: a jump to $0150, the title, MBC1, 256 KiB, no RAM,
    // and the header checksum over $0134-$014C.
    const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};
    for (int k = 0; k < 4; ++k)
        cart.Image[0x100 + k] = entry[k];
    // Clears the filler from the rest of the header, so that fields not set below, and the title's
    // tail, read as 0.
    for (uint32_t at = 0x104; at < 0x150; ++at)
        cart.Image[at] = 0;
    const char title[] = "VORLIXSAMPLE";
    for (int k = 0; k < 12; ++k)
        cart.Image[0x134 + k] = static_cast<uint8_t>(title[k]);
    cart.Image[0x147] = 0x01;
    cart.Image[0x148] = 0x03;
    cart.Image[0x149] = 0x00;
    // Each step subtracts the byte and 1 modulo 256, so 25 zero bytes would give $E7. The title
    // and the three type bytes must be in place first.
    uint8_t check = 0;
    for (uint32_t at = 0x134; at <= 0x14C; ++at)
        check = static_cast<uint8_t>(check - cart.Image[at] - 1);
    cart.Image[0x14D] = check;
    return cart;
}

TBankedCartridge MakeNesCartridge() {
    TBankedCartridge cart;
    cart.FileHeader = 0x10;
    cart.BankSize = 0x4000;
    cart.BankBase = 0x8000;
    // iNES: 8 banks of PRG, no CHR (RAM instead), mapper 2.
    cart.Image = {'N', 'E', 'S', 0x1A, 8, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Build(cart, {8, 3, 2, 50, 1, 2, 0x4E53}, AsciiEncoding(0xFF));
    return cart;
}

std::vector<std::string> BankedSearchRows(const TBankedCartridge& cart, const std::string& file,
                                          const std::string& addressMap) {
    char text[96];
    // The first twelve rows go by position, so their order is fixed; the map rows may only follow
    // them.
    std::vector<std::string> rows{"File=" + file};
    auto hex = [&text](const char* key, uint32_t value) {
        std::snprintf(text, sizeof text, "%s=$%X", key, value);
        return std::string(text);
    };
    rows.push_back(hex("TextBlockOffset", cart.TextBlockOffset));
    rows.push_back(hex("TextBlockSize", cart.TextBlockSize));
    rows.push_back("TextMultiply=1");
    std::snprintf(text, sizeof text, "StopData=%02X", cart.Terminator);
    rows.push_back(text);
    rows.push_back(hex("PtrBlockOffset", cart.Table3.Offset));
    rows.push_back(hex("PtrBlockSize", 3 * static_cast<uint32_t>(cart.Table3.Targets.size())));
    rows.push_back("PtrSize=3");
    rows.push_back("PtrReference=0");
    rows.push_back("PtrStep=3");
    rows.push_back("PtrInterval=0");
    rows.push_back("Motorola=False");
    rows.push_back("AddressMap=" + addressMap);
    rows.push_back(hex("FileHeader", cart.FileHeader));
    // The bank geometry is written out for the Banked map alone; for other map names the rows end
    // with FileHeader.
    if (addressMap == "Banked") {
        rows.push_back(hex("BankSize", cart.BankSize));
        rows.push_back(hex("BankBase", cart.BankBase));
    }
    return rows;
}
