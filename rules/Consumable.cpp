/*
 * Finds what can feed a consumable pool of an item, which rule applies to a source, and when the
 * pool can be settled. CollectConsumableSources lists the internal pool pairs and the ports, each
 * with a key that is tested against the rules' range lists. IsReadyToSettle walks those sources,
 * recursing into paired pools of the same item and following ports to far items through
 * FindConsumableFarItem. The shared state is each item's m_consumablesProvided, filed by kind and
 * pool id, where ready marks are written and settled marks are only read.
 */
#include "rules/Consumable.h"

#include <algorithm>

#include "catalog/Port.h"
#include "catalog/Product.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "foundation/NumberUtil.h"
#include "foundation/TextUtil.h"
#include "foundation/Tolerance.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/RuleLogic.h"

IMPLEMENT_DYNAMIC(CConsumableRule, CAttributeRule)
IMPLEMENT_DYNAMIC(CConsumable, CObject)

bool CConsumableRule::ReadField(CFileXML& file) {
    return file.ExchangeInt("RULEID", m_nRuleId) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("EFFECT", m_strEffect) ||
           file.ExchangeString("FLOWLOSS", m_strFlowLoss) ||
           file.ExchangeDouble("VALMIN", m_fValMin) ||
           file.ExchangeDouble("VALMAX", m_fValMax) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

bool CConsumable::ReadField(CFileXML& file) {
    return file.ExchangeInt("CONID", m_nConId) ||
           file.ExchangeInt("POOLID", m_nPoolId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeString("CONDITION", m_strCondition) ||
           file.ExchangeString("DESCRIPTION", m_strDescription) ||
           file.ExchangeString("RESOLUTION", m_strResolution) ||
           file.ExchangeString("DOCUMENT", m_strDocument) ||
           file.ExchangeString("UNITS", m_strUnits) ||
           file.ExchangeDouble("INITVAL", m_fInitVal) ||
           file.ExchangeTime("MODDATE", m_tModDate) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CConsumable::Read(CFileXML& file) {
    while (file.NextTag("/CONSUMABLE")) {
        // A pool and its rules share tag names such as CONDITION and FLAGS, so the inner loop has
        // to use up the whole block to its end tag, or a rule's condition would land in the pool.
        if (file.IsTag("RULE")) {
            auto* rule = new CConsumableRule;
            m_rules.Add(rule);
            while (file.NextTag("/RULE")) rule->ReadField(file);
        } else {
            ReadField(file);
        }
    }
}

// --- evaluation helpers ---

namespace {

bool RuleConditionHolds(const CConsumableRule& rule, CEquipment* item) {
    return rule.m_strCondition.IsEmpty() || theApp.m_ruleLogic.EvaluateCondition(rule.m_strCondition, item, rule.m_nRuleId);
}

// Kind 1 counts only ports that take cables or plug-ins or carry a flagged signal.
bool IsPoolPort(int32_t conId, const CPort& port) {
    return conId != CONSUMABLE_KIND_POWER || port.IsConnectable() || port.HasFlaggedCoreSignal(false, false);
}

}  // namespace

std::vector<CConsumableSource> CollectConsumableSources(const CConsumable& pool, CEquipment* item) {
    std::vector<CConsumableSource> sources;
    if (item == nullptr) return sources;
    int count = 0;
    if (item->m_pModel) item->m_pModel->FindConsumableRule(pool.m_nConId, -1, &count);
    // A count of 3 allows 3 * 2 = 6 ordered pairs, while 0 or 1 allows none. The array's size caps
    // this so the index stays inside it, and the 64-bit product cannot overflow.
    const int64_t pairs = std::min<int64_t>(int64_t(count) * (count - 1), item->m_internalPortPairs.GetSize());
    for (int i = 0; i < int(pairs); ++i) {
        CPort* record = item->m_internalPortPairs[i];
        // The high half of a pair's id is this pool, the low half the pool it is paired with. For
        // pool 2, id 0x00020003 fits, and its low half 3 is what IsReadyToSettle later looks up.
        if (int32_t(uint32_t(record->m_nPortId) >> 16) == (pool.m_nPoolId & 0xFFFF))
            sources.push_back({record, true, record->m_nPortId});
    }
    // Ports owned by another item, such as those gathered from plug-ins, are left out. The key is
    // the port number in the low half.
    for (CPort* port : item->m_ports)
        if (port->m_nEquipId == item->m_nEquipmentId && IsPoolPort(pool.m_nConId, *port))
            sources.push_back({port, false, port->m_nPortId & 0xFFFF});
    return sources;
}

CPort* ConsumableChildPort(const CPort& port) {
    // A plug-in's slot-side port records its slot apart from the child port.
    return port.m_pChildPort ? port.m_pChildPort : port.m_pSlotPort;
}

double GetConsumableBalance(const CEquipment* item, int32_t conId, int32_t poolId) {
    const CValuePair* entry = item ? item->m_consumablesProvided.Find(ConsumableKindSlot(conId), poolId) : nullptr;
    return entry ? entry->GetAccumulatedDouble() : 0.0;
}

// Keeps plain pointers and the tree as it was at construction, so it has to be built again after
// equipment is added, removed or renumbered.
CConsumableItemIndex::CConsumableItemIndex(const CSiteDesignSet& set) {
    for (CEquipment* item : set.m_equipment) {
        if (item == nullptr) continue;
        m_items.emplace(item->m_nEquipmentId, item);  // the first one listed wins
        for (CEquipment* plugin : item->m_plugins) AddTree(plugin);
    }
}

void CConsumableItemIndex::AddTree(CEquipment* item) {
    // In the order FindDescendantById searches; id 0 names no plug-in.
    if (item == nullptr) return;
    if (item->m_nEquipmentId != 0) m_items.emplace(item->m_nEquipmentId, item);
    for (CEquipment* plugin : item->m_plugins) AddTree(plugin);
}

CEquipment* CConsumableItemIndex::Find(int32_t id) const {
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

CEquipment* FindConsumableFarItem(CEquipment* item, CPort* port, const CConsumableItemIndex* index) {
    if (item == nullptr || port == nullptr) return nullptr;
    // A cable decides alone: if its far port is missing the result is null, and the plug-in and
    // child port are not tried.
    if (port->m_nConnectId != 0 && port->m_pConnection) {
        CEquipment* farItem = nullptr;
        CPort* farPort = nullptr;
        GetPortFarEnd(item, port, farItem, farPort);
        // The cable may end at a plug-in's port, so the result is the part that owns the port and
        // not its host.
        if (farItem && farPort && farPort->m_nEquipId != farItem->m_nEquipmentId)
            farItem = farItem->FindDescendantById(farPort->m_nEquipId, false, false);
        return farPort ? farItem : nullptr;
    }
    if (port->m_pPlugin) return port->m_pPlugin;
    const CPort* child = ConsumableChildPort(*port);
    if (child == nullptr) return nullptr;
    if (index) return index->Find(child->m_nEquipId);
    return item->m_pDesignSet ? item->m_pDesignSet->FindEquipmentById(child->m_nEquipId, true) : nullptr;
}

bool CConsumable::IsConditionMet(CEquipment* item) const {
    if (m_nConId == CONSUMABLE_KIND_POWER && item && IsUnset(item->m_fNonUtilPer)) return false;  // powered off
    if (m_strCondition.IsEmpty()) return true;
    return theApp.m_ruleLogic.EvaluateCondition(m_strCondition, item, 0);
}

// The first fit in list order wins, so reordering m_rules can change the result.
CConsumableRule* CConsumable::FindApplicableRule(CEquipment* item, int32_t key, bool drawSide) const {
    const int32_t side = drawSide ? CONSUMABLERULE_DRAW : CONSUMABLERULE_SUPPLY;
    for (CConsumableRule* rule : m_rules)
        if ((rule->m_nFlags & side) && IsInRangeList(rule->m_strEffect, key) && RuleConditionHolds(*rule, item))
            return rule;
    return nullptr;
}

// Returns 1 if a rule for the key holds. If rules name the key but all their conditions fail, the
// result is -1 with countMode and 0 without; no rule at all gives 0. As -1 counts as true, compare
// the value.
int32_t CConsumable::FindApplicableRule(CEquipment* item, int32_t key, bool drawSide, bool countMode) const {
    const int32_t side = drawSide ? CONSUMABLERULE_DRAW : CONSUMABLERULE_SUPPLY;
    bool found = false;
    for (CConsumableRule* rule : m_rules) {
        if (!(rule->m_nFlags & side) || !IsInRangeList(rule->m_strEffect, key)) continue;
        found = true;
        if (RuleConditionHolds(*rule, item)) return 1;
    }
    return countMode && found ? -1 : 0;
}

CString CConsumable::FormatRequirement(double amount) const {
    if (!(m_nFlags & CONSUMABLE_SHOW_AMOUNT) || IsZero(amount)) return m_strDescription;
    // A shortfall comes in as a negative amount and is shown as positive, so -5 reads as a
    // requirement of 5.
    const CString number = DoubleToString(-amount);
    if (m_strUnits.IsEmpty()) return FormatString(L"%s  [requires %s]", m_strDescription, number);
    return FormatString(L"%s  [requires %s %s]", m_strDescription, number, m_strUnits);
}

bool CConsumable::IsReadyToSettle(CEquipment* item, const CConsumableItemIndex* index) const {
    std::vector<const CConsumable*> visiting;
    return IsReadyToSettle(item, visiting, index);
}

bool CConsumable::IsReadyToSettle(CEquipment* item, std::vector<const CConsumable*>& visiting,
                                  const CConsumableItemIndex* index) const {
    if (item == nullptr) return false;
    CObject* slot = ConsumableKindSlot(m_nConId);
    // Only a ready answer is kept, and it stands until the mark is cleared. A pool that was not
    // ready is tested afresh on the next call.
    if (item->m_consumablesProvided.TestFlags(slot, m_nPoolId, CONSUMABLE_ENTRY_READY)) return true;
    // Pools whose supply rules name each other would recurse without end: a
    // pool met again within one test is not ready.
    if (std::find(visiting.begin(), visiting.end(), this) != visiting.end()) return false;
    visiting.push_back(this);
    // Takes this pool off the list on every return below, so two rules that lead to the same pool
    // one after the other are not mistaken for a cycle.
    struct Pop {
        std::vector<const CConsumable*>& v;
        ~Pop() { v.pop_back(); }
    } pop{visiting};

    const std::vector<CConsumableSource> sources = CollectConsumableSources(*this, item);
    for (const CConsumableRule* rule : m_rules) {
        if (!(rule->m_nFlags & CONSUMABLERULE_SUPPLY) || !RuleConditionHolds(*rule, item)) continue;
        for (const CConsumableSource& source : sources) {
            if (!IsInRangeList(rule->m_strEffect, source.key)) continue;
            if (source.internal) {
                // An item without a model has no internal sources, so m_pModel is set here. The
                // paired pool belongs to the same item, which is why the visiting list can hold
                // pools without their items.
                const CConsumable* paired = item->m_pModel->FindConsumableRule(m_nConId, source.key & 0xFFFF);
                if (paired && !paired->IsReadyToSettle(item, visiting, index)) return false;
                continue;
            }
            CEquipment* far = FindConsumableFarItem(item, source.port, index);
            // An open port or a far item without a model gives nothing to wait for.
            if (far == nullptr || far->m_pModel == nullptr) continue;
            // One unsettled far pool of this kind holds this one back, whatever its pool id. Pools
            // of other kinds do not count.
            for (const CConsumable* pool : far->m_pModel->m_consumables)
                if (pool->m_nConId == m_nConId &&
                    !far->m_consumablesProvided.TestFlags(slot, pool->m_nPoolId, CONSUMABLE_ENTRY_SETTLED))
                    return false;
        }
    }
    item->m_consumablesProvided.SetFlags(slot, m_nPoolId, CONSUMABLE_ENTRY_READY);
    return true;
}
