// The MATERIAL record: what is always written and what is left out when empty.

#include "RecordText.h"
#include "project/Material.h"

namespace {

// Writes materials to MATERIAL text and reads them back, checking that the id is written even at
// 0, that other empty fields are left out, and that the reader skips tags it does not know and
// stops at its closing tag.
std::string Write(CMaterial& material) {
    return recordtext::Write([&](CFileXML& file) { material.Write(file); });
}

TEST(MaterialTest, OnlyTheIdIsWrittenWhenEverythingElseIsEmpty) {
    CMaterial material;
    EXPECT_EQ(Write(material), "<MATERIAL>\n<MATID>0</MATID>\n</MATERIAL>\n");
}

TEST(MaterialTest, FieldsRoundTripInOrder) {
    CMaterial material;
    material.m_nMaterialId = 4;
    material.m_strLabel = L"Brick wall";
    material.m_fLoss24 = 6.5;
    material.m_fLoss5 = 0;  // left out
    material.m_fThickness = 0.25;
    // Written as a decimal number: 0x336699 is 3368601.
    material.m_dwColor = 0x00336699;
    material.m_dwFlags = 2;
    const std::string text = Write(material);
    EXPECT_EQ(text, "<MATERIAL>\n<MATID>4</MATID>\n<LABEL>Brick wall</LABEL>\n<LOSS2>6.5</LOSS2>\n"
                    "<THICK>0.25</THICK>\n<COLOR>3368601</COLOR>\n<FLAGS>2</FLAGS>\n</MATERIAL>\n");
    CMaterial read;
    // The extra MATID lies behind the closing tag. A reader that ran on would take 9 as the id,
    // and the texts would differ.
    auto file = recordtext::Open(text + "<MATID>9</MATID>\n", "MATERIAL");
    read.Read(*file);
    EXPECT_EQ(Write(read), text);
    // Reading stopped at its closing tag.
    ASSERT_TRUE(file->NextTag());
    EXPECT_TRUE(file->IsTag("MATID"));
}

TEST(MaterialTest, UnknownTagsAreSkipped) {
    CMaterial read;
    // The unknown tag comes first, so WIDTH is read only if skipping leaves the reader in the
    // right place.
    auto file = recordtext::Open("<MATERIAL>\n<SHINY>1</SHINY>\n<WIDTH>3</WIDTH>\n</MATERIAL>\n", "MATERIAL");
    read.Read(*file);
    EXPECT_EQ(read.m_dwWidth, 3u);
    EXPECT_EQ(read.m_nMaterialId, 0);
}

}  // namespace
