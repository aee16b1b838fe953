// zlib streams of bodies and images, code-page conversion of whole texts, and
// the tolerance helpers.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/Compression.h"
#include "foundation/Tolerance.h"
#include "support/Support.h"

namespace {

TEST(Compression, RoundTripsFromEmptyToLarge) {
    for (size_t size : {size_t(0), size_t(1), size_t(100), size_t(3000000)}) {
        std::vector<uint8_t> plain(size);
        for (size_t i = 0; i < size; ++i) plain[i] = uint8_t((i * 7) ^ (i >> 9));
        uint8_t* deflated = nullptr;
        size_t deflatedSize = 0;
        ASSERT_EQ(DeflateBuffer(plain.data(), plain.size(), deflated, deflatedSize), Z_OK);
        ASSERT_TRUE(IsDeflated(deflated, deflatedSize)) << size;
        std::vector<uint8_t> back;
        EXPECT_EQ(InflateBuffer(deflated, deflatedSize, back), Z_OK);
        EXPECT_EQ(back, plain);
        std::free(deflated);
    }
}

TEST(Compression, OnlyOurZlibHeaderCountsAsDeflated) {
    const uint8_t two[] = {0x78, 0x9C};
    const uint8_t other[] = {0x78, 0x01, 0x00};
    const uint8_t ours[] = {0x78, 0x9C, 0x00};
    EXPECT_FALSE(IsDeflated(two, 2));
    EXPECT_FALSE(IsDeflated(other, 3));
    EXPECT_TRUE(IsDeflated(ours, 3));
    EXPECT_FALSE(IsDeflated(nullptr, 0));
}

TEST(Compression, GarbageAfterHeaderFailsWithBox) {
    testsupport::MessageBoxRecorder boxes;
    const uint8_t bad[] = {0x78, 0x9C, 0xFF, 0xFF, 0xFF};
    CString text;
    uint8_t* block = nullptr;
    size_t size = 0;
    int rc = InflateBuffer(bad, sizeof bad, block, size, &text);
    EXPECT_NE(rc, Z_OK);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(text, FormatString(L"Error in zlib inflate function (error code %d).", rc));
    EXPECT_EQ(boxes.TakeOne().text, text);
}

// Reader buffers handed back serve later inflates; what comes out, the codes
// of a broken stream and the size limit are as without them.
TEST(Compression, TheSpareBlockKeepsEveryAnswer) {
    auto deflate = [](size_t size, uint32_t seed) {
        std::vector<uint8_t> plain(size);
        for (size_t i = 0; i < size; ++i) plain[i] = uint8_t("tagged <text> of a body"[(i * seed) % 23]);
        uint8_t* block = nullptr;
        size_t length = 0;
        EXPECT_EQ(DeflateBuffer(plain.data(), plain.size(), block, length), Z_OK);
        std::vector<uint8_t> stream(block, block + length);
        std::free(block);
        return std::make_pair(plain, stream);
    };
    auto inflate = [](const std::vector<uint8_t>& stream, std::vector<uint8_t>& plain, CString* text = nullptr) {
        uint8_t* block = nullptr;
        size_t length = 0;
        const int rc = InflateBuffer(stream.data(), stream.size(), block, length, text);
        if (rc == Z_OK) plain.assign(block, block + length);
        ReleaseBlock(block);  // as a reader does once it is done
        return rc;
    };
    const auto [smallPlain, smallStream] = deflate(size_t(2) << 20, 7);
    const auto [largePlain, largeStream] = deflate(size_t(5) << 20, 11);
    std::vector<uint8_t> back;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(inflate(smallStream, back), Z_OK);
        EXPECT_EQ(back, smallPlain);
        ASSERT_EQ(inflate(largeStream, back), Z_OK);  // more than the spare holds
        EXPECT_EQ(back, largePlain);
    }

    testsupport::MessageBoxRecorder boxes;
    std::vector<uint8_t> broken = largeStream;
    broken[broken.size() / 2] ^= 0x55;
    broken[broken.size() / 2 + 1] ^= 0xAA;
    CString text;
    EXPECT_EQ(inflate(broken, back, &text), Z_DATA_ERROR);
    EXPECT_EQ(text, L"Error in zlib inflate function (error code -3).");
    EXPECT_EQ(boxes.TakeOne().text, text);

    const size_t previous = SetMaxInflatedSize(smallPlain.size() - 1);
    EXPECT_EQ(inflate(smallStream, back, &text), Z_MEM_ERROR);
    EXPECT_EQ(boxes.TakeOne().text, L"Error in zlib inflate function (error code -4).");
    SetMaxInflatedSize(smallPlain.size());
    EXPECT_EQ(inflate(smallStream, back), Z_OK);
    EXPECT_EQ(back, smallPlain);
    SetMaxInflatedSize(previous);
}

TEST(CodePage, WholeTextConversion) {
    EXPECT_TRUE(MultiByteToWide("", 65001).IsEmpty());
    EXPECT_TRUE(WideToMultiByte(L"", 0).empty());
    EXPECT_EQ(MultiByteToWide("caf\xc3\xa9", 65001), L"caf\u00e9");
    EXPECT_EQ(MultiByteToWide("caf\xe9 \x80", 0), L"caf\u00e9 \u20ac");
    EXPECT_EQ(WideToMultiByte(L"\u00e9\u20ac", 0), "\xe9\x80");
    EXPECT_EQ(WideToMultiByte(L"\u00e9\U0001F600", 65001), "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(Tolerance, Comparisons) {
    EXPECT_TRUE(IsZero(1.1920928955078124e-7));
    EXPECT_FALSE(IsZero(1.1920928955078125e-7));
    EXPECT_FALSE(IsZero(-1.1920928955078125e-7));
    EXPECT_TRUE(IsEqual(1.0, 1.0 + 1e-7));
    EXPECT_FALSE(IsEqual(1.0, 1.0 + 2e-7));
    EXPECT_TRUE(IsZero(1.19e-7f));
    EXPECT_FALSE(IsZero(1.1920929e-7f));
    EXPECT_TRUE(IsEqual(0.5f, 0.5f));
    EXPECT_TRUE(IsUnset(-1.0));
    EXPECT_TRUE(IsUnset(-1.00000009));
    EXPECT_FALSE(IsUnset(-1.0000001));
    EXPECT_FALSE(IsUnset(-0.9999999));
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(2.4999), 2);
    EXPECT_EQ(RoundHalfAway(-0.5), -1.0);
    EXPECT_EQ(RoundToInt64(1e12 + 0.5), 1000000000001LL);
}

}  // namespace
