#pragma once
// The quote header of a project (DESIGN): what the project model and the rules
// touch of it. Its record is kept, not interpreted, until the quote work: Read
// keeps the element's bytes and fills these fields from them; Write gives the
// bytes back with the fields changed since the read rewritten in place.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/RawElement.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CContact;
class CFileXML;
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

// A quote discount (DISCOUNT): the fields the project model sets; the rest of
// the record is kept as it was read.
class CDiscount : public CObject {
    DECLARE_DYNAMIC(CDiscount)
public:
    // Every field at its default; both dates now.
    CDiscount();
    ~CDiscount() override = default;
    CDiscount(const CDiscount&) = delete;
    CDiscount& operator=(const CDiscount&) = delete;

    // Entered on DISCOUNT: keeps the element and reads the fields from it.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    double m_fValue = 0;      // VALUE
    int32_t m_nType = -1;     // TYPE: 1 a percentage
    int32_t m_nApplyTo = -1;  // APPLYTO: 1 a product type
    int32_t m_nFlags = 0;     // FLAGS

private:
    friend class CDesignEffort;
    bool IsChanged() const;

    CRawElement m_raw;   // empty name: never read
    int64_t m_tCreated = 0;
    double m_fReadValue = 0;
    int32_t m_nReadType = -1;
    int32_t m_nReadApplyTo = -1;
    int32_t m_nReadFlags = 0;
};

class CDesignEffort : public CObject {
    DECLARE_DYNAMIC(CDesignEffort)
public:
    // The defaults of a new quote header: organisation ids -1, the control's
    // currency and price list.
    CDesignEffort();
    ~CDesignEffort() override;
    CDesignEffort(const CDesignEffort&) = delete;
    CDesignEffort& operator=(const CDesignEffort&) = delete;

    // The DESIGN element. One never read writes DESIGNID, the organisation ids,
    // CURRENCY, PLISTARRAY and an empty DISCOUNTS, plus what changed since.
    void Write(CFileXML& file);
    // Entered on DESIGN, reads to /DESIGN.
    void Read(CFileXML& file);

    // The first property with that id, or none.
    CProperty* FindProperty(int32_t propertyId) const;
    // A quote-level misc part of that part and quantity.
    void AddMiscPart(double quantity, int32_t partId);

    int32_t m_nDesignId = 0;
    int32_t m_nProjectId = 0;  // the header's SYSTEMID; not stored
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
    int32_t m_nCustomer = -1;
    int32_t m_nContactOrg = -1;
    int32_t m_nBillToContOrg = -1;
    int32_t m_nShipToContOrg = -1;
    int32_t m_nShipToAddrOrg = -1;
    CTypedPtrArray<CContact> m_contacts;  // flags DESIGNCONTACT_*
    CTypedPtrArray<CProperty> m_properties;
    CTypedPtrArray<CDiscount> m_discounts;
    int32_t m_nSiteId = 0;  // MASTERSITE
    int32_t m_nLineChangeCount = 1;  // positive: the quote lines are current; not stored

private:
    // The text of each scalar field, in field order.
    std::vector<std::wstring> CaptureFields() const;
    void ReadFields(const std::string& bytes);
    std::string BaseElement() const;
    std::string FieldsElement();

    CRawElement m_raw;  // empty name: never read
    std::vector<std::wstring> m_readFields;
    std::vector<int32_t> m_readPriceListIds;
    int m_nReadDiscounts = 0;
};
