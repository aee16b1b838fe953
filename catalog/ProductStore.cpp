// The catalog store: its lists, the small lookups and the availability verdict.

#include "catalog/ProductStore.h"

#include "catalog/Addon.h"
#include "catalog/CatalogItem.h"
#include "catalog/LookUpTable.h"
#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/ProductListing.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "rules/CompatibilityIssue.h"
#include "rules/ConnectionRule.h"
#include "rules/Consumable.h"
#include "rules/MetaRule.h"

// Sets up the store with its default connection rule and built-in properties, and answers the
// small questions about listing entries, add-ons, rules and consumables by scanning its lists in
// order. Failure scopes share one counter in the store, and the failure sets live until that
// counter falls back to zero. The availability verdict is worked out by a recursive walk of the
// catalog tree, in which a node's flags count only once the product is found at or below it.
CProductSpecSet::CProductSpecSet() {
    // The default connection rule stays the first entry for the store's life.
    auto* rule = new CConnectionRule();
    rule->Reset(2);
    m_connectionRules.Add(rule);
    CreateSystemProperties();
}

// The rule texts kept by the interpreter were the catalog's.
CProductSpecSet::~CProductSpecSet() { theApp.m_ruleLogic.ClearTextCache(); }

CProductSpecSet::CFailureScope::CFailureScope(CProductSpecSet& store) : m_store(store) { ++m_store.m_nFailureScopes; }

CProductSpecSet::CFailureScope::~CFailureScope() {
    // With two scopes nested, closing the inner one takes the count from 2 to 1 and keeps the
    // failure sets; only the step to 0 clears them.
    if (--m_store.m_nFailureScopes > 0) return;
    m_store.m_nFailureScopes = 0;
    m_store.m_failedProducts.clear();
    m_store.m_failedParts.clear();
    m_store.m_failedLookupManufacturers.clear();
}

// 0 also means that the product is not in the listing. With several entries for one product the
// first one decides.
int32_t CProductSpecSet::GetCurrentModelVersion(int32_t productId) const {
    if (productId == 0) return 0;
    for (const CProductListing* entry : m_listing)
        if (entry->m_nProductId == productId) return entry->m_nModelVer;
    return 0;
}

CString CProductSpecSet::GetProductLabel(int32_t productId, int32_t modelVersion) const {
    // An unlisted product leaves the version at 0, and the search below then gives an empty label.
    if (modelVersion == 0) modelVersion = GetCurrentModelVersion(productId);
    for (const CProductListing* entry : m_listing)
        if (entry->m_nProductId == productId && entry->m_nModelVer == modelVersion) return entry->m_strLabel;
    return CString();
}

namespace {

int32_t OwnVerdict(const CCatalogItem& node) {
    // Restricted is tested first, so a node with both flags counts as restricted.
    if (node.m_nFlags & CATALOGFLAG_RESTRICTED) return AVAILABILITY_RESTRICTED;
    if (node.m_nFlags & CATALOGFLAG_NOT_FOR_SALE) return AVAILABILITY_NOT_FOR_SALE;
    return AVAILABILITY_AVAILABLE;
}

}  // namespace

int32_t CProductSpecSet::CheckAvailability(int32_t productId, const CTypedPtrArray<CCatalogItem>& nodes,
                                           const CCatalogItem* parent) const {
    if (m_bShowAll) return AVAILABILITY_AVAILABLE;
    if (parent == nullptr) {
        // The generic products (manufacturer 0) belong to every client; the
        // tree still decides about them.
        const uint32_t maker = CatalogManufacturer(productId);
        // Tested only at the top call, since the recursive calls pass a parent and the maker of
        // the id does not change on the way down.
        if (maker != 0 && maker != uint32_t(theApp.m_nClientId)) return AVAILABILITY_RESTRICTED;
    }
    int32_t own = AVAILABILITY_UNDECIDED;
    int32_t found = AVAILABILITY_UNDECIDED;
    if (parent) {
        // A folder's verdict is only kept in reserve, as a folder does not name the product
        // itself.
        if (parent->m_nType == CATALOGITEM_FOLDER)
            own = OwnVerdict(*parent);
        else if (parent->m_nType == CATALOGITEM_PRODUCT && parent->m_nLinkId == productId)
            found = OwnVerdict(*parent);
        else if (parent->m_nType == CATALOGITEM_CONFIG && parent->m_strConfig.Find(FormatString(L",%d,", productId)) >= 0)
            found = OwnVerdict(*parent);
    }
    for (const CCatalogItem* child : nodes) {
        const int32_t verdict = CheckAvailability(productId, child->m_children, child);
        // One available path below settles the search, but the folder still has its say: an
        // unflagged product in a restricted folder comes back as restricted. At the top own is
        // still undecided, which callers must read as available.
        if (verdict == AVAILABILITY_AVAILABLE) return own;
        // A blocked child does not end the loop, because a later sibling may still offer the
        // product; among blocked ones the last verdict stays.
        if (verdict == AVAILABILITY_RESTRICTED || verdict == AVAILABILITY_NOT_FOR_SALE) found = verdict;
    }
    return found;
}

CAddon* CProductSpecSet::FindAddon(int32_t addonId) const {
    for (CAddon* addon : m_addons)
        if (addon->m_nAddonId == addonId) return addon;
    return nullptr;
}

CConnectionRule* CProductSpecSet::FindConnectionRule(int32_t ruleId) const {
    for (CConnectionRule* rule : m_connectionRules)
        if (rule->m_nRuleId == ruleId) return rule;
    return nullptr;
}

CConsumable* CProductSpecSet::FindDesignConsumable(int32_t conId) const {
    for (CConsumable* pool : m_designConsumables)
        if (pool->m_nConId == conId) return pool;
    return nullptr;
}

// An empty result does not tell a missing property from one whose text is empty.
CString FindPropertyValue(const CTypedPtrArray<CProperty>& properties, int32_t propertyId, bool code) {
    for (const CProperty* property : properties)
        if (property->m_nPropertyId == propertyId) return code ? property->m_strCode : property->m_strValue;
    return CString();
}
