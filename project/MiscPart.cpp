/*
 * Reads, writes and creates loose parts. Read collects the part fields of an older record in
 * locals while the other fields go through Exchange, and settles the flags and the part id only
 * after the closing tag. CreateMiscPart looks the part up in the catalog, takes an id from
 * NextMiscId and appends the result to the list. The user, the document and the catalog are
 * reached through theApp, and each is tested for null before use.
 */
#include "project/MiscPart.h"

#include <algorithm>
#include <climits>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"

IMPLEMENT_DYNAMIC(CMiscPart, CObject)

namespace {
// Bits 5 to 9 survive, among them the optional, bonded and add-on bits; the mode bits and the
// added-automatically bit are dropped. For example, 0x147 becomes 0x140.
constexpr uint32_t kLegacyPartFlagsKept = 0x3E0;
}  // namespace

CMiscPart::CMiscPart() {
    if (theApp.m_pUser && (theApp.m_pUser->m_dwUserOptions & USEROPT_PLAIN_NEW_ITEMS)) m_dwFlags = 0;
}

bool CMiscPart::Exchange(CFileXML& file) {
    return file.ExchangeInt("MISCID", m_nMiscId) ||
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("DESIGNID", m_nDesignId) ||
           file.ExchangeDouble("MISCPARTQTY", m_fMiscPartQty) ||
           file.ExchangeDouble("QUANTITY", m_fQuantity) ||
           file.ExchangeInt("PARENTID", m_nParentId) ||
           file.ExchangeInt("BOND", m_nBond) ||
           file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeUInt("FLAGS", m_dwFlags) ||
           file.ExchangeInt("DESGRPID", m_nDesGrpId, true) ||
           file.ExchangeUInt64("LAYERCODE", m_qwLayerCode, true);
}

void CMiscPart::Write(CFileXML& file) {
    file.WriteTag("MISCPART");
    Exchange(file);
    if (m_addonSelections.GetSize() > 0) {
        file.WriteTag("ADDONSELS");
        for (CAddonSelection* selection : m_addonSelections) selection->Write(file);
        file.WriteTag("/ADDONSELS");
    }
    file.WriteTag("/MISCPART");
}

void CMiscPart::Read(CFileXML& file) {
    // The part fields of older records.
    CString number, description, manufacturer;
    int32_t manufacturerId = 0;
    // Stays 0 when an older record has no PARTFLAGS, and the part then ends up with no flags set.
    int32_t partFlags = 0;
    double price = 0, cost = 0;
    bool legacy = false;
    while (file.NextTag("/MISCPART")) {
        // The ADDONSELS wrapper has no case of its own: it matches nothing here, and the loop goes
        // on to the selections inside it.
        if (file.IsTag("ADDONSELECTION")) {
            auto* selection = new CAddonSelection;
            m_addonSelections.Add(selection);
            selection->Read(file);
        } else if (file.ExchangeString("PARTNUMBER", number) || file.ExchangeString("DESCRIPTION", description) ||
                   file.ExchangeString("MANUFACTURER", manufacturer) ||
                   file.ExchangeInt("MANUFACTURERID", manufacturerId) || file.ExchangeInt("PARTFLAGS", partFlags) ||
                   file.ExchangeDouble("PRICE", price) || file.ExchangeDouble("COST", cost)) {
            legacy = true;
        } else {
            Exchange(file);
        }
    }
    if (!legacy) return;
    // After the whole record, so that it wins over a FLAGS element wherever that stands.
    m_dwFlags = uint32_t(partFlags) & kLegacyPartFlagsKept;
    // A record that names its catalog part keeps that id, and the older part fields are dropped.
    if (m_nPartId != 0) return;
    // Without a project header the part cannot be registered and PARTID stays 0.
    CSystem* system = theApp.m_pDoc ? theApp.m_pDoc->m_pSystem.get() : nullptr;
    if (system) m_nPartId = system->AddCustomPart(number, description, manufacturer, manufacturerId, price, cost, 0, 0);
}

int32_t CMiscPart::GetEffectiveGroupId(const CSiteDesignSet* designSet) const {
    if (!IsBondedToParent() || designSet == nullptr) return m_nDesGrpId;
    const CEquipment* parent = designSet->FindEquipmentById(m_nParentId, false);
    return parent ? parent->GetEffectiveGroupId() : m_nDesGrpId;
}

int32_t NextMiscId(const CTypedPtrArray<CMiscPart>& list) {
    if (list.IsEmpty()) return 1;
    int32_t largest = INT_MIN;  // every id counts, negative ones too
    for (const CMiscPart* part : list) largest = std::max(largest, part->m_nMiscId);
    // INT_MAX + 1 would overflow a signed integer. Otherwise ids 3, 7 and -2 give 8, and a lone -5
    // gives -4.
    return largest == INT_MAX ? INT_MAX : largest + 1;
}

CMiscPart* CreateMiscPart(int32_t partId, double quantity, CTypedPtrArray<CMiscPart>& list, int32_t ruleId) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    const CPart* part = store ? store->GetPart(partId) : nullptr;
    if (part == nullptr) return nullptr;
    auto* misc = new CMiscPart;
    // Taken before the part joins the list, so that its initial id of 0 does not count: a list
    // holding only -5 would otherwise give 1.
    misc->m_nMiscId = NextMiscId(list);
    misc->m_nPartId = partId;
    misc->m_nRuleId = ruleId;
    misc->m_nDesignId = GetCurrentDesignId();
    misc->m_qwLayerCode = GetActiveLayerCode();
    // A measured part is one item of that amount; a counted part is that many items.
    if (part->GetMeasureKind() != 0) {
        // A quantity of 12.5 gives count 1 and amount 12.5. In both branches count times amount
        // equals the quantity asked for.
        misc->m_fMiscPartQty = 1;
        misc->m_fQuantity = quantity;
    } else {
        misc->m_fMiscPartQty = quantity;
        misc->m_fQuantity = 1;
    }
    list.Add(misc);
    return misc;
}
