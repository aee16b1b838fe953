// Misc parts and spares of a design set.

#include <climits>

#include "foundation/AppState.h"
#include "project/DesignSetContext.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

// Looks the part up by pointer first: adding needs it absent, removing needs it present, and any
// other case changes nothing. A zero quantity becomes 1 on adding.
void CSiteDesignSet::ChangeMiscPart(int operation, CMiscPart* miscPart) {
    if (miscPart == nullptr) return;
    const int index = m_miscParts.Find(miscPart);
    if (operation == MISCPART_ADD) {
        if (index >= 0) return;  // already listed: listing it twice would delete it twice
        if (miscPart->m_fMiscPartQty == 0) miscPart->m_fMiscPartQty = 1;
        // The id is taken before Add, while the list does not yet hold this part.
        miscPart->m_nMiscId = NextMiscId(m_miscParts);
        miscPart->m_qwLayerCode = GetActiveLayerCode();
        m_miscParts.Add(miscPart);
    } else if (operation == MISCPART_REMOVE) {
        if (index >= 0) m_miscParts.RemoveAt(index);
    }
}

CMiscPart* CSiteDesignSet::FindMiscPart(int32_t miscId) const {
    for (CMiscPart* part : m_miscParts)
        if (part->m_nMiscId == miscId) return part;
    return nullptr;
}

void CSiteDesignSet::AddMiscPartForPart(double quantity, int32_t partId) {
    CreateMiscPart(partId, quantity, m_miscParts, MISCPART_RULE_ADDED);
}

// Works on the first spare with this part id and key. With a source the quantity is added to it;
// without one it replaces the old quantity, and zero or less removes the entry. From 3, a quantity
// of 2 gives 5 with a source and 2 without.
void CSiteDesignSet::SetSpareQuantity(int32_t partId, int32_t quantity, uint32_t key, const CProductAddon* source) {
    for (int i = 0; i < m_spares.GetSize(); ++i) {
        CProductAddon* spare = m_spares[i];
        if (spare->m_nPartId != partId || spare->m_dwFlags != key) continue;
        if (source) {
            // Summed in 64 bits, because a 32-bit addition could overflow before the clamp:
            // INT_MAX plus 1 stays at INT_MAX.
            const int64_t sum = int64_t(spare->m_nQuantity) + quantity;
            spare->m_nQuantity = int32_t(sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : sum);
        } else if (quantity <= 0) {
            m_spares.RemoveAt(i);
        } else {
            spare->m_nQuantity = quantity;
        }
        return;
    }
    if (quantity <= 0) return;
    auto* spare = new CProductAddon;
    spare->m_nType = ADDON_TYPE_SPARE;
    spare->m_nPartId = partId;
    spare->m_dwFlags = key;
    spare->m_nQuantity = quantity;
    spare->m_qwLayerCode = GetActiveLayerCode();
    if (source) {
        spare->m_qwLayerCode = source->m_qwLayerCode;
        spare->m_nDesGrpId = source->m_nDesGrpId;
    }
    m_spares.Add(spare);
}

// Keeps a spare while its part is used in this design set or in that of another site of the open
// document. Running from the end keeps the indexes still to be visited valid after a removal.
void CSiteDesignSet::PruneSpares() {
    for (int i = m_spares.GetSize() - 1; i >= 0; --i) {
        const int32_t partId = m_spares[i]->m_nPartId;
        if (IsPartUsed(partId)) continue;
        bool elsewhere = false;
        if (const CVoklaDoc* doc = theApp.m_pDoc)
            for (CSite* site : doc->m_sites)
                if (site && site != m_pOwnerSite && site->m_pDesignSet && site->m_pDesignSet != this &&
                    site->m_pDesignSet->IsPartUsed(partId)) {
                    elsewhere = true;
                    break;
                }
        if (!elsewhere && i < m_spares.GetSize()) m_spares.RemoveAt(i);
    }
}
