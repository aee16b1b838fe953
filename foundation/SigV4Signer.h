#pragma once
// AWS Signature Version 4 headers for a GET of an object store, with the
// SHA-256 and HMAC-SHA256 it needs. The client's signing switch is off, so
// nothing signs today; the signer is part of the client's contract.

#include <cstddef>
#include <cstdint>
#include <string>

class SigV4Signer {
public:
    static constexpr const char* kLineSeparator = "\n";
    static constexpr const char* kAlgorithm = "AWS4-HMAC-SHA256";
    static constexpr const char* kKeyPrefix = "AWS4";
    static constexpr const char* kTerminator = "aws4_request";
    static constexpr const char* kRegion = "us-west-1";
    static constexpr const char* kService = "s3";
    static constexpr const char* kPayloadHash = "UNSIGNED-PAYLOAD";

    struct Sha256State {
        uint32_t state[8];
        uint64_t bitLength;
        uint8_t block[64];
        size_t blockLength;
    };

    // Appends the signed header block ("Name: value" lines, CR LF each, then the
    // Authorization line) for a GET of the path to output. The signed Host is the
    // SIGNING_HOST setting, else the request's host. Neither key is kept.
    static void BuildAuthorizationHeaders(const std::string& host, const std::string& path,
                                          const std::string& accessKeyId, const std::string& secret,
                                          std::string& output, int64_t contentLength);

    // Splits "name~value", both trimmed of blanks, line feeds, carriage returns and
    // tabs; false, with "malformed header: " and the text on standard error, without '~'.
    static bool SplitHeader(const std::string& header, std::string& name, std::string& value);

    static void Sha256Init(Sha256State& s);
    static void Sha256Update(Sha256State& s, const void* data, size_t length);
    static void Sha256Transform(Sha256State& s, const uint8_t block[64]);
    static void Sha256Final(Sha256State& s, uint8_t digest[32]);
    static void Sha256Digest(const void* data, size_t length, uint8_t digest[32]);
    static void HmacSha256(const void* key, size_t keyLength, const void* data, size_t length, uint8_t mac[32]);
    static std::string ToHex(const uint8_t* bytes, size_t length);

    // "%Y%m%dT%H%M%SZ" and "%Y%m%d" of the platform clock, in UTC.
    static std::string FormatAmzDate();
    static std::string FormatAmzDateStamp();
};
