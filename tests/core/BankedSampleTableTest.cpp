#include "core/TableFile.h"
#include "sample/BankedCartridge.h"

#include <gtest/gtest.h>
#include <span>

// The table file written beside the LoROM sample reads as a table and
// decodes every string of the sample back to the text it was made from.
TEST(BankedSampleTable, DecodesEveryString) {
    const TBankedCartridge cart = MakeSnesLoRomCartridge();
    ASSERT_FALSE(cart.TableFile.empty());
    const TTextTable table = ParseTable(cart.TableFile, "sample-lorom.tbl");
    const std::span<const uint8_t> image(cart.Image);
    const std::vector<uint8_t> stop{cart.Terminator};
    for (size_t k = 0; k < cart.StringStarts.size(); ++k) {
        const std::vector<TDecodedPiece> pieces =
            DecodeString(table, image.subspan(cart.StringStarts[k]), {});
        ASSERT_EQ(JoinPieces(pieces, false), cart.Texts[k]) << "string " << k;
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces.back().Kind, TPieceKind::End) << "string " << k;
        for (const TDecodedPiece& piece : pieces)
            ASSERT_NE(piece.Kind, TPieceKind::Unmatched) << "string " << k;
    }
    // No character is stored as its ASCII code.
    for (const TTableEntry& entry : table.Entries())
        for (uint8_t byte : entry.Bytes)
            EXPECT_TRUE(byte >= 0x80 || byte == 0x00) << entry.Text;
}
