// The passes over an item's properties: environment rules, configuration
// trees and inter-property rules with their option domains.

#include <cstdint>
#include <vector>

#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductChild.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Tolerance.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/ConfigurationTree.h"
#include "rules/EnvironmentRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

namespace {

constexpr uint32_t ENVRULE_KIND_MASK = 0xF;
constexpr uint32_t ENVRULE_KIND_ASKED = 2;         // runs only when the caller asks for it
constexpr uint32_t ENVRULE_KIND_NOTIFICATION = 3;  // FLAGS are the notification mask
// Trees with this bit run in pass 1 and all others in any other pass, so a tree never runs in
// both.
constexpr uint32_t CONFIGTREE_PASS_1 = 0x8;
// Without this bit the tree's condition text is not looked at and the tree applies.
constexpr uint32_t CONFIGTREE_CONDITIONAL = 0x4;
constexpr uint32_t INTERPROP_PASS_1_MASK = 0xFF;
constexpr uint32_t INTERPROP_PASS_2 = 0x4000;
// Pass 0 takes only rules with none of these bits. A rule with a low-byte bit and 0x4000 runs in
// passes 1 and 2.
constexpr uint32_t INTERPROP_NOT_PASS_0 = INTERPROP_PASS_1_MASK | INTERPROP_PASS_2;
// In pass 0 such a rule only triggers the domain restriction of its group; its condition and
// effect are not run.
constexpr uint32_t INTERPROP_DOMAIN_MARKER = 0x1000;
constexpr int32_t OPTIONID_DIRECT_CONNECTION = 32768;
constexpr uint64_t kAllDomains = ~uint64_t(0);

const wchar_t kEnvironmentRuleKind[] = L"Environment Rule";
const wchar_t kInterPropertyRuleKind[] = L"InterProperty Rule";
const wchar_t kDirectConnectionLabel[] = L"Direct Connection";
const wchar_t kDirectConnectionCode[] = L"32768";

// The high half of an id, shifted unsigned so that a set top bit does not smear: 0x00050012 gives
// 5, and ids below 65536 give 0.
int32_t GroupOf(int32_t ruleId) { return int32_t(uint32_t(ruleId) >> 16); }

// The target property ids of a notification rule's EFFECT: the number after
// "($PROP" until one is found, then after each "$AND$($PROP". Ids carry the
// rule's sub-item number in their high half.
std::vector<int32_t> CollectTargetIds(const CEnvironmentRule& rule) {
    // The marker is taken out of a copy, since it could stand between the texts searched for
    // below; the rule itself keeps its effect.
    CString effect = rule.m_strEffect;
    effect.Replace(L"$FREEFORM$=", L"");
    const wchar_t* const text = effect.GetString();
    const int length = effect.GetLength();
    const uint32_t subItem = uint32_t(rule.m_nRuleId) & 0xFFFF0000u;
    std::vector<int32_t> ids;
    int from = 0;
    while (from < length) {
        // After the first id only a property that directly follows "$AND$" counts, so one used
        // inside a value is not taken for a target.
        const wchar_t* opening = ids.empty() ? L"($PROP" : L"$AND$($PROP";
        const int at = effect.Find(opening, from);
        if (at < 0) break;
        int pos = at + int(wcslen(opening));
        // The whole number: catalog property ids run past 16 bits (1000003 and up).
        uint64_t number = 0;
        while (pos < length && text[pos] >= L'0' && text[pos] <= L'9') {
            // Growth stops once the number passes 32 bits, so it cannot overflow 64, but the
            // remaining digits are still skipped.
            if (number <= 0xFFFFFFFFu) number = number * 10 + uint32_t(text[pos] - L'0');
            ++pos;
        }
        // Moved on before the check below, so that a rejected number cannot be found again and
        // loop forever.
        from = pos;
        if (number == 0 || number > INT32_MAX) continue;  // too large to name a property
        // Rule 0x00050002 with "($PROP12" gives 0x0005000C, property 12 of sub-item 5.
        ids.push_back(int32_t(subItem | uint32_t(number)));
    }
    return ids;
}

// Whether a FILTERS word touches some domain only through bits that are not enabled.
bool TouchesDisabledDomain(uint64_t filters, const std::vector<uint64_t>& domains, uint64_t enabled) {
    for (uint64_t domain : domains) {
        const uint64_t shared = filters & domain;
        if (shared != 0 && (shared & enabled) == 0) return true;
    }
    return false;
}

// A port-bound list property of a port that takes cables offers "Direct
// Connection", which is the value while the port carries a connection.
void ApplyDirectConnections(CEquipment& item) {
    for (CProperty* property : item.m_properties) {
        if (property == nullptr || !property->IsList() || property->m_nUnits == 0) continue;
        // For these properties m_nUnits holds the id of the port they are bound to, and 0 means
        // none.
        CPort* port = item.FindPort(uint32_t(property->m_nUnits), true);
        if (port == nullptr || !(port->m_dwFlags & PORTFLAG_SLOT_CABLES)) continue;
        CPropertyOption* option = property->FindOption(OPTIONID_DIRECT_CONNECTION);
        // Added once, at the front; later runs find it by its id and only switch its exclusion.
        if (option == nullptr) {
            option = new CPropertyOption();
            option->m_nOptionId = OPTIONID_DIRECT_CONNECTION;
            option->m_strLabel = kDirectConnectionLabel;
            property->m_options.InsertAt(0, option);
        }
        if (port->IsConnectable()) {
            option->m_bExcluded = 1;
            // The read-only mark is lifted only together with this value, so a property made
            // read-only for another reason keeps its mark.
            if (property->m_strCode == kDirectConnectionCode) {
                property->SetValue(property->m_strCodeDef, true, 0, &item);
                property->m_dwPropFlagsCur &= ~PROPFLAG_READONLY;
            }
        } else {
            option->m_bExcluded = 0;
            property->SetValue(kDirectConnectionCode, true, 0, &item);
            property->m_dwPropFlagsCur |= PROPFLAG_READONLY;
        }
    }
}

}  // namespace

// Works in two modes. Normally it applies the ordinary rules that hold and only gathers the flags
// of notification rules. When collecting it runs the notification rules alone, applies their
// effects and records their target properties. The result then means that a target's text really
// changed, whereas in normal mode one applied rule is enough.
bool CSiteDesignSet::ApplyEnvironmentRules(CEquipment* item, bool withKind2, bool collecting) {
    if (item == nullptr) return false;
    m_ruleLogic.m_strRuleKind = kEnvironmentRuleKind;
    if (collecting) item->m_environmentTargets.clear();
    bool result = false;
    bool hasNotificationRule = false;
    uint32_t mask = 0;
    if (CProduct* model = item->m_pModel) {
        for (const CEnvironmentRule* rule : model->m_environmentRules) {
            if (rule == nullptr) continue;
            const uint32_t kind = uint32_t(rule->m_nFlags) & ENVRULE_KIND_MASK;
            if (kind == ENVRULE_KIND_NOTIFICATION) hasNotificationRule = true;
            if (kind == ENVRULE_KIND_ASKED && !withKind2) continue;
            if (collecting && kind != ENVRULE_KIND_NOTIFICATION) continue;
            if (!m_ruleLogic.EvaluateCondition(rule->m_strCondition, item, rule->m_nRuleId)) continue;
            if (!collecting) {
                if (kind == ENVRULE_KIND_NOTIFICATION) {
                    mask |= uint32_t(rule->m_nFlags);
                } else {
                    m_ruleLogic.ApplyEffects(rule->m_strEffect, item, rule->m_nRuleId, RULE_MODE_APPLY);
                    result = true;
                }
                continue;
            }
            const std::vector<int32_t> ids = CollectTargetIds(*rule);
            std::vector<CString> before;
            for (int32_t id : ids) {
                // One text is stored per id, even if the item lacks the property, so before stays
                // in step with ids. The target list takes only properties that were found, and may
                // hold one twice.
                before.push_back(item->GetPropertyText(id, false));
                if (CProperty* target = item->FindProperty(id)) item->m_environmentTargets.push_back(target);
            }
            m_ruleLogic.ApplyEffects(rule->m_strEffect, item, rule->m_nRuleId, RULE_MODE_APPLY);
            for (size_t i = 0; i < ids.size() && !result; ++i)
                if (item->GetPropertyText(ids[i], false) != before[i]) result = true;
        }
    }
    // Called even if no notification condition held, with mask 0, so the document hears of that
    // too. Models without notification rules do not call it.
    if (!collecting && hasNotificationRule && theApp.m_pDoc) theApp.m_pDoc->SetNotification(m_pOwnerSite, item, mask);
    // Stands outside the model test, so it also applies to user-defined items that have no model.
    if (withKind2 && (item->m_nProductId == PRODUCTID_USER_ITEM || item->m_nProductId == PRODUCTID_USER_ENCLOSURE) &&
        item->GetPropertyText(PROPERTYID_UNITS, true) == L"2")
        ConvertItemUnits(item);
    return result;
}

int CSiteDesignSet::ApplyConfigurationTrees(CEquipment* item, int pass) {
    if (item == nullptr || item->m_pModel == nullptr) return RULE_RESULT_UNCHANGED;
    int result = RULE_RESULT_UNCHANGED;
    for (CConfigurationTree* tree : item->m_pModel->m_configTrees) {
        if (tree == nullptr) continue;
        if (((tree->m_dwFlags & CONFIGTREE_PASS_1) != 0) != (pass == 1)) continue;
        if ((tree->m_dwFlags & CONFIGTREE_CONDITIONAL) &&
            !m_ruleLogic.EvaluateCondition(tree->m_strCondition, item, tree->m_nTreeId))
            continue;
        // The tree clears some lost choices itself; a choice held before and
        // gone after counts as lost as much as one the re-check clears.
        std::vector<CString> before;
        // Node 0 is left out here and below, so the code of node i sits at before[i - 1]. A
        // missing property stores an empty text to keep that offset.
        for (size_t i = 1; i < tree->m_nodes.size(); ++i) {
            const CProperty* property = item->FindProperty(tree->m_nodes[i]);
            before.push_back(property ? property->m_strCode : CString());
        }
        tree->ApplyToItem(item);
        for (size_t i = 1; i < tree->m_nodes.size(); ++i) {
            CProperty* property = item->FindProperty(tree->m_nodes[i]);
            if (property == nullptr) continue;
            // Asked before the code is read, because the check may itself clear a choice that is
            // no longer allowed. A code "A" that is empty afterwards counts as changed; one that
            // was empty before and is still valid does not.
            const bool valid = property->IsCurrentOptionValid();
            if (!valid || (!before[i - 1].IsEmpty() && property->m_strCode.IsEmpty())) result = RULE_RESULT_CHANGED;
        }
    }
    return result;
}

// Runs the rules of one pass. Pass 0 also handles direct connections first, restricts option
// domains between rule groups, and finally checks the property limits; passes 1 and 2 return right
// after their rules.
int CSiteDesignSet::ApplyInterPropertyRules(CEquipment* item, int pass, uint32_t flags) {
    if (item == nullptr || item->m_pModel == nullptr) return RULE_RESULT_UNCHANGED;
    CProduct* model = item->m_pModel;
    if (pass == 0 && (model->m_dwModFlag & MODFLAG_DIRECT_CONNECTIONS)) ApplyDirectConnections(*item);
    m_ruleLogic.m_strRuleKind = kInterPropertyRuleKind;

    int result = RULE_RESULT_UNCHANGED;
    int32_t group = 0;
    for (const CInterPropertyRule* rule : model->m_interPropertyRules) {
        if (rule == nullptr) continue;
        const uint32_t ruleFlags = uint32_t(rule->m_nFlags);
        if (pass == 1 && !(ruleFlags & INTERPROP_PASS_1_MASK)) continue;
        if (pass == 2 && !(ruleFlags & INTERPROP_PASS_2)) continue;
        if (pass == 0) {
            if (ruleFlags & INTERPROP_NOT_PASS_0) continue;
            const int32_t ruleGroup = GroupOf(rule->m_nRuleId);
            if (ruleGroup != group) {
                // A group is restricted when the first rule of the next one appears, so its rules
                // must be stored together. With groups 0, 5, 7 the restriction runs for 5 before
                // the rules of 7, then for 7 and lastly 0 after the loop.
                if (group != 0) ApplyDomainRestriction(item, group);
                group = ruleGroup;
            }
            if (ruleFlags & INTERPROP_DOMAIN_MARKER) {
                ApplyDomainRestriction(item, ruleGroup);
                continue;
            }
        }
        // Later rule kinds read the last inter-property rule's word.
        m_ruleLogic.m_dwIterationControl = ruleFlags;
        if (m_ruleLogic.RunRule(rule->m_strCondition, rule->m_strEffect, item, rule->m_nRuleId))
            result = RULE_RESULT_CHANGED;
    }
    if (pass != 0) return result;

    if (group != 0) ApplyDomainRestriction(item, group);
    ApplyDomainRestriction(item, 0);
    if (model->m_dwModFlag & MODFLAG_PART_BY_PROPERTIES) result = RULE_RESULT_CHANGED;
    if (result == RULE_RESULT_CHANGED) {
        const bool withinLimits = item->CheckPropertyLimits((flags & VALIDATE_QUIET_LIMITS) != 0);
        // Returns before the special properties are applied; without the stop flag a broken limit
        // does not hold them back.
        if (!withinLimits && (flags & VALIDATE_STOP_ON_FAILURE)) return RULE_RESULT_FAILED;
        item->ApplySpecialProperties();
    }
    return result;
}

// Takes away the choices that the group's enabled mask no longer allows. It needs a state record
// for the key, and does nothing without one.
void CSiteDesignSet::ApplyDomainRestriction(CEquipment* item, int32_t key) {
    if (item == nullptr || item->m_pModel == nullptr || !(item->m_pModel->m_dwModFlag & MODFLAG_OPTION_DOMAINS))
        return;
    CProduct* model = item->m_pModel;
    CRuleGroupState* record = nullptr;
    for (CRuleGroupState* g : item->m_ruleGroups)
        if (g && g->m_nKey == key) {
            record = g;
            break;
        }
    if (record == nullptr) return;

    // Read from the text only while the list is empty; later calls reuse the stored domains.
    if (record->m_values.empty()) {
        // The domains come from the FILTERS text of the group's product: the
        // model for group 0, else the sub-item's product.
        const CProduct* source = nullptr;
        if (key == 0) {
            source = model;
        } else if (CProductSpecSet* store = theApp.m_pProductSpecSet) {
            for (const CProductChild* child : model->m_children)
                if (child && child->m_nChildProdId == key) {
                    source = store->GetProduct(child->m_nChildProdId, child->m_nChildModVer);
                    break;
                }
        }
        if (source) {
            const CString& filters = source->m_strFilters;
            int start = 0;
            while (start <= filters.GetLength()) {
                int end = filters.Find(L'|', start);
                if (end < 0) end = filters.GetLength();
                const CString token = filters.Mid(start, end - start);
                const int colon = token.Find(L':');
                const CString label = colon >= 0 ? token.Mid(colon + 1) : token;
                // Only entries whose label contains "$DOM$" are domains: "3:$DOM$A|4:B" stores 3
                // and skips 4.
                if (label.Find(L"$DOM$") >= 0) record->m_values.push_back(rules_detail::ReadUInt64(token.GetString()));
                start = end + 1;
            }
        }
        // Without marked entries all 64 bits form one domain, so any single enabled bit keeps a
        // choice. It also keeps the list from being empty, so the text is not read again.
        if (record->m_values.empty()) record->m_values.push_back(kAllDomains);
    }

    const uint64_t enabled = record->m_qwEnabledMask;
    const CProperty* maskSource = nullptr;
    for (CProperty* property : item->m_properties) {
        if (property == nullptr || (property->m_dwPropFlagsCur & PROPFLAG_HIDDEN)) continue;
        if (GroupOf(property->m_nPropertyId) != key) continue;
        // A mask source holds its target's property id in m_fValueMin. The target is recognised
        // only after its source in the list, and this test comes first so that it is left alone.
        if (maskSource && IsEqual(double(property->m_nPropertyId), maskSource->m_fValueMin)) {
            // The mask source's target keeps what its mask gave it.
            maskSource = nullptr;
            continue;
        }
        if (property->m_dwPropFlagsDef & PROPFLAGDEF_MASK_SOURCE) {
            maskSource = property;
            continue;
        }
        // A property that is itself ruled out goes back to its default value, and its options are
        // not looked at.
        if (property->m_qwFilters != 0 && TouchesDisabledDomain(property->m_qwFilters, record->m_values, enabled)) {
            property->SetValue(property->m_strValueDef, false, 0, item);
            continue;
        }
        bool excluded = false;
        for (CPropertyOption* option : property->m_options) {
            // Exclusions are only added here; an option without filters is never restricted.
            if (option == nullptr || option->m_bExcluded || option->m_qwFilters == 0) continue;
            if (!TouchesDisabledDomain(option->m_qwFilters, record->m_values, enabled)) continue;
            option->m_bExcluded = 1;
            excluded = true;
        }
        // Called for its effect on the current choice, which may just have been excluded; the
        // result is not needed.
        if (excluded) property->IsCurrentOptionValid();
    }
}
