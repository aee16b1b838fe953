#pragma once
// A part line of an equipment instance, produced by the sub-part rules.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

// FLAGS of a part line.
constexpr uint32_t EQPARTFLAG_OWN_LINE = 0x2;  // the quote gives the line a line of its own
constexpr uint32_t EQPARTFLAG_SCALED = 0x4;    // the quantity follows the item's own line
constexpr uint32_t EQPARTFLAG_REUSABLE = 0x10;
constexpr uint32_t EQPARTFLAG_40 = 0x40;  // set by a sub-part rule's FLAGS 0x4; nothing here reads it
constexpr int32_t EQPART_LAST_COUNTED_SOURCE = 5;  // lines of a higher SOURCE are not counted

class CEquipmentPart : public CObject {
    DECLARE_DYNAMIC(CEquipmentPart)
public:
    CEquipmentPart() = default;
    CEquipmentPart(const CEquipmentPart&) = default;
    CEquipmentPart& operator=(const CEquipmentPart&) = default;
    ~CEquipmentPart() override = default;
    virtual void Serialize(CFileXML&) {}

    // PRT_NUM is written from the part number and passed over when read.
    bool Exchange(CFileXML& file, const CString& partNumber = CString());
    // Entered on EQPART, reads to /EQPART.
    void Read(CFileXML& file);
    // PRT_NUM is the catalog store's part number of PRT_ID.
    void Write(CFileXML& file);

    // PRT_QTY + HID_BOM - HID_DES.
    double GetNetQuantity() const { return m_fQuantity + m_fHiddenBom - double(m_nHiddenDesign); }

    int32_t m_nPartId = 0;
    double m_fQuantity = 0;
    double m_fIncluded = 0;
    double m_fHiddenBom = 0;
    int32_t m_nHiddenDesign = 0;
    int32_t m_nRedundant = 0;
    double m_fUomQuantity = 0;
    int32_t m_nSource = 0;
    int32_t m_nStatus = 0;
    uint32_t m_dwFlags = 0;
};
