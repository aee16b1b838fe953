/*
 * Builds the header block for a signed object store GET on top of its own SHA-256 and HMAC.
 * BuildAuthorizationHeaders lays out the request as one canonical text, hashes it, wraps the hash
 * with date and scope into a second text, and signs that with a key derived from the secret. The
 * methods are static and share no state; a running hash lives in a Sha256State that the caller
 * owns and takes through Sha256Init, Sha256Update and Sha256Final in that order.
 */
#include "foundation/SigV4Signer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/base/Settings.h"
#include "platform/base/Time.h"

namespace {

// One constant per round, added in Sha256Transform. A changed or reordered entry still compiles
// but alters the digests, and with them the signatures.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Rotates right. n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// A text of blanks alone gives an empty text; without that early return, first would be npos and
// substr would throw.
std::string Trim(const std::string& s) {
    const char* blanks = " \n\r\t";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    const size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// The buffer holds 31 characters and the terminator; the longer of the two formats used gives 16,
// as in 20250102T030405Z. gmtime_r fills the local struct, so threads do not share a result.
std::string FormatUtc(const char* format) {
    const time_t now = time_t(CurrentTime());
    struct tm utc {};
    gmtime_r(&now, &utc);
    char text[32];
    const size_t n = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, n);
}

}  // namespace

// Must run before the first Sha256Update and again before a state is reused, since Sha256Final
// leaves the old hash in it.
void SigV4Signer::Sha256Init(Sha256State& s) {
    static constexpr uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(s.state, initial, sizeof initial);
    s.bitLength = 0;
    s.blockLength = 0;
}

// Mixes one 64-byte block into the state. The bytes are read as big-endian words whatever the
// machine's byte order, and the additions rely on uint32_t wrapping at 32 bits.
void SigV4Signer::Sha256Transform(Sha256State& s, const uint8_t block[64]) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    // Words 16 to 63 come from earlier ones, at distances 2, 7, 15 and 16, so they must be filled
    // in rising order.
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s.state[0], b = s.state[1], c = s.state[2], d = s.state[3];
    uint32_t e = s.state[4], f = s.state[5], g = s.state[6], h = s.state[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        // The shift runs from h down to a so that each variable is copied before it is
        // overwritten; t1 and t2 were taken from the old values.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it chains this block to those before it.
    s.state[0] += a;
    s.state[1] += b;
    s.state[2] += c;
    s.state[3] += d;
    s.state[4] += e;
    s.state[5] += f;
    s.state[6] += g;
    s.state[7] += h;
}

// Collects bytes until a block is full, so data may arrive in pieces of any size with the same
// result. Between calls blockLength stays below 64, and bitLength counts just the blocks already
// transformed.
void SigV4Signer::Sha256Update(Sha256State& s, const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        s.block[s.blockLength++] = p[i];
        if (s.blockLength == 64) {
            Sha256Transform(s, s.block);
            s.bitLength += 512;
            s.blockLength = 0;
        }
    }
}

// Pads with 0x80, zeros and the message length in bits, most significant byte first. For "abc",
// bits is 24, 0x80 lands at index 3, zeros run up to index 55 and the last byte is 0x18. The
// length is taken first because padding moves blockLength.
void SigV4Signer::Sha256Final(Sha256State& s, uint8_t digest[32]) {
    const uint64_t bits = s.bitLength + uint64_t(s.blockLength) * 8;
    s.block[s.blockLength++] = 0x80;
    // The length needs the last 8 bytes. A tail of 55 bytes still fits with its 0x80; a tail of 56
    // makes blockLength 57 and takes a second block.
    if (s.blockLength > 56) {
        while (s.blockLength < 64) s.block[s.blockLength++] = 0;
        Sha256Transform(s, s.block);
        s.blockLength = 0;
    }
    while (s.blockLength < 56) s.block[s.blockLength++] = 0;
    for (int i = 7; i >= 0; --i) s.block[s.blockLength++] = uint8_t(bits >> (8 * i));
    Sha256Transform(s, s.block);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = uint8_t(s.state[i] >> 24);
        digest[4 * i + 1] = uint8_t(s.state[i] >> 16);
        digest[4 * i + 2] = uint8_t(s.state[i] >> 8);
        digest[4 * i + 3] = uint8_t(s.state[i]);
    }
}

void SigV4Signer::Sha256Digest(const void* data, size_t length, uint8_t digest[32]) {
    Sha256State s;
    Sha256Init(s);
    Sha256Update(s, data, length);
    Sha256Final(s, digest);
}

// A key over 64 bytes is replaced by its digest; a shorter one is filled up with zeros. mac may be
// the same buffer as key, because key is copied into k before mac is written.
void SigV4Signer::HmacSha256(const void* key, size_t keyLength, const void* data, size_t length, uint8_t mac[32]) {
    uint8_t k[64] = {};
    if (keyLength > 64) Sha256Digest(key, keyLength, k);
    else if (keyLength) std::memcpy(k, key, keyLength);
    uint8_t pad[64];
    Sha256State s;
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
    Sha256Init(s);
    Sha256Update(s, pad, 64);
    Sha256Update(s, data, length);
    uint8_t inner[32];
    Sha256Final(s, inner);
    for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
    Sha256Init(s);
    Sha256Update(s, pad, 64);
    Sha256Update(s, inner, 32);
    Sha256Final(s, mac);
}

std::string SigV4Signer::ToHex(const uint8_t* bytes, size_t length) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < length; ++i) {
        // Two digits and the terminator fill the buffer exactly; the leading zero keeps 0x0a as
        // "0a", so 32 bytes give 64 characters.
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

std::string SigV4Signer::FormatAmzDate() { return FormatUtc("%Y%m%dT%H%M%SZ"); }
std::string SigV4Signer::FormatAmzDateStamp() { return FormatUtc("%Y%m%d"); }

bool SigV4Signer::SplitHeader(const std::string& header, std::string& name, std::string& value) {
    // Splits at the first '~', so a later one stays in the value.
    const size_t tilde = header.find('~');
    if (tilde == std::string::npos) {
        std::fprintf(stderr, "malformed header: %s\n", header.c_str());
        return false;
    }
    name = Trim(header.substr(0, tilde));
    value = Trim(header.substr(tilde + 1));
    return true;
}

// Appends to output without clearing it. The path enters the signed text as given, with an empty
// query line after it, so it must already be in the form the request sends.
void SigV4Signer::BuildAuthorizationHeaders(const std::string& host, const std::string& path,
                                            const std::string& accessKeyId, const std::string& secret,
                                            std::string& output, int64_t contentLength) {
    const std::string date = FormatAmzDate();
    const std::string stamp = FormatAmzDateStamp();
    std::string signedHost = GetSetting(L"SIGNING_HOST").ToUtf8();
    if (signedHost.empty()) signedHost = host;

    const std::string raw[] = {
        "Host~ " + signedHost,
        "Expect~ 100-continue",
        "Content-Length~ " + std::to_string(contentLength),
        std::string("x-amz-content-sha256~ ") + kPayloadHash,
        "x-amz-date~ " + date,
    };
    std::vector<std::pair<std::string, std::string>> headers;
    for (const std::string& h : raw) {
        std::string name, value;
        if (SplitHeader(h, name, value)) headers.emplace_back(name, value);
    }
    // The signed copy has lower-case names in sorted order, which gives
    // content-length;expect;host;x-amz-content-sha256;x-amz-date. The headers list keeps its own
    // case and order for the output.
    std::vector<std::pair<std::string, std::string>> canonical;
    for (const auto& [name, value] : headers) canonical.emplace_back(Lower(name), value);
    std::sort(canonical.begin(), canonical.end());

    const std::string nl = kLineSeparator;
    std::string canonicalHeaders, signedHeaders;
    for (const auto& [name, value] : canonical) {
        canonicalHeaders += name + ":" + value + nl;
        signedHeaders += (signedHeaders.empty() ? "" : ";") + name;
    }
    // canonicalHeaders already ends in a line feed, so the next one makes the blank line before
    // the signed names.
    const std::string request =
        "GET" + nl + path + nl + "" + nl + canonicalHeaders + nl + signedHeaders + nl + kPayloadHash;
    uint8_t digest[32];
    Sha256Digest(request.data(), request.size(), digest);
    const std::string scope = stamp + "/" + kRegion + "/" + kService + "/" + kTerminator;
    const std::string toSign = std::string(kAlgorithm) + nl + date + nl + scope + nl + ToHex(digest, 32);

    // Derives the key in four steps, date, region, service and terminator, each result keying the
    // next. The order is part of the scheme, and the date and scope must match those in toSign.
    uint8_t key[32];
    const std::string first = kKeyPrefix + secret;
    HmacSha256(first.data(), first.size(), stamp.data(), stamp.size(), key);
    HmacSha256(key, 32, kRegion, std::strlen(kRegion), key);
    HmacSha256(key, 32, kService, std::strlen(kService), key);
    HmacSha256(key, 32, kTerminator, std::strlen(kTerminator), key);
    uint8_t signature[32];
    HmacSha256(key, 32, toSign.data(), toSign.size(), signature);

    for (const auto& [name, value] : headers) output += name + ": " + value + "\r\n";
    output += std::string("Authorization: ") + kAlgorithm + " Credential=" + accessKeyId + "/" + scope +
              ", SignedHeaders=" + signedHeaders + ", Signature=" + ToHex(signature, 32) + "\r\n";
}
