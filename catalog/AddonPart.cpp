/*
 * Reads one offered add-on part and resolves it to catalog parts. Depending on a flag, the offer
 * is the single PARTID or the INCLADDONS list, whose entries are parted by '|' and hold an id and
 * an optional label. GetPart steps through either form, with the caller's position as its only
 * state between calls.
 */
#include "catalog/Addon.h"

#include <cwchar>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CAddonPart, CObject)

namespace {

// The leading decimal number of an entry; 0 for none, ids above 32 bits too.
uint32_t LeadingId(const wchar_t* text, size_t length) {
    uint64_t value = 0;
    size_t i = 0;
    while (i < length && text[i] == L' ') ++i;
    for (; i < length && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + uint64_t(text[i] - L'0');
        // Checked after each digit, so value stays within 32 bits before the next multiplication
        // and cannot wrap in 64.
        if (value > UINT32_MAX) return 0;
    }
    return uint32_t(value);
}

}  // namespace

bool CAddonPart::Exchange(CFileXML& file) {
    return file.ExchangeUInt("PARTID", m_nPartId) || file.ExchangeInt("CATID", m_nCatId) ||
           file.ExchangeString("INCLADDONS", m_strInclAddons) || file.ExchangeUInt("HOSTID", m_nHostId) ||
           file.ExchangeString("HOSTCONFIG", m_strHostConfig) || file.ExchangeUInt("FLAGS", m_dwFlags);
}

uint32_t CAddonPart::GetPartId() const {
    if ((m_dwFlags & ADDONPART_INCLUDED_LIST) == 0) return m_nPartId;
    const std::wstring& list = m_strInclAddons.str();
    const size_t end = list.find(L'|');
    return LeadingId(list.c_str(), end == std::wstring::npos ? list.size() : end);
}

int32_t CAddonPart::GetMinimumQuantity() const {
    // Flags of 0x310 give 3.
    const int32_t minimum = int32_t((m_dwFlags >> ADDONPART_MIN_QUANTITY_SHIFT) & 0xFF);
    return minimum == 0 ? 1 : minimum;
}

CPart* CAddonPart::GetPart(int& position, CString& label) const {
    label.Empty();
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr) return nullptr;
    if (position == -1) {
        position = 0;
        // A single part is handed out on the first call only; position is now 0, so the next call
        // ends at the flag test below.
        if ((m_dwFlags & ADDONPART_INCLUDED_LIST) == 0) return m_nPartId ? store->GetPart(int32_t(m_nPartId)) : nullptr;
    }
    if ((m_dwFlags & ADDONPART_INCLUDED_LIST) == 0) return nullptr;
    const std::wstring& list = m_strInclAddons.str();
    if (position < 0 || size_t(position) >= list.size()) return nullptr;
    size_t end = list.find(L'|', size_t(position));
    if (end == std::wstring::npos) end = list.size();
    const std::wstring entry = list.substr(size_t(position), end - size_t(position));
    // Moved past the '|' before the lookup. For "101|205" position goes from 0 to 4 and then to 8,
    // which is beyond the 7 characters and ends the walk.
    position = int(end + 1);
    const uint32_t partId = LeadingId(entry.c_str(), entry.size());
    CPart* part = partId ? store->GetPart(int32_t(partId)) : nullptr;
    if (part == nullptr) return nullptr;
    const size_t separator = entry.rfind(kAddonLabelSeparator);
    if (separator != std::wstring::npos) label = L" " + CString(entry.substr(separator + 1));
    return part;
}
