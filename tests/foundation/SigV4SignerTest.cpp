/*
 * Checks the request signer from the bottom up: SHA-256, then HMAC on top of it, then the full
 * header block, and last the splitting of a header line. The hashes are compared with published
 * examples, both in one call and fed in pieces. The header test needs a fixed clock and a known
 * host setting, because the signature depends on both.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/SigV4Signer.h"
#include "platform/base/Settings.h"
#include "support/Support.h"

namespace {

std::string Hex(const std::string& message) {
    uint8_t digest[32];
    SigV4Signer::Sha256Digest(message.data(), message.size(), digest);
    return SigV4Signer::ToHex(digest, 32);
}

// Runs the streaming calls in their required order: init, any number of updates, final. An empty
// message makes no update at all, so final must also work on a fresh state.
std::string HexInPieces(const std::string& message, size_t piece) {
    SigV4Signer::Sha256State s;
    SigV4Signer::Sha256Init(s);
    // The minimum cuts the last piece to what is left: 56 bytes in pieces of 55 give updates of 55
    // and 1.
    for (size_t i = 0; i < message.size(); i += piece)
        SigV4Signer::Sha256Update(s, message.data() + i, std::min(piece, message.size() - i));
    uint8_t digest[32];
    SigV4Signer::Sha256Final(s, digest);
    return SigV4Signer::ToHex(digest, 32);
}

TEST(SigV4Signer, Sha256OnTheStandardExamples) {
    struct Case { std::string message, digest; };
    // The 56-byte message fits one block, but its padding does not: with the marker byte and the
    // 8-byte length it needs 65 bytes, so a second block is hashed.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.message), c.digest) << c.message;
        // Fed in pieces that straddle the 64-byte blocks.
        for (size_t piece : {1u, 3u, 55u, 63u, 64u, 65u}) EXPECT_EQ(HexInPieces(c.message, piece), c.digest) << piece;
    }
    const std::string million(1000000, 'a');
    // 4099 is 64 blocks plus 3 bytes, so the updates start at shifting offsets within a block; the
    // 244th and last brings 3943 bytes.
    EXPECT_EQ(HexInPieces(million, 4099), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(SigV4Signer, HmacSha256OnRfc4231) {
    uint8_t mac[32];
    const std::string key1(20, '\x0b');
    SigV4Signer::HmacSha256(key1.data(), key1.size(), "Hi There", 8, mac);
    EXPECT_EQ(SigV4Signer::ToHex(mac, 32), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    const std::string data2 = "what do ya want for nothing?";
    SigV4Signer::HmacSha256("Jefe", 4, data2.data(), data2.size(), mac);
    EXPECT_EQ(SigV4Signer::ToHex(mac, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than the 64-byte block is first replaced by its own 32-byte digest; the two
    // keys above are short enough to be used directly.
    const std::string key6(131, '\xaa');
    const std::string data6 = "Test Using Larger Than Block-Size Key - Hash Key First";
    SigV4Signer::HmacSha256(key6.data(), key6.size(), data6.data(), data6.size(), mac);
    EXPECT_EQ(SigV4Signer::ToHex(mac, 32), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(SigV4Signer, HeaderBlockMatchesTheReference) {
    testsupport::FixedClock clock(1709618828);  // 2024-03-05 06:07:08 UTC
    // An override left behind by another test would change the signed host and with it the
    // signature.
    ClearSettingOverride(L"SIGNING_HOST");
    std::string block;
    SigV4Signer::BuildAuthorizationHeaders("bucket.example", "/0/Wdq/misc/design_0.mod", "AKIDEXAMPLE",
                                           "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", block, 0);
    // Byte for byte, so header order and line ends count too.
    EXPECT_EQ(block, testsupport::ReadFileBytes(testsupport::TestDataPath("net/sigv4_expected.txt")));
    // These take no time argument; they read the same fixed clock as the header block.
    EXPECT_EQ(SigV4Signer::FormatAmzDate(), "20240305T060708Z");
    EXPECT_EQ(SigV4Signer::FormatAmzDateStamp(), "20240305");

    // The SIGNING_HOST setting names the signed host.
    SetSettingOverride(L"SIGNING_HOST", L"store.example");
    std::string other;
    SigV4Signer::BuildAuthorizationHeaders("bucket.example", "/0/Wdq/misc/design_0.mod", "AKIDEXAMPLE",
                                           "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", other, 0);
    // Cleared before the checks, so the override does not reach later tests even when one of them
    // fails.
    ClearSettingOverride(L"SIGNING_HOST");
    // Position 0 means that Host is the first header, and that the setting wins over the host
    // argument.
    EXPECT_EQ(other.find("Host: store.example\r\n"), 0u);
    // Compares from the signature on, since the Host lines differ anyway. This shows that the host
    // is part of what is signed.
    EXPECT_NE(other.substr(other.find("Signature=")), block.substr(block.find("Signature=")));
}

TEST(SigV4Signer, HeaderSplit) {
    std::string name, value;
    // The separator is a tilde, and blanks, tabs and line ends are trimmed on both sides of name
    // and value.
    EXPECT_TRUE(SigV4Signer::SplitHeader(" \tx-amz-date ~ \r\n20240305T060708Z\t\n", name, value));
    EXPECT_EQ(name, "x-amz-date");
    EXPECT_EQ(value, "20240305T060708Z");
    // Capturing must start before the call, which reports the line on stderr. A colon does not
    // count as a separator, so an ordinary header line is refused.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SigV4Signer::SplitHeader("Host: example", name, value));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "malformed header: Host: example\n");
}

}  // namespace
