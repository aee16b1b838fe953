#pragma once
// The quote header of a project (DESIGN): what the project model and the rules
// touch of it. Reading and writing the record, discounts and the quote-level
// misc parts come with the quote work.

#include <cstdint>
#include <vector>

#include "base/Array.h"
#include "base/Object.h"
#include "base/String.h"

class CContact;
class CProperty;

// TYPE
constexpr int32_t DESIGNTYPE_PROPOSAL = 0;
constexpr int32_t DESIGNTYPE_SALES_ORDER = 1;
constexpr int32_t DESIGNTYPE_CHANGE_ORDER = 2;

// DESIGN_FLAGS / QUOTEFLAGS
constexpr uint32_t DESIGNFLAG_LABEL_FROM_TEMPLATE = 0x1;
constexpr uint32_t QUOTEFLAG_LABEL_PENDING = 0x1;

// Contact flags.
constexpr int32_t DESIGNCONTACT_PRIMARY = 0x1;
constexpr int32_t DESIGNCONTACT_TECHNICAL = 0x2;

class CDesignEffort : public CObject {
    DECLARE_DYNAMIC(CDesignEffort)
public:
    CDesignEffort();
    ~CDesignEffort() override;
    CDesignEffort(const CDesignEffort&) = delete;
    CDesignEffort& operator=(const CDesignEffort&) = delete;

    // The first property with that id, or none.
    CProperty* FindProperty(int32_t propertyId) const;
    // A quote-level misc part of that part and quantity.
    void AddMiscPart(double quantity, int32_t partId);

    int32_t m_nDesignId = 0;
    int32_t m_nProjectId = 0;
    int32_t m_nType = DESIGNTYPE_PROPOSAL;
    CString m_strLabel;
    CString m_strRev;
    uint32_t m_dwDesignFlags = 0;
    uint32_t m_dwQuoteFlags = 0;
    int32_t m_nCurrency = 0;  // ISO 4217 numeric code
    std::vector<int32_t> m_priceListIds;
    CString m_strDefAddons;
    int32_t m_nExpDays = 0;
    CString m_strPayment;
    CString m_strDelivery;
    CString m_strShipping;
    CString m_strComment;
    int32_t m_nCustomer = 0;
    int32_t m_nContactOrg = 0;
    int32_t m_nBillToContOrg = 0;
    int32_t m_nShipToContOrg = 0;
    int32_t m_nShipToAddrOrg = 0;
    CTypedPtrArray<CContact> m_contacts;  // flags DESIGNCONTACT_*
    CTypedPtrArray<CProperty> m_properties;
    int32_t m_nSiteId = 0;
    int32_t m_nLineChangeCount = 1;  // positive: the quote lines are current
};
