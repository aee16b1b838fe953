#pragma once
// The support object: shared drawing resources and reference tables of one
// control. Begun here with the dialog background brush; the rest of the object
// joins it.

#include <cstdint>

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

    // Labelled entries (kind 1 of GetItemLabel); empty at start.
    CTypedPtrArray<CLabelEntry> m_labelledEntries;

protected:
    HBRUSH m_hDialogBrush = nullptr;
};
