#pragma once
// One row of a pasted parts list, or one work item of the configuration
// search: the catalog part the row names (empty when unknown) with the row's
// quantity, what is still uncovered of it, and the rows indented under it.

#include <cstdint>
#include <vector>

#include "catalog/Part.h"
#include "platform/base/Array.h"
#include "platform/base/String.h"

// Row statuses.
constexpr int32_t DISCOVERY_OPEN = 0;
constexpr int32_t DISCOVERY_PRODUCED = 1;   // the configuration makes the part
constexpr int32_t DISCOVERY_SURPLUS = 3;    // made by the configuration, not asked for
constexpr int32_t DISCOVERY_ACCESSORY = 6;  // taken as an accessory
constexpr int32_t DISCOVERY_LEFT_OVER = 11;
constexpr int32_t DISCOVERY_ADDON = 12;     // taken as an add-on part selection

class CDiscoveryItem : public CPart {
public:
    CDiscoveryItem() = default;
    // The part record, status, quantities and product-row flag; never the
    // children (a row that has some says so in a box and is still copied).
    CDiscoveryItem(const CDiscoveryItem& other);
    CDiscoveryItem& operator=(const CDiscoveryItem&) = delete;
    ~CDiscoveryItem() override = default;

    // Without divide: whether this row's quantity and those of every row
    // below it, rounded half away from zero, are multiples of n. With divide:
    // divides them all by n (true).
    bool ScaleQuantities(int32_t n, bool divide);

    int32_t m_nStatus = DISCOVERY_OPEN;
    double m_fQuantity = 0;
    double m_fRemaining = 0;
    CTypedPtrArray<CDiscoveryItem> m_children;
    bool m_bProductRow = false;
    std::vector<int32_t> m_relevantProperties;  // work items: property ids in the instance's order
};

// Adds a row or work item (see the statuses; a surplus of nothing or of the
// no-file part adds nothing, none is returned). With merge, the first item of
// the same part (by id, else by text) and, when status is not 0, the same
// status takes the quantity.
CDiscoveryItem* AddDiscoveryItem(CTypedPtrArray<CDiscoveryItem>& list, int32_t partId, const CString& text,
                                 int32_t status, bool merge, bool productRow, double quantity);
// The first item with the part id and, when given, the status.
CDiscoveryItem* FindDiscoveryItem(const CTypedPtrArray<CDiscoveryItem>& list, int32_t partId,
                                  const int32_t* status = nullptr);
