/*
 * Reads the records of a price-list file from its tags and holds the arithmetic that belongs to a
 * single record. The Read methods loop up to the closing tag and offer the tags they meet to
 * Exchange, a chain of tries that stops at the first field to claim the tag. A detail also builds
 * its rules, relative terms and configuration tree on the way. ApplyMultiplier works from the
 * list's flags, so these must have been copied into the detail before it is called.
 */
#include "pricing/PriceList.h"

#include <cmath>

#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "foundation/Support.h"
#include "foundation/Units.h"
#include "platform/base/Time.h"
#include "rules/ConfigurationTree.h"

IMPLEMENT_DYNAMIC(CPriceList, CObject)
IMPLEMENT_DYNAMIC(CPriceCostRelative, CObject)
IMPLEMENT_DYNAMIC(CPriceCostRule, CObject)
IMPLEMENT_DYNAMIC(CPriceListDetail, CObject)
IMPLEMENT_DYNAMIC(CExchangeRate, CObject)

bool IsDateExemptListId(int32_t listId) {
    const uint32_t id = uint32_t(listId);
    // The mask drops the manufacturer bits above it. 0x000103E8 has 1 in bits 16-20 and number
    // 1000 and passes; 0x000103E7, with 999, does not.
    if (((id >> 16) & 0x1F) == 1 && (id & 0xFFFF) >= 1000) return true;
    return id >= 0x0D800000 && id <= 0x0D9FFFFF;
}

bool ExchangeAmount(CFileXML& file, const char* tag, double& value) {
    if (!file.ExchangeDouble(tag, value)) return false;
    // The result is still true after this: it tells the chain that the tag was claimed, not that
    // the number was good.
    if (!std::isfinite(value)) value = 0;
    return true;
}

// ---- CPriceList ----

CPriceList::CPriceList() : m_tFrom(CurrentTime()), m_tTo(m_tFrom) {}

bool CPriceList::Exchange(CFileXML& file) {
    // A tag that no field claims makes the result false, which Read ignores, so unknown tags are
    // passed over.
    return file.ExchangeInt("LISTID", m_nListId) || file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeInt("VENDCUSTID", m_nVendCustId) || file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeTime("FROM", m_tFrom) || file.ExchangeTime("TO", m_tTo) ||
           file.ExchangeString("SOURCE", m_strSource) || file.ExchangeInt("CURCODE", m_nCurCode) ||
           file.ExchangeString("CONDITION", m_strCondition) || file.ExchangeInt("LINKLIST", m_nLinkList) ||
           ExchangeAmount(file, "LINKMULT", m_fLinkMult) || file.ExchangeInt("FLAGS", m_nFlags);
}

void CPriceList::Read(CFileXML& file) {
    while (file.NextTag("/PRICELIST")) Exchange(file);
}

// ---- the terms ----

bool CPriceCostRelative::Exchange(CFileXML& file) {
    return ExchangeAmount(file, "RELPRICE", m_fRelPrice) || file.ExchangeInt("RELTYPE", m_nRelType) ||
           file.ExchangeInt("RELITEM", m_nRelItem) || file.ExchangeInt("RELFLAG", m_nRelFlag);
}

bool CPriceCostRule::Exchange(CFileXML& file) {
    return file.ExchangeString("CONDITION", m_strCondition) || file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

// ---- CPriceListDetail ----

CPriceListDetail::~CPriceListDetail() = default;

bool CPriceListDetail::Exchange(CFileXML& file) {
    return file.ExchangeInt("LISTID", m_nListId) || file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("PRODID", m_nProdId) || file.ExchangeInt("DETAILID", m_nDetailId) ||
           ExchangeAmount(file, "FPRICE", m_fFixedPrice) || ExchangeAmount(file, "UPRICE", m_fUnitPrice) ||
           ExchangeAmount(file, "QUANTITYMIN", m_fQuantityMin) || file.ExchangeInt("UOFM", m_nUnitOfMeasure) ||
           file.ExchangeInt("ACCTGROUP", m_nAcctGroup) || file.ExchangeInt("HOSTPROD", m_nHostProd) ||
           file.ExchangeString("CONDITION", m_strCondition) || ExchangeAmount(file, "MULTIPLIER", m_fMultiplier) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) || file.ExchangeInt("COREPARTID", m_nCorePartId) ||
           ExchangeAmount(file, "COREPARTQTY", m_fCorePartQty);
}

void CPriceListDetail::Read(CFileXML& file) {
    while (file.NextTag("/DETAIL")) {
        // A child is read up to its own closing tag inside this loop. CONDITION and FLAGS are
        // fields of both a rule and the detail, so without the inner loop a rule's condition would
        // overwrite the detail's.
        if (file.IsTag("RELATIVE")) {
            auto* relative = new CPriceCostRelative;
            m_relatives.Add(relative);
            while (file.NextTag("/RELATIVE")) relative->Exchange(file);
        } else if (file.IsTag("PRICECOSTRULE")) {
            auto* rule = new CPriceCostRule;
            m_rules.Add(rule);
            while (file.NextTag("/PRICECOSTRULE")) rule->Exchange(file);
        } else if (file.IsTag("CONFIGTREE")) {
            auto* tree = new CConfigurationTree;
            tree->Read(file);
            m_pConfigTree = tree;
        } else {
            Exchange(file);
        }
    }
}

// A price per unit grows with the unit, so it is converted like a count of units in a metre: 2 per
// foot becomes about 6.56 per metre, 0.05 per centimetre becomes 5.
void CPriceListDetail::NormalizeUnitPrice() {
    switch (m_nUnitOfMeasure) {
    case UOFM_PER_FOOT: m_fUnitPrice = FromMeters(UNIT_FT, m_fUnitPrice); break;
    case UOFM_PER_INCH: m_fUnitPrice = FromMeters(UNIT_IN, m_fUnitPrice); break;
    case UOFM_PER_CENTIMETER: m_fUnitPrice = FromMeters(UNIT_CM, m_fUnitPrice); break;
    // A square unit needs the factor twice: 1 per square foot becomes about 10.76 per square
    // metre.
    case UOFM_PER_SQUARE_FOOT: m_fUnitPrice = FromMeters(UNIT_FT, FromMeters(UNIT_FT, m_fUnitPrice)); break;
    default: return;
    }
    // The new code falls to the default case, so a second call changes nothing.
    m_nUnitOfMeasure = UOFM_PER_METER;
}

CString CPriceListDetail::GetPlaceholderText() const {
    switch ((m_dwFlags & PRICEDETAIL_PLACEHOLDER_MASK) >> kPlaceholderShift) {
    case PLACEHOLDER_CALL_TO_QUOTE: return L"[call to quote]";
    case PLACEHOLDER_EXCLUDED: return L"[EXCL]";
    case PLACEHOLDER_OSTRAFEN: return L"[Ostrafen to quote]";
    default: return L"[not available]";
    }
}

double CPriceListDetail::ApplyMultiplier(double value) const {
    if (!(m_dwFlags & PRICEDETAIL_MULTIPLIER) || (m_dwFlags & PRICEDETAIL_COMPONENTS)) return value;
    // A detail with the flag but no MULTIPLIER field holds 0 and so yields 0. Rounding acts on the
    // product, and is left out when the list's flags select none.
    value *= m_fMultiplier;
    int mode = 0, decimals = kDefaultRoundingDecimals;
    if (CSupport::DecodeAlignment(uint32_t(m_nListFlags), mode, decimals)) value = RoundToDecimals(value, decimals, mode);
    return value;
}

// ---- CExchangeRate ----

CExchangeRate::CExchangeRate() : m_tDate(CurrentTime()) {}

bool CExchangeRate::Exchange(CFileXML& file) {
    return file.ExchangeInt("SOURCEID", m_nSourceId) || file.ExchangeInt("CURR_FROM", m_nCurrFrom) ||
           file.ExchangeInt("CURR_TO", m_nCurrTo) || ExchangeAmount(file, "RATE", m_fRate) ||
           file.ExchangeString("NOTE", m_strNote) || file.ExchangeTime("DATE", m_tDate);
}

void CExchangeRate::Read(CFileXML& file) {
    while (file.NextTag("/EXCHANGERATE")) Exchange(file);
}
