// Image records: the IMAGE field chain written and read back through a file,
// and the old CLIENTIMAGE and packed forms converted on reading.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "catalog/RecordFileUtil.h"
#include "foundation/QuorvelImage.h"
#include "support/Support.h"

using recordfile::Contains;

namespace {

// Exercises image records in three ways: in memory, through a real file, and from stored older
// forms. The file test writes the fields between IMAGE tags, reopens the closed file and reads a
// second object from it, so a value has to survive both directions. The conversion test walks one
// fixture whose records must be read in order, because each read has to leave the reader ready for
// the next tag. Both data-carrying tests share one byte block with embedded zeros and tag-like
// text, which only length-based handling preserves.
const char kBytes[] = "\x89PNG\r\n\x1a\n\x00<NATIMAGE>\x00</x>";
// Leaves out the terminator the compiler appends, giving 24 bytes; strlen would stop at the first
// embedded zero, after 8.
constexpr uint32_t kByteCount = sizeof kBytes - 1;

TEST(QuorvelImageTest, DefaultsAndCopy) {
    CQuorvelImage image;
    EXPECT_EQ(image.m_nImageId, 0);
    EXPECT_FLOAT_EQ(image.m_fPinLocX, 0.5f);
    EXPECT_FLOAT_EQ(image.m_fPinLocY, 0.5f);
    EXPECT_EQ(image.m_dwUserSize, 0u);
    EXPECT_EQ(image.m_dwFlags, 0u);
    EXPECT_TRUE(image.m_natImage.IsEmpty());
    EXPECT_EQ(image.m_natImage.GetBitmapIfAny(), nullptr);

    image.m_nImageId = 4;
    image.m_nType = 2;
    image.m_strLabel = L"Rack";
    image.m_fPinLocX = 0.25f;
    image.m_dwUserSize = 0x100020;
    image.m_dwTransCol = 0xFF00FF;
    image.m_dwFlags = IMAGEFLAG_TRANSPARENT;
    image.m_natImage.SetData(kBytes, kByteCount);
    CQuorvelImage copy(image);
    EXPECT_EQ(copy.m_nImageId, 4);
    EXPECT_EQ(copy.m_nType, 2);
    EXPECT_EQ(copy.m_strLabel, L"Rack");
    EXPECT_FLOAT_EQ(copy.m_fPinLocX, 0.25f);
    EXPECT_EQ(copy.m_dwUserSize, 0x100020u);
    EXPECT_EQ(copy.m_dwTransCol, 0xFF00FFu);
    EXPECT_EQ(copy.m_dwFlags, IMAGEFLAG_TRANSPARENT);
    ASSERT_EQ(copy.m_natImage.GetSize(), kByteCount);
    // The copy must hold its own buffer: equal bytes at the same address would mean both objects
    // share storage.
    EXPECT_NE(copy.m_natImage.GetData(), image.m_natImage.GetData());
    EXPECT_EQ(std::memcmp(copy.m_natImage.GetData(), kBytes, kByteCount), 0);
    EXPECT_EQ(copy.m_pGreyed, nullptr);

    CNatImg assigned;
    assigned = image.m_natImage;
    EXPECT_EQ(assigned.GetSize(), kByteCount);
    // A null pointer with a nonzero length must leave the object empty, not claim 5 bytes.
    assigned.SetData(nullptr, 5);
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_EQ(assigned.GetBitmap(&image), nullptr);
}

TEST(QuorvelImageTest, RoundTripThroughAFile) {
    CQuorvelImage image;
    image.m_nImageId = 12;
    image.m_nType = 1;
    image.m_strLabel = L"Front <view>";
    image.m_dwFlags = IMAGEFLAG_ALPHA_EXAMINED;
    image.m_natImage.SetData(kBytes, kByteCount);
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    // The lambda supplies the enclosing tags because SerializeFields writes only what goes between
    // them.
    const std::string text = recordfile::WriteThroughFile(
        dir, FILE_TYPE_PRODUCT,
        [&](CFileXML& out) {
            out.WriteTag("IMAGE");
            image.SerializeFields(out);
            out.WriteTag("/IMAGE");
        },
        &reader);
    EXPECT_TRUE(Contains(text, "<PINLOCX>0.5</PINLOCX>\n<PINLOCY>0.5</PINLOCY>\n"));
    // Size and colour are still zero here, and zero values are left out, whereas the pin position
    // is written even at its default.
    EXPECT_FALSE(Contains(text, "USERSIZE"));
    EXPECT_FALSE(Contains(text, "TRANSCOL"));
    EXPECT_TRUE(Contains(text, "<FLAGS>8</FLAGS>\n<NATIMAGE>"));

    ASSERT_TRUE(reader->NextTag());
    ASSERT_TRUE(reader->IsTag("IMAGE"));
    CQuorvelImage back;
    back.Serialize(*reader);
    EXPECT_EQ(back.m_nImageId, 12);
    EXPECT_EQ(back.m_nType, 1);
    EXPECT_EQ(back.m_strLabel, L"Front <view>");
    EXPECT_FLOAT_EQ(back.m_fPinLocX, 0.5f);
    EXPECT_EQ(back.m_dwFlags, IMAGEFLAG_ALPHA_EXAMINED);
    ASSERT_EQ(back.m_natImage.GetSize(), kByteCount);
    EXPECT_EQ(std::memcmp(back.m_natImage.GetData(), kBytes, kByteCount), 0);
    // Finding no further tag shows that Serialize consumed the record through its closing tag.
    EXPECT_FALSE(reader->NextTag());
}

TEST(QuorvelImageTest, OldFormsAreConverted) {
    auto file = recordfile::OpenFixture("catalog/img_old_forms.mod", FILE_TYPE_PRODUCT);
    CQuorvelImage images[3];
    for (CQuorvelImage& image : images) {
        ASSERT_TRUE(file->NextTag());
        ASSERT_TRUE(file->IsTag("IMAGE") || file->IsTag("CLIENTIMAGE"));
        image.Serialize(*file);
    }
    // CLIENTIMAGE: a size packed into TYPE, the transparent colour and the
    // alpha mark from the old drawing word, the bytes from IMAGEFRONT.
    EXPECT_EQ(images[0].m_nImageId, 7);
    EXPECT_EQ(images[0].m_nType, 3);
    // Width and height share one word, the first in the high half: 32 and 16 give 0x200010.
    EXPECT_EQ(images[0].m_dwUserSize, (32u << 16) | 16u);
    EXPECT_EQ(images[0].m_dwFlags, IMAGEFLAG_TRANSPARENT | IMAGEFLAG_ALPHA_EXAMINED);
    EXPECT_EQ(images[0].m_dwTransCol, 0x123456u);
    EXPECT_EQ(images[0].m_strLabel, L"Old");
    // Must stop the test on a mismatch, since the comparison below reads five bytes.
    ASSERT_EQ(images[0].m_natImage.GetSize(), 5u);
    EXPECT_EQ(std::memcmp(images[0].m_natImage.GetData(), "BM<\x00\x01", 5), 0);
    // A size packed into FLAGS; the has-alpha bit of the old word.
    EXPECT_EQ(images[1].m_dwUserSize, (10u << 16) | 5u);
    EXPECT_EQ(images[1].m_dwFlags, IMAGEFLAG_TRANSPARENT | IMAGEFLAG_HAS_ALPHA);
    // The colour is 0 while the transparent flag is set, so the flag, not a nonzero colour, marks
    // transparency.
    EXPECT_EQ(images[1].m_dwTransCol, 0u);
    // EMBED_CX alone is the user size.
    EXPECT_EQ(images[2].m_nImageId, 9);
    EXPECT_EQ(images[2].m_dwUserSize, 77u);
    EXPECT_EQ(images[2].m_dwFlags, 0u);
    EXPECT_FALSE(file->NextTag());
}

}  // namespace
