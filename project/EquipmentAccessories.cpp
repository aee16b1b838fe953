// Equipment instances: accessories and spares, part-line sums and the
// counting of consumable parts over the ports.

#include <algorithm>

#include "catalog/CoreSignals.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/LookUp.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/Consumable.h"
#include "rules/RuleLogic.h"

namespace {

// Keeps an item's accessory and spare lists in step with its model, sums its part lines, and
// spreads consumable parts over the ports that take them. Conditions are evaluated by the rule
// logic RuleLogicOf picks, and the yes/no queries descend into plug-ins until one says yes.
// CountConsumables rests on CountPartLineQuantity: it gives the ports a part, counts units and
// ports per part, then derives each port's share and the supply totals. Its loops read what
// earlier loops stored on the ports, so their order matters. BuildInternalPortPairs sets up the
// port-pair records and resets the port counters.
constexpr int32_t PARTMEMBER_REUSABLE = 0x8;

// An item outside a design set falls back to the application-wide rule logic.
CRuleLogic& RuleLogicOf(const CEquipment& item) {
    return item.m_pDesignSet ? item.m_pDesignSet->m_ruleLogic : theApp.m_ruleLogic;
}

// An empty condition counts as met without asking the rule logic.
bool ConditionHolds(CEquipment& item, const CProductAddon& entry) {
    return entry.m_strCondition.IsEmpty() ||
           RuleLogicOf(item).EvaluateCondition(entry.m_strCondition, &item, entry.m_nGroupId);
}

// Any kind other than ADDON_TYPE_SPARE yields the accessories. The result is null for an item
// without a model, so callers test it.
const CTypedPtrArray<CProductAddon>* ModelList(const CEquipment& item, int32_t kind) {
    if (item.m_pModel == nullptr) return nullptr;
    return kind == ADDON_TYPE_SPARE ? &item.m_pModel->m_spares : &item.m_pModel->m_accessories;
}

// A model entry flagged to follow its part with that PARTID whose condition
// holds, in the item's model or, below, a plug-in's.
const CProductAddon* FindPartFollower(CEquipment& item, int32_t kind, int32_t partId) {
    // The item's own list comes first and the first match wins. The recursion passes the plug-in
    // itself, so a plug-in's entry has its condition evaluated against that plug-in, not the
    // parent.
    if (const CTypedPtrArray<CProductAddon>* list = ModelList(item, kind)) {
        for (const CProductAddon* candidate : *list)
            if ((candidate->m_dwFlags & ADDON_FLAG_OWN_LABEL) && candidate->m_nPartId == partId &&
                ConditionHolds(item, *candidate))
                return candidate;
    }
    for (CEquipment* plugin : item.m_plugins)
        if (const CProductAddon* found = FindPartFollower(*plugin, kind, partId)) return found;
    return nullptr;
}

// Gives null without a store or for id 0, so callers test the result before reading flags.
CPart* CatalogPart(int32_t partId) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    return store && partId != 0 ? store->GetPart(partId) : nullptr;
}

bool IsReusableBundle(int32_t partId) {
    const CPart* part = CatalogPart(partId);
    // Members are looked at only on parts flagged as bundles. One reusable member is enough, and
    // null members are passed over.
    if (part == nullptr || !(part->m_dwPartFlags & PARTFLAG_BUNDLE)) return false;
    return std::any_of(part->m_members.begin(), part->m_members.end(),
                       [](const CPartMember* member) { return member && (member->m_nFlags & PARTMEMBER_REUSABLE); });
}

// A top item's m_ports can also hold ports gathered from its plug-ins. Comparing the equipment id
// keeps those out of this item's own counts.
bool IsOwnPort(const CEquipment& item, const CPort* port) { return port && port->m_nEquipId == item.m_nEquipmentId; }

}  // namespace

// --- accessories and spares ---

void CEquipment::CopyAddons(int32_t kind, const CTypedPtrArray<CProductAddon>& source, bool clearStatus) {
    // Copies are appended to whatever the list already holds. Each one is a new object, so
    // clearing the two proposal flags leaves the source entry unchanged.
    CTypedPtrArray<CProductAddon>& list = GetAddonList(kind);
    for (const CProductAddon* entry : source) {
        auto* copy = new CProductAddon(*entry);
        if (clearStatus) copy->m_dwFlags &= ~(ADDON_FLAG_NEW_PROPOSED | ADDON_FLAG_NEW_OPTIONAL);
        list.Add(copy);
    }
}

// The entry must name this item's product and have its condition hold here; failing that, a
// plug-in at any depth may accept it on the same terms.
bool CEquipment::AllowsAccessory(const CProductAddon& entry) {
    if (entry.m_nProductId == m_nProductId && ConditionHolds(*this, entry)) return true;
    for (CEquipment* plugin : m_plugins)
        if (plugin->AllowsAccessory(entry)) return true;
    return false;
}

// An entry that is no longer allowed is first re-pointed at a valid model entry and removed only
// if there is none. Entries without the own-label flag keep their group and change part; entries
// with it keep their part and change product and group.
void CEquipment::RemoveInvalidAccessories(int32_t kind) {
    // Normalised first, so that GetAddonList is asked for the same kind that ModelList falls back
    // to.
    if (kind != ADDON_TYPE_SPARE) kind = ADDON_TYPE_ACCESSORY;
    CTypedPtrArray<CProductAddon>& list = GetAddonList(kind);
    const CTypedPtrArray<CProductAddon>* modelList = ModelList(*this, kind);
    // Runs backwards so that RemoveAt does not shift entries still to be visited.
    for (int i = list.GetSize() - 1; i >= 0; --i) {
        CProductAddon& entry = *list[i];
        if (AllowsAccessory(entry)) continue;
        if (!(entry.m_dwFlags & ADDON_FLAG_OWN_LABEL)) {
            // Another part of the same group whose condition holds takes its place.
            const CProductAddon* sibling = nullptr;
            if (modelList) {
                for (const CProductAddon* candidate : *modelList) {
                    if (candidate->m_nProductId == entry.m_nProductId && candidate->m_nModelVer == entry.m_nModelVer &&
                        candidate->m_nGroupId == entry.m_nGroupId && candidate->m_nPartId != entry.m_nPartId &&
                        ConditionHolds(*this, *candidate)) {
                        sibling = candidate;
                        break;
                    }
                }
            }
            if (sibling) {
                // Quantity and flags stay with the entry. The condition moves along with the part,
                // so the next check tests the new part's condition rather than the one that
                // failed.
                entry.m_nPartId = sibling->m_nPartId;
                entry.m_strCondition = sibling->m_strCondition;
                continue;
            }
        } else if (const CProductAddon* follower = FindPartFollower(*this, kind, entry.m_nPartId)) {
            // The follower may come from a plug-in's model. Taking its product id lets
            // AllowsAccessory match the entry to that plug-in next time.
            entry.m_nProductId = follower->m_nProductId;
            entry.m_nModelVer = follower->m_nModelVer;
            entry.m_nGroupId = follower->m_nGroupId;
            entry.m_strCondition = follower->m_strCondition;
            continue;
        }
        list.RemoveAt(i);
    }
}

void CEquipment::SetAccessoryQuantity(const CProductAddon& definition, int32_t kind, int32_t quantity) {
    CTypedPtrArray<CProductAddon>& list = GetAddonList(kind);
    for (int i = 0; i < list.GetSize(); ++i) {
        CProductAddon& entry = *list[i];
        // The part id is not compared: an entry of the same group counts as the match even with
        // another part, and it keeps that part when its quantity changes.
        if (entry.m_nProductId != definition.m_nProductId || entry.m_nModelVer != definition.m_nModelVer ||
            entry.m_nGroupId != definition.m_nGroupId)
            continue;
        if (entry.m_nQuantity == quantity) return;
        if (quantity < 1)
            list.RemoveAt(i);
        else
            entry.m_nQuantity = quantity;
        return;
    }
    // Nothing matched and nothing is wanted, so no entry with a zero quantity is created.
    if (quantity < 1) return;
    auto* copy = new CProductAddon(definition);
    copy->m_nQuantity = quantity;
    list.Add(copy);
}

bool CEquipment::HasApplicableAddon(int32_t ignored, const CTypedPtrArray<CProductAddon>* chosen) {
    // Without the model flag the item's own accessories are not tried, but its plug-ins still are.
    if (m_pModel && (m_pModel->m_dwModFlag & MODFLAG_HAS_ACCESSORIES)) {
        for (CProductAddon* definition : m_pModel->m_accessories)
            if (definition->IsApplicable(RuleLogicOf(*this), this, chosen)) return true;
    }
    for (CEquipment* plugin : m_plugins)
        if (plugin->HasApplicableAddon(ignored, chosen)) return true;
    return false;
}

// --- part lines ---

int32_t CEquipment::CountPartLineQuantity(int32_t partId) const {
    if (partId == 0) return 0;
    int64_t sum = 0;
    for (const CEquipmentPart* line : m_partLines) {
        if (line->m_nPartId != partId || line->m_nSource > EQPART_LAST_COUNTED_SOURCE) continue;
        // Each line is rounded before the whole-number deductions: 2.5 with 1 hidden and 1
        // redundant gives 3 - 1 - 1 = 1. Clamping comes before the cast because converting an
        // out-of-range double to an integer is undefined.
        const double rounded = RoundHalfAway(line->m_fQuantity + line->m_fHiddenBom);
        const double clamped = std::clamp(rounded, -2147483648.0, 2147483647.0);
        sum += int64_t(clamped) - line->m_nHiddenDesign - line->m_nRedundant;
    }
    // The 64-bit sum may leave the int range or fall below 0; only the range is limited here, so
    // callers must expect negative results.
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

bool CEquipment::HasFlaggedPartLines() const {
    for (const CEquipmentPart* line : m_partLines)
        if ((line->m_dwFlags & EQPARTFLAG_REUSABLE) && !IsZero(line->m_fQuantity)) return true;
    // Bundles are looked up in the catalog only for models with this flag. The second part id and
    // the lines are tested by part alone, whatever the line quantity.
    if (m_pModel && (m_pModel->m_dwModFlag & MODFLAG_REUSABLE_BUNDLES)) {
        if (IsReusableBundle(m_nSecondPartId)) return true;
        for (const CEquipmentPart* line : m_partLines)
            if (IsReusableBundle(line->m_nPartId)) return true;
    }
    for (const CEquipment* plugin : m_plugins)
        if (plugin->HasFlaggedPartLines()) return true;
    return false;
}

// --- consumables ---

void CEquipment::CountConsumables() {
    m_dwSignalSelection &= ~0x3u;
    // The supply figures are built with += below, so without this reset a second run would add to
    // the first.
    m_fSupplyTotal = m_fSupplyNotCovered = m_fPowerTotal = m_fExtraLoad = m_fRuntimeTotal = 0;
    m_bConsumable = 0;

    // With this flag the ports keep the part they already have. Otherwise the first line with a
    // positive net quantity and a consumable part sets it for every accepting port, and 0 clears
    // it when no line qualifies.
    if (!(m_pModel && (m_pModel->m_dwModFlag & MODFLAG_NO_CONSUMABLE_PART))) {
        int32_t consumablePart = 0;
        for (const CEquipmentPart* line : m_partLines) {
            if (line->m_nSource > EQPART_LAST_COUNTED_SOURCE) continue;
            const double net = line->m_fQuantity + line->m_fHiddenBom - line->m_nHiddenDesign - line->m_nRedundant;
            if (!(net > kTolerance) || uint32_t(line->m_nPartId) < kFirstCatalogPartId) continue;
            const CPart* part = CatalogPart(line->m_nPartId);
            if (part && (part->m_dwPartFlags & PARTFLAG_CONSUMABLE_MASK)) {
                consumablePart = line->m_nPartId;
                break;
            }
        }
        for (CPort* port : m_ports)
            if (IsOwnPort(*this, port) && port->AcceptsConsumable()) port->m_nConsumablePartId = consumablePart;
    }

    // Per part: units << 16 | ports, both 16 bits.
    CLookUp counts;
    std::vector<CPort*> accepting;
    for (CPort* port : m_ports)
        if (IsOwnPort(*this, port) && port->AcceptsConsumable()) accepting.push_back(port);
    for (CPort* port : accepting) {
        const int32_t part = port->m_nConsumablePartId;
        if (part == 0) continue;
        const uintptr_t key = uintptr_t(uint32_t(part));
        bool known = false;
        // Tells a part met for the first time from one already stored, so its units are counted
        // once while its ports go up with each port.
        for (const auto& pair : counts.m_pairs) known = known || pair.first == key;
        uint32_t value = uint32_t(counts.GetValue(key));
        if (!known) {
            // Hidden and redundant units can take the count below 0.
            const int32_t units = std::clamp(CountPartLineQuantity(part), 0, 0xFFFF);
            value = uint32_t(units) << 16;
        }
        // Three units on two ports go from 0x00030000 to 0x00030001 and then 0x00030002. The cap
        // stops the port count from carrying into the units.
        const uint32_t ports = std::min<uint32_t>((value & 0xFFFFu) + 1, 0xFFFFu);
        counts.SetValue(key, int32_t((value & 0xFFFF0000u) | ports));
    }
    int64_t totalUnits = 0;
    for (const auto& pair : counts.m_pairs) totalUnits += uint32_t(pair.second) >> 16;
    for (CPort* port : accepting) {
        if (port->m_nConsumablePartId == 0) continue;
        const uint32_t value = uint32_t(counts.GetValue(uintptr_t(uint32_t(port->m_nConsumablePartId))));
        // Five ports on two units give 5 / 2 = 2 ports per unit. Zero units give 1, which keeps
        // the value usable as a divisor below.
        const uint32_t units = value >> 16;
        const uint32_t ports = value & 0xFFFFu;
        // More units than ports still gives each port a whole unit.
        port->m_nPortsPerUnit = units == 0 ? 1 : int32_t(std::max<uint32_t>(ports / units, 1));
    }

    int32_t lowest = 0;
    int32_t highest = 0;
    for (CPort* port : accepting) {
        // Must run before the port's active id is read on the next line.
        if (port->m_nConnectId == 0) port->SelectTrafficForCoreSignals(this);
        const int32_t core =
            port->m_bConnected && port->m_pConnection ? port->m_pConnection->GetTrafficId() : port->m_nActiveId;
        const int32_t rank = GetCoreSignalRank(core);
        if (rank != 0) {
            // Here 0 means no rank seen yet. Ports without a consumable part still widen the
            // range, since they are skipped only afterwards.
            if (lowest == 0 || rank < lowest) lowest = rank;
            if (rank > highest) highest = rank;
        }
        if (port->m_nConsumablePartId == 0) continue;
        if (rank == 0) {
            port->m_nPortsPerUnit = 0;
            continue;
        }
        const CPart* part = CatalogPart(port->m_nConsumablePartId);
        port->m_fConsumableShare =
            part ? InterpolateCurveValue(part->m_strRating, int32_t(totalUnits), true, double(rank)) : 0.0;
        // A share of 60 with 2 ports per unit adds 30. The divisor is at least 1, as the loop
        // above set it for every port that has a part.
        const double amount = port->m_fConsumableShare / port->m_nPortsPerUnit;
        m_fSupplyTotal += amount;
        if (m_pModel == nullptr) continue;
        for (const CConsumable* pool : m_pModel->m_consumables) {
            if (pool->m_nConId != CONSUMABLE_KIND_POWER || !pool->IsConditionMet(this)) continue;
            if (pool->FindApplicableRule(this, port->m_nPortId, true, true) == -1) m_fSupplyNotCovered += amount;
        }
    }
    // Highest rank in the upper 16 bits, lowest in the lower: ranks 2 and 5 give 0x00050002. It
    // stays 0 if no port has a rank.
    m_dwSignalRange = (uint32_t(highest) & 0xFFFFu) << 16 | (uint32_t(lowest) & 0xFFFFu);
}

void CEquipment::BuildInternalPortPairs(int32_t ruleId, bool resetOption) {
    int count = 0;
    if (m_pModel) m_pModel->FindConsumableRule(ruleId, -1, &count);
    // The count is capped at the pool list's size because it is used as an index limit below.
    const int entries = m_pModel ? std::min(count, m_pModel->m_consumables.GetSize()) : 0;
    // Every ordered pair of different pools gets a record, so 3 pools need 6.
    const int needed = entries * (entries - 1);
    // The list only grows; records from earlier calls are reused and renumbered.
    while (m_internalPortPairs.GetSize() < needed) {
        auto* record = new CPort;
        record->m_nEquipId = m_nEquipmentId;
        m_internalPortPairs.Add(record);
    }
    int next = 0;
    for (int i = 0; i < entries; ++i) {
        for (int j = 0; j < entries; ++j) {
            if (i == j) continue;
            // Source pool in the upper half, target in the lower, so 1 to 2 is 0x00010002 and 2 to
            // 1 is 0x00020001.
            const uint32_t from = uint32_t(m_pModel->m_consumables[i]->m_nPoolId) & 0xFFFFu;
            const uint32_t to = uint32_t(m_pModel->m_consumables[j]->m_nPoolId) & 0xFFFFu;
            m_internalPortPairs[next++]->m_nPortId = int32_t(from << 16 | to);
        }
    }
    auto reset = [&](CPort* port) {
        // The first counter is cleared on each call, the second on request, and the third only for
        // rule 1, so other rules leave its value standing.
        port->m_fConsumableCounters[0] = 0;
        if (resetOption) port->m_fConsumableCounters[1] = 0;
        if (ruleId == 1) port->m_fConsumableCounters[2] = 0;
    };
    for (CPort* port : m_ports)
        if (IsOwnPort(*this, port)) reset(port);
    for (CPort* record : m_internalPortPairs) reset(record);
    for (CEquipment* plugin : m_plugins) plugin->BuildInternalPortPairs(ruleId, resetOption);
}
