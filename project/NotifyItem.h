#pragma once
// A pending change notification of the document: the item whose environment
// rules run again when the design-wide checks come round.

#include <cstdint>

#include "platform/base/Object.h"

class CEquipment;
class CSite;

// Mask bits.
constexpr uint32_t NOTIFY_GLOBAL_MASK = 0xF;     // processed for any site
constexpr uint32_t NOTIFY_SECOND_PASS = 0x400;   // runs with the expression cache on

class CNotifyItem : public CObject {
public:
    CNotifyItem(CSite* site, CEquipment* item, uint32_t mask) : m_pSite(site), m_pItem(item), m_dwMask(mask) {}
    ~CNotifyItem() override = default;

    CSite* m_pSite = nullptr;       // not owned
    CEquipment* m_pItem = nullptr;  // not owned
    uint32_t m_dwMask = 0;
    uint32_t m_nSerial = 0;  // set by the document
};
