#pragma once
// One configuration issue of a design set. The design set creates, fills and
// removes these; the record owns its three attachments.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

// Kinds of issue.
constexpr int32_t ERRORMSG_INCOMPLETE = 1;  // incomplete configuration
constexpr int32_t ERRORMSG_SHORTAGE = 2;    // a consumable shortage

class CErrorMsg : public CObject {
    DECLARE_DYNAMIC(CErrorMsg)
public:
    CErrorMsg() = default;
    ~CErrorMsg() override = default;
    // The attachments are owned, so the record is not copied.
    CErrorMsg(const CErrorMsg&) = delete;
    CErrorMsg& operator=(const CErrorMsg&) = delete;

    int32_t m_nKey = 0;            // the rule or check that raised the issue
    int32_t m_nTopLevelId = 0;     // EQUIPMENTID of the top-level item (0 for the item itself)
    int32_t m_nEquipmentId = 0;    // the equipment instance concerned
    int32_t m_nKind = 0;           // ERRORMSG_*
    int32_t m_nObjectId = 0;       // the item (kind 1) or the pool's CONID (kind 2)
    int32_t m_nSecondId = 0;       // the pool's POOLID (kind 2)
    int32_t m_nSeverity = 0;       // the design set gives 1, or 4 or 8 by a message's flags
    int32_t m_nReserved1 = 0;
    int32_t m_nReserved2 = 0;
    int32_t m_nReserved3 = 0;
    CString m_strMessage;
    CString m_strAdvice;
    CString m_strText3;
    CString m_strText4;
    COwnedPtr<CObject> m_pAttachment1;
    COwnedPtr<CObject> m_pAttachment2;
    COwnedPtr<CObject> m_pAttachment3;
};
