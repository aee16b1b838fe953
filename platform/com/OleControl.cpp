/*
 * Moves a control's properties to and from named variants in a bag. Loading and saving both run
 * DoPropExchange, and the direction held by CPropExchange decides whether each PX_ call reads or
 * writes, so one list of properties serves both. Reads convert the stored variant to the wanted
 * type. The in-memory bag holds its own copies, and the control also tells its container's frame
 * about modal dialogs.
 */
#include "platform/com/OleControl.h"

CMemoryPropertyBag::~CMemoryPropertyBag() {
    // The map holds plain variants without destructors, so their strings and references must be
    // given back here.
    for (auto& [name, value] : m_values) VariantClear(&value);
}

HRESULT CMemoryPropertyBag::Read(const wchar_t* name, VARIANT* value) {
    if (!name || !value) return E_POINTER;
    auto it = m_values.find(name);
    if (it == m_values.end()) return E_INVALIDARG;
    // The caller owns the copy and must clear it. VariantCopy clears value first, so it must
    // already be initialised.
    return VariantCopy(value, &it->second);
}

HRESULT CMemoryPropertyBag::Write(const wchar_t* name, const VARIANT* value) {
    if (!name || !value) return E_POINTER;
    // A new name starts as an empty variant, which VariantCopy can clear just like an old value
    // being replaced.
    VARIANT& slot = m_values[name];
    return VariantCopy(&slot, value);
}

void CMemoryPropertyBag::SetLong(const wchar_t* name, int32_t number) {
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = number;
    Write(name, &value);
}

void CMemoryPropertyBag::SetString(const wchar_t* name, const CString& text) {
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringFromCString(text);
    Write(name, &value);
    // Write stored its own copy, so the local string is freed here.
    VariantClear(&value);
}

namespace {

// Reads a property converted to the type; false when missing or not convertible.
bool ReadAs(IPropertyBag* bag, const wchar_t* name, VARTYPE type, VARIANT& out) {
    // A null bag counts as a missing property, which is how OnResetState arrives at the defaults.
    if (!bag) return false;
    VARIANT value;
    if (FAILED(bag->Read(name, &value))) return false;
    const HRESULT hr = VariantChangeType(&out, &value, 0, type);
    // The value read is released whether or not it converted; on success out owns a separate
    // result that the caller clears.
    VariantClear(&value);
    return SUCCEEDED(hr);
}

bool WriteValue(IPropertyBag* bag, const wchar_t* name, const VARIANT& value) {
    return bag && SUCCEEDED(bag->Write(name, &value));
}

}  // namespace

bool CPropExchange::ExchangeVersion(uint32_t& version, uint32_t defaultVersion) {
    int32_t value = int32_t(IsLoading() ? defaultVersion : version);
    const bool ok = PX_Long(this, L"_Version", value, int32_t(defaultVersion));
    version = uint32_t(value);
    // GetVersion answers 0 until this runs, so a DoPropExchange that depends on the version must
    // exchange it first.
    m_dwVersion = version;
    return ok;
}

bool PX_Long(CPropExchange* px, const wchar_t* name, int32_t& value, int32_t defaultValue) {
    if (px->IsLoading()) {
        VARIANT read;
        // A number owns no memory, so read needs no clearing here, unlike the string in PX_String.
        value = ReadAs(px->GetBag(), name, VT_I4, read) ? read.lVal : defaultValue;
        return true;
    }
    VARIANT out;
    out.vt = VT_I4;
    out.lVal = value;
    return WriteValue(px->GetBag(), name, out);
}

bool PX_String(CPropExchange* px, const wchar_t* name, CString& value, const CString& defaultValue) {
    if (px->IsLoading()) {
        VARIANT read;
        if (ReadAs(px->GetBag(), name, VT_BSTR, read)) {
            value = CStringFromBstr(read.bstrVal);
            VariantClear(&read);
        } else {
            value = defaultValue;
        }
        return true;
    }
    VARIANT out;
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocStringFromCString(value);
    const bool ok = WriteValue(px->GetBag(), name, out);
    VariantClear(&out);
    return ok;
}

void COleControl::DoPropExchange(CPropExchange* px) {
    // The present extent is its own default, so a missing property or a reset keeps the size given
    // to SetInitialSize.
    PX_Long(px, L"_ExtentX", m_extent.cx, m_extent.cx);
    PX_Long(px, L"_ExtentY", m_extent.cy, m_extent.cy);
}

void COleControl::OnResetState() {
    CPropExchange px(nullptr, true);
    DoPropExchange(&px);
}

void COleControl::SetInitialSize(int cx, int cy) { m_extent = SIZE{cx, cy}; }

HRESULT COleControl::LoadFromBag(IPropertyBag* bag) {
    if (!bag) return E_POINTER;
    CPropExchange px(bag, true);
    DoPropExchange(&px);
    return S_OK;
}

HRESULT COleControl::SaveToBag(IPropertyBag* bag) {
    if (!bag) return E_POINTER;
    CPropExchange px(bag, false);
    DoPropExchange(&px);
    return S_OK;
}

void COleControl::PreModalDialog(HWND) {
    // Does nothing without a site or a frame. Each call needs a later PostModalDialog, which sends
    // the frame TRUE again.
    if (IOleInPlaceFrame* frame = m_pClientSite ? m_pClientSite->GetContainerFrame() : nullptr)
        frame->EnableModeless(FALSE);
}

void COleControl::PostModalDialog(HWND) {
    if (IOleInPlaceFrame* frame = m_pClientSite ? m_pClientSite->GetContainerFrame() : nullptr)
        frame->EnableModeless(TRUE);
}
