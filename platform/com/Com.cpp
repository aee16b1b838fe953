/*
 * Converts identifiers, UTF-16 strings and tagged values between their forms and manages the
 * memory they own. A BSTR points just past its 32-bit byte length, so allocating, measuring and
 * freeing must all use the same offset. The variant functions build on the strings: a copy
 * duplicates the text or adds a reference, a clear gives it back, and conversions from text pass
 * through CString. Copies and conversions are finished in a local VARIANT before destination is
 * touched, so a failure leaves destination as it was.
 */
#include "platform/com/Com.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>
#include <string>

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool GUID::operator==(const GUID& other) const {
    return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
           std::memcmp(Data4, other.Data4, sizeof(Data4)) == 0;
}

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

std::optional<GUID> ParseGuid(const CString& input) {
    std::wstring text(input.GetString());
    // Braces are removed only as a pair; with just one of them the length is 37 and the text is
    // rejected.
    if (text.size() == 38 && text.front() == L'{' && text.back() == L'}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    uint8_t bytes[16];
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        // The groups have 8, 4, 4, 4 and 12 digits, all even, so a digit pair never straddles a
        // dash, i + 1 stays inside the 36 characters, and exactly 16 bytes are stored.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != L'-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[n++] = uint8_t(high * 16 + low);
        i += 2;
    }
    GUID guid;
    // The first three fields are read most significant byte first whatever the machine's byte
    // order: "12345678" gives Data1 = 0x12345678. Data4 is a plain byte array and keeps the order
    // of the text.
    guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid.Data4, bytes + 8, 8);
    return guid;
}

CString FormatGuid(const GUID& g) {
    return FormatString(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                        g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// ---- counted strings ----

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
    // Keeps the byte count within 32 bits: the largest accepted length, 0x7FFFFFFB, makes
    // 4294967286 bytes, and prefix and terminator still fit.
    if (length > (UINT32_MAX - 8) / 2) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    const uint32_t bytes = length * uint32_t(sizeof(OLECHAR));
    // The stored length leaves out the terminator: three characters store 6 in a block of 12
    // bytes. The copy goes by count, so zeros inside the text survive.
    std::memcpy(block, &bytes, sizeof(bytes));
    auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    if (text)
        std::memcpy(chars, text, size_t(length) * sizeof(OLECHAR));
    else
        std::memset(chars, 0, size_t(length) * sizeof(OLECHAR));
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
    // Null stays null, while an empty text gives an allocated string of length 0; SysStringLen
    // answers 0 for both.
    if (!text) return nullptr;
    uint32_t length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    // malloc returned the address of the length prefix, so that address must go to free, not the
    // character pointer.
    if (text) std::free(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t), sizeof(bytes));
    return bytes / uint32_t(sizeof(OLECHAR));
}

BSTR SysAllocStringFromCString(const CString& text) {
    std::u16string units;
    for (int i = 0; i < text.GetLength(); ++i) {
        uint32_t c = uint32_t(text[i]);
        // Surrogate values and anything above U+10FFFF have no UTF-16 encoding as a character, so
        // they become U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // Splits the 20 bits left after the subtraction: U+1F600 leaves 0xF600, whose upper
            // ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            units.push_back(char16_t(0xD800 + (c >> 10)));
            units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    return SysAllocStringLen(units.data(), uint32_t(units.size()));
}

CString CStringFromBstr(BSTR text) {
    const uint32_t length = SysStringLen(text);
    std::wstring out;
    out.reserve(length);
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t c = text[i];
        // Joins a high surrogate to the low one right after it, the reverse of the split above;
        // the length test keeps a high surrogate in last place from reading the terminator as its
        // partner.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(wchar_t(0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00)));
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(wchar_t(0xFFFD));
        } else {
            out.push_back(wchar_t(c));
        }
    }
    return CString(out.c_str());
}

// ---- variants ----

void VariantInit(VARIANT* v) {
    // Overwrites without releasing, so it is for a new variant or one whose content has already
    // been given back.
    v->vt = VT_EMPTY;
    v->lVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            if (v->punkVal) v->punkVal->Release();
            break;
        case VT_EMPTY:
        case VT_I4:
        case VT_BOOL: break;
        // Returns before VariantInit, so a variant with an unknown tag keeps its tag and value.
        default: return DISP_E_BADVARTYPE;
    }
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
    if (!destination || !source) return E_INVALIDARG;
    if (destination == source) return S_OK;
    VARIANT copy;
    copy.vt = source->vt;
    switch (source->vt) {
        case VT_EMPTY: break;
        case VT_I4: copy.lVal = source->lVal; break;
        case VT_BOOL: copy.boolVal = source->boolVal; break;
        case VT_BSTR:
            // Copies by stored length rather than up to a zero. A null string stays null and still
            // counts as VT_BSTR.
            copy.bstrVal = source->bstrVal ? SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal)) : nullptr;
            if (source->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
            break;
        case VT_UNKNOWN:
        case VT_DISPATCH:
            copy.punkVal = source->punkVal;
            if (copy.punkVal) copy.punkVal->AddRef();
            break;
        default: return DISP_E_BADVARTYPE;
    }
    const HRESULT hr = VariantClear(destination);
    if (FAILED(hr)) {
        // Gives back the string or reference just taken, since destination could not be cleared to
        // receive it.
        VariantClear(&copy);
        return hr;
    }
    *destination = copy;
    return S_OK;
}

namespace {

// A number text read with '.' whatever the locale; surrounding blanks allowed.
bool ParseNumber(const std::string& text, double& value) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    // Empty or blank text is not a number, so converting it to VT_I4 is a type mismatch rather
    // than 0.
    if (begin == std::string::npos) return false;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    // from_chars does not accept a leading plus, so it is skipped here.
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be consumed, so "12x" fails; isfinite rejects "inf" and "nan", which
    // from_chars would take.
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

}  // namespace

HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t, VARTYPE type) {
    if (!destination || !source) return E_INVALIDARG;
    VARIANT result;
    result.vt = type;
    // An equal type is just copied, which also covers empty and interface variants that the switch
    // below does not produce.
    if (source->vt == type) {
        VARIANT copy;
        const HRESULT hr = VariantCopy(&copy, source);
        if (FAILED(hr)) return hr;
        // VARIANT has no destructor, so the plain assignment that follows hands ownership over.
        // The copy already holds its own string or reference, which is why source may be cleared
        // here when it is destination.
        VariantClear(destination);
        *destination = copy;
        return S_OK;
    }
    switch (type) {
        case VT_I4:
            if (source->vt == VT_EMPTY) {
                result.lVal = 0;
            } else if (source->vt == VT_BOOL) {
                result.lVal = source->boolVal ? -1 : 0;
            } else if (source->vt == VT_BSTR) {
                double value;
                if (!ParseNumber(CStringFromBstr(source->bstrVal).ToUtf8(), value)) return DISP_E_TYPEMISMATCH;
                // Rounding comes before the range test: with the default rounding mode "2.5" gives
                // 2 and "2147483647.4" still fits, but "2147483647.5" rounds up to 2147483648 and
                // overflows.
                value = std::nearbyint(value);  // half to even
                if (value < double(INT32_MIN) || value > double(INT32_MAX)) return DISP_E_OVERFLOW;
                result.lVal = int32_t(value);
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            break;
        case VT_BOOL:
            if (source->vt == VT_EMPTY) {
                result.boolVal = VARIANT_FALSE;
            } else if (source->vt == VT_I4) {
                result.boolVal = source->lVal ? VARIANT_TRUE : VARIANT_FALSE;
            } else if (source->vt == VT_BSTR) {
                const CString text = CStringFromBstr(source->bstrVal);
                double value;
                // The words are tried before numbers. Any nonzero number is true without rounding,
                // so "0.4" is true here although it becomes 0 as VT_I4.
                if (text.CompareNoCase(L"True") == 0 || text.CompareNoCase(L"#TRUE#") == 0)
                    result.boolVal = VARIANT_TRUE;
                else if (text.CompareNoCase(L"False") == 0 || text.CompareNoCase(L"#FALSE#") == 0)
                    result.boolVal = VARIANT_FALSE;
                else if (ParseNumber(text.ToUtf8(), value))
                    result.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                else
                    return DISP_E_TYPEMISMATCH;
            } else {
                return DISP_E_TYPEMISMATCH;
            }
            break;
        case VT_BSTR: {
            CString text;
            if (source->vt == VT_EMPTY)
                text = L"";
            else if (source->vt == VT_I4)
                text = FormatString(L"%d", source->lVal);
            else if (source->vt == VT_BOOL)
                text = source->boolVal ? L"True" : L"False";
            else
                return DISP_E_TYPEMISMATCH;
            // An empty variant becomes an allocated string of length 0, so null here can only mean
            // that allocation failed.
            result.bstrVal = SysAllocStringFromCString(text);
            if (!result.bstrVal) return E_OUTOFMEMORY;
            break;
        }
        default: return DISP_E_BADVARTYPE;
    }
    VariantClear(destination);
    *destination = result;
    return S_OK;
}
