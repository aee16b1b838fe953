#pragma once
// The object half of the component model: identifiers, result codes, counted
// strings, variants and reference-counted interfaces. Windows and class objects
// are not here.

#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/base/String.h"

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);
constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002u);
constexpr HRESULT E_POINTER = int32_t(0x80004003u);
constexpr HRESULT E_FAIL = int32_t(0x80004005u);
constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);
constexpr HRESULT DISP_E_TYPEMISMATCH = int32_t(0x80020005u);
constexpr HRESULT DISP_E_OVERFLOW = int32_t(0x8002000Au);
constexpr HRESULT DISP_E_BADVARTYPE = int32_t(0x80020008u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
    bool operator==(const GUID& other) const;
    bool operator!=(const GUID& other) const { return !(*this == other); }
};
using CLSID = GUID;
using IID = GUID;

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", braces optional, either case.
std::optional<GUID> ParseGuid(const CString& text);
// Upper case with braces, the registry's form.
CString FormatGuid(const GUID& guid);

// A counted UTF-16 string: a 32-bit byte length before the characters and a
// terminator after them. Null is the empty string.
using OLECHAR = char16_t;
using BSTR = OLECHAR*;
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);  // null text: zeroed characters
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);  // in UTF-16 units
BSTR SysAllocStringFromCString(const CString& text);
// A lone surrogate becomes U+FFFD.
CString CStringFromBstr(BSTR text);

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UNKNOWN = 13;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
class IDispatch : public IUnknown {};

extern const IID IID_IUnknown;

// The counting half of an object: atomic counts, deleted at zero.
template <class Base>
class CUnknownImpl : public Base {
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        const uint32_t left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    std::atomic<uint32_t> m_refs{1};
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        int32_t lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
    };
    VARIANT() : lVal(0) {}
};
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);  // frees the string, releases the interface
HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// Among VT_I4, VT_BOOL and VT_BSTR; numbers are read and written with '.'
// whatever the locale. destination may be source.
HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t flags, VARTYPE type);
