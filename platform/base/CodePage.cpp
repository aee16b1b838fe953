/*
 * Converts text between wide strings and bytes in UTF-8 or Windows-1252. The two code-page entry
 * points check the number first and then pick a codec, while the two UTF-8 helpers go straight to
 * theirs. Bad input is not reported: decoding and encoding put a substitute character in its place
 * and carry on, so the only error raised here is for an unsupported code page. The functions share
 * just constant tables and keep no state between calls.
 */
#include "platform/base/CodePage.h"

#include <stdexcept>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined
// map to the C1 control of the same value, as the platform's conversion does.
constexpr char32_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Has to run before a codec is picked: the callers treat whatever is not UTF-8 as Windows-1252, so
// an unknown number would otherwise be converted with the wrong table.
void CheckCodePage(uint32_t codePage) {
    if (codePage != CP_ACP && codePage != CP_1252 && codePage != CP_UTF8)
        throw std::invalid_argument("unsupported code page " + std::to_string(codePage));
}

std::wstring DecodeUtf8(std::string_view bytes) {
    std::wstring out;
    // An upper bound, since each character written uses up at least one byte.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(wchar_t(b));
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte exclude overlongs,
        // surrogates and values past U+10FFFF; a bad sequence is replaced as a
        // whole (its longest valid prefix) and decoding resumes at the bad byte.
        int need;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp;
        if (b >= 0xC2 && b <= 0xDF) { need = 1; cp = b & 0x1F; }
        else if (b >= 0xE0 && b <= 0xEF) {
            need = 2; cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            else if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3; cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            else if (b == 0xF4) hi = 0x8F;
        } else {
            // Stray continuation bytes, 0xC0, 0xC1 and 0xF5 to 0xFF cannot start a sequence; each
            // gives one replacement of its own.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        // For E2 82 AC the lead byte leaves cp = 2; 82 makes it 0x82, and AC makes it 0x20AC, the
        // euro sign.
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= n) { ok = false; break; }
            unsigned char c = p[j];
            if (c < lo || c > hi) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
            // Only the second byte has a narrowed range; later ones may be anything from 0x80 to
            // 0xBF.
            lo = 0x80;
            hi = 0xBF;
        }
        out.push_back(ok ? wchar_t(cp) : kReplacement);
        // After a failure j stands on the byte that did not fit, which is then read afresh: E2 82
        // 41 gives one U+FFFD followed by "A".
        i = j;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string EncodeUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = static_cast<char32_t>(static_cast<uint32_t>(w));
        if (c < 0x80) {
            out.push_back(char(c));
            continue;
        }
        // Surrogates are not paired up: each half is replaced separately.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
        AppendUtf8(out, c);
    }
    return out;
}

std::wstring Decode1252(std::string_view bytes) {
    std::wstring out(bytes.size(), L'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b <= 0x9F) ? wchar_t(k1252High[b - 0x80]) : wchar_t(b);
    }
    return out;
}

char Encode1252Char(char32_t c) {
    // These ranges have the same value in the code page and in Unicode. The rest is searched in
    // the table, where the index gives the byte: 0x20AC sits at 0, so it becomes 0x80.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int k = 0; k < 32; ++k)
        if (k1252High[k] == c) return char(0x80 + k);
    return '?';
}

std::string Encode1252(std::wstring_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = Encode1252Char(static_cast<char32_t>(static_cast<uint32_t>(text[i])));
    return out;
}

}  // namespace

std::wstring PlatformMultiByteToWide(std::string_view bytes, uint32_t codePage) {
    CheckCodePage(codePage);
    return codePage == CP_UTF8 ? DecodeUtf8(bytes) : Decode1252(bytes);
}

std::string PlatformWideToMultiByte(std::wstring_view text, uint32_t codePage) {
    CheckCodePage(codePage);
    return codePage == CP_UTF8 ? EncodeUtf8(text) : Encode1252(text);
}

std::wstring Utf8ToWide(std::string_view bytes) { return DecodeUtf8(bytes); }

std::string WideToUtf8(std::wstring_view text) { return EncodeUtf8(text); }
