#pragma once
// The support object: shared drawing resources and reference tables of one
// control. Begun here with the dialog background brush; the rest of the object
// joins it.

#include <cstdint>

#include "foundation/CurrencyTable.h"

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"
#include "platform/draw/Gdi.h"

// One labelled entry of the support object: an id and its label.
class CLabelEntry : public CObject {
public:
    CLabelEntry() = default;
    CLabelEntry(int32_t id, const CString& label) : m_nId(id), m_strLabel(label) {}
    ~CLabelEntry() override = default;

    int32_t m_nId = 0;
    CString m_strLabel;
};

class CSupport {
public:
    CSupport();
    virtual ~CSupport();
    CSupport(const CSupport&) = delete;
    CSupport& operator=(const CSupport&) = delete;

    // The stock white brush below Windows version class 6; else the object's
    // own brush of 0xF9F9F9, made on the first call and kept (none when it
    // cannot be made; the next call tries again).
    HBRUSH GetDialogBrush();

    // Kind 1: the label of the first labelled entry with the id; empty text
    // for other kinds and when nothing matches.
    CString GetItemLabel(int32_t kind, int32_t id) const;

    // The currency row of the numeric code, or none; its English name, or "".
    const CCurrencyRow* FindCurrency(int32_t code) const;
    CString GetCurrencyName(int32_t code) const;
    // The first manufacturer entry with the id, else the long vendor name of
    // that client id; id 0 gives "".
    CString GetManufacturerName(int32_t id) const;
    // The edition vendor's display name (the short form when asked and there
    // is one), or "".
    static CString GetClientVendorName(int32_t clientId, bool shortForm);
    // Whether the manufacturer is one of the client edition's own.
    static bool IsClientVendor(int32_t clientId, int32_t manufacturerId);
    // A mode and a count of decimals from a flag word: false, both unchanged,
    // without any of 0x4, 0x8, 0x10; else the mode 0x4 -> 0, 0x8 -> 1,
    // 0x10 -> -1 and the decimals 0x20 -> 1, 0x40 -> 2, 0x80 -> 3, 0x100 -> 0,
    // 0x200 -> -1, 0x400 -> -2, the last set bit of each group winning (the
    // decimals unchanged when none of theirs is set).
    static bool DecodeAlignment(uint32_t flags, int& mode, int& decimals);

    // Labelled entries (kind 1 of GetItemLabel); empty at start.
    CTypedPtrArray<CLabelEntry> m_labelledEntries;

    // The manufacturer table: nothing writes it, so GetManufacturerName falls
    // back on the vendor names.
    struct CManufacturer {
        int32_t m_nId = 0;
        wchar_t m_szName[98] = {};
    };
    CManufacturer m_manufacturers[35];

protected:
    HBRUSH m_hDialogBrush = nullptr;
};
