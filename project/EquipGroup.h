#pragma once
// A design group: a named, coloured frame with a label in the drawing
// (EQUIPGROUP). Its COLOR is the frame item's line colour; the label item
// shows the group's LABEL.

#include <cstdint>

#include "catalog/DrawItem.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CEquipGroup : public CObject {
    DECLARE_DYNAMIC(CEquipGroup)
public:
    CEquipGroup();
    ~CEquipGroup() override = default;
    CEquipGroup(const CEquipGroup&) = delete;
    CEquipGroup& operator=(const CEquipGroup&) = delete;

    void Write(CFileXML& file);
    // Entered on EQUIPGROUP, reads to its /EQUIPGROUP. Nested groups are only
    // counted: their text is passed over.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    CDrawItem m_frameItem;
    CDrawItem m_labelItem;
    int32_t m_nGroupId = 0;
    CString m_strLabel = L"Design Group";
    uint32_t m_dwFlags = 0x120;
    int32_t m_nNestedGroups = 0;  // nested EQUIPGROUP elements met when reading
    int32_t m_nViewWord1 = 0;
    int32_t m_nViewWord2 = 0;
};
