// The resources compiled into the binary: lookup by type and id, their bytes,
// and the string table.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/Resource.h"

namespace {

// A type may be a name, compared without case, or a number, and both can also be written as "#n".
// So "#2071" finds the PNG with id 2071, while "#20x9" is refused as a whole instead of being read
// as 20. An id counts just within its type: 2019 exists as PNG but not as bitmap.
TEST(Resources, FoundByNumberedAndNamedTypes) {
    struct Case {
        const wchar_t* what;
        LPCTSTR name;
        LPCTSTR type;
        bool found;
    };
    const Case cases[] = {
        {L"png by number", MAKEINTRESOURCE(2019), L"PNG", true},
        {L"type name without case", MAKEINTRESOURCE(2019), L"png", true},
        {L"name as #n", L"#2071", L"PNG", true},
        {L"bitmap type", MAKEINTRESOURCE(9161), RT_BITMAP, true},
        {L"bitmap type as #2", MAKEINTRESOURCE(9161), L"#2", true},
        {L"a png is no bitmap", MAKEINTRESOURCE(2019), RT_BITMAP, false},
        {L"a bitmap is no png", MAKEINTRESOURCE(9161), L"PNG", false},
        {L"missing id", MAKEINTRESOURCE(2078), L"PNG", false},
        {L"names other than numbers", L"STRIP", L"PNG", false},
        {L"bad #n", L"#20x9", L"PNG", false},
        {L"no type", MAKEINTRESOURCE(2019), nullptr, false},
        {L"null name", nullptr, L"PNG", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FindResource(nullptr, c.name, c.type) != nullptr, c.found) << c.what;
}

TEST(Resources, BytesOfAPngStrip) {
    HRSRC r = FindResource(nullptr, MAKEINTRESOURCE(2022), L"PNG");
    ASSERT_NE(r, nullptr);
    const uint32_t size = SizeofResource(nullptr, r);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
    ASSERT_NE(data, nullptr);
    // The checks below read up to byte 23, so a shorter resource must stop the test here.
    ASSERT_GT(size, 24u);
    EXPECT_EQ(memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0);
    // The header's width and height: five 16 x 16 images side by side.
    EXPECT_EQ((data[16] << 24) | (data[17] << 16) | (data[18] << 8) | data[19], 80);
    // PNG stores its header numbers with the highest byte first, so the bytes are joined by
    // shifts, whatever the machine's own byte order.
    EXPECT_EQ((data[20] << 24) | (data[21] << 16) | (data[22] << 8) | data[23], 16);
}

TEST(Resources, ForgedHandlesGiveNothing) {
    int local = 0;
    // Non-null but no handle that FindResource gave out. The calls must notice this and answer
    // null or 0 without treating the int as a resource entry.
    HRSRC forged = reinterpret_cast<HRSRC>(&local);
    EXPECT_EQ(LoadResource(nullptr, forged), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, forged), 0u);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LockResource(forged), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST(Resources, LoadStringCopiesWhatFits) {
    wchar_t buffer[64];
    // The result counts the characters copied, without the terminator: 4 + 1 + 6 + 1 + 11 = 23.
    EXPECT_EQ(LoadString(nullptr, 44552, buffer, 64), 23);
    EXPECT_STREQ(buffer, L"Auto Select Recommended");
    // Room for five leaves four characters and the terminator, so the text is cut to "Colu".
    EXPECT_EQ(LoadString(nullptr, 44556, buffer, 5), 4);
    EXPECT_STREQ(buffer, L"Colu");
    // A leftover mark: the empty text expected below must come from the call, which terminates the
    // buffer even when no string is found.
    buffer[0] = L'x';
    EXPECT_EQ(LoadString(nullptr, 44553, buffer, 64), 0);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(LoadString(nullptr, 44552, buffer, 0), 0);
    // The id needs more than 16 bits, and it must find nothing instead of being cut down to a
    // smaller id.
    EXPECT_EQ(LoadString(nullptr, 0x12345, buffer, 64), 0);
    // A string is no image, an image no string.
    EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(44552), L"PNG"), nullptr);
    EXPECT_EQ(LoadString(nullptr, 2019, buffer, 64), 0);
}

}  // namespace
