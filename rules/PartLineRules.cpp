// The rules that complete an item after its properties are settled: the
// to/from-object rules (step 13), the sub-part rules that rebuild its part
// lines (step 20) and the part-number rules the line-item builder asks for.

#include <cmath>
#include <cstdint>
#include <limits>

#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductStore.h"
#include "catalog/ProductSubPart.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/SiteDesignSet.h"
#include "rules/ForwardReverseRule.h"
#include "rules/PartNumberRule.h"
#include "rules/PipelineFlags.h"
#include "rules/ProductSubPartRule.h"
#include "rules/RuleLogic.h"

namespace {

// Each pass stores its kind in the shared m_ruleLogic before it evaluates anything. Without that
// step its rules would run under the kind the previous pass left there.
const wchar_t kToFromObjectRuleKind[] = L"Property To/From Object Rule";
const wchar_t kSubPartRuleKind[] = L"SubPart Rule";
const wchar_t kPartNumberRuleKind[] = L"Part Number Rule";

// Sub-part FLAGS.
constexpr uint32_t SUBPART_FLAG_INCLUDED = 0x1;
// Moves the sub-part's default quantity, and the amounts its rules add, from the ordered quantity
// to the hidden one.
constexpr uint32_t SUBPART_FLAG_HIDDEN = 0x80;
// Sub-part rule FLAGS.
constexpr int32_t SUBRULE_INCLUDED = 0x1;
constexpr int32_t SUBRULE_LINE_40 = 0x4;  // the line gains EQPARTFLAG_40
// Like the 0x4 bit this only marks the line: the flag is OR-ed in, so a later rule cannot take it
// off again.
constexpr int32_t SUBRULE_REUSABLE = 0x8;
constexpr int32_t SUBRULE_HIDDEN = 0x10;
constexpr int32_t SUBRULE_SUBTRACT = 0x20;
constexpr int32_t SUBRULE_HIDDEN_DESIGN = 0x40;
// Feeds a count of its own, which does not help a line past the empty-line test.
constexpr int32_t SUBRULE_REDUNDANT = 0x80;
// Part-number rule FLAGS.
constexpr int32_t PARTNUM_PN_EXPRESSION = 0x1;
// Without this bit the description fragment is used as written; with it the fragment is evaluated
// for the item first.
constexpr int32_t PARTNUM_DESC_EXPRESSION = 0x2;

// SOURCE of a part line.
constexpr int32_t PARTLINE_OWN_PART = 1;
constexpr int32_t PARTLINE_SUBPART = 3;
constexpr int32_t PARTLINE_ACCESSORY = 6;

constexpr int32_t kFirstPartId = 0x200000;
constexpr uint32_t ACCESSORY_FLAG_MULTIPLIED = 0x10;
constexpr int32_t STATUS_NOT_QUOTED = 5;

// Catalog numbers may lie far outside 32 bits: rounded, added and kept at the limits.
int32_t SaturatingRound(double value) {
    // Tested first because NaN compares false with both limits and would otherwise reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // Limits are checked before the cast, since converting a double outside the int32_t range is
    // undefined. 3e9 gives 2147483647, while 2.5 gives 3 because std::round takes halves away from
    // zero.
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(rounded);
}
int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Summed in 64 bits, where two 32-bit values cannot overflow: 2147483647 plus 10 is seen to be
    // too large and stays 2147483647.
    const int64_t sum = int64_t(a) + int64_t(b);
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(sum);
}

double EvaluateNumber(CRuleLogic& logic, const CString& text, CEquipment* item, int32_t ruleId) {
    return ReadDecimal(logic.EvaluateToText(text, item, ruleId, false, false));
}

// The part id after the item's "old,new|" substitutions, in one forward scan:
// a later pair may take up what an earlier one made, so replacements chain.
int32_t SubstitutePart(const CString& pairs, int32_t partId) {
    // With "100,200|200,300|" part 100 becomes 200 and then 300. With the pairs the other way
    // round it ends as 200, because the scan never goes back.
    const int length = pairs.GetLength();
    int from = 0;
    while (from < length) {
        int bar = pairs.Find(L'|', from);
        // The last pair may lack its closing bar; it then runs to the end of the text.
        if (bar < 0) bar = length;
        const CString pair = pairs.Mid(from, bar - from);
        const int comma = pair.Find(L',');
        // A pair without a comma, or with nothing before it, is passed over and leaves the id
        // alone.
        if (comma > 0 && ReadDecimalInt(pair.Left(comma)) == partId) partId = ReadDecimalInt(pair.Mid(comma + 1));
        from = bar + 1;
    }
    return partId;
}

}  // namespace

// Runs each rule of the model in the given direction. A rule restricted to the other direction is
// skipped, as is one whose fixed condition is present and fails. The result is "changed" as soon
// as one rule's effects were applied, even if they set the values already there.
int CSiteDesignSet::ApplyPropertyToFromObjectRules(CEquipment* item, int direction) {
    if (item == nullptr || item->m_pModel == nullptr) return RULE_RESULT_UNCHANGED;
    m_ruleLogic.m_strRuleKind = kToFromObjectRuleKind;
    int result = RULE_RESULT_UNCHANGED;
    for (const CForwardReverseRule* rule : item->m_pModel->m_forwardReverseRules) {
        if (rule == nullptr) continue;
        if (rule->m_nRestrict != FORREV_BOTH && rule->m_nRestrict != direction) continue;
        if (!rule->m_strFixCondition.IsEmpty() &&
            !m_ruleLogic.EvaluateCondition(rule->m_strFixCondition, item, rule->m_nRuleId))
            continue;
        const bool forward = direction == FORREV_FORWARD_ONLY;
        // Both directions share one pair of texts: going forward the first is the condition and
        // the second the effect, otherwise the two swap roles.
        const CString& condition = forward ? rule->m_strDynCondition : rule->m_strDynEffect;
        const CString& effects = forward ? rule->m_strDynEffect : rule->m_strDynCondition;
        if (!m_ruleLogic.EvaluateCondition(condition, item, rule->m_nRuleId)) continue;
        m_ruleLogic.ApplyEffects(effects, item, rule->m_nRuleId, RULE_MODE_APPLY);
        result = RULE_RESULT_CHANGED;
    }
    return result;
}

// Writes one line of the list. An index equal to the size appends a copy, a smaller one overwrites
// the existing object in place, and one past the size is ignored, so the list never gets gaps.
void CSiteDesignSet::SetPartLine(CEquipment* item, int index, const CEquipmentPart& line) {
    if (item == nullptr || index < 0 || index > item->m_partLines.GetSize()) return;
    if (index == item->m_partLines.GetSize())
        item->m_partLines.Add(new CEquipmentPart(line));
    else
        *item->m_partLines[index] = line;
}

// Rebuilds the part lines from the front, in a fixed order: own part, sub-parts, part-valued
// properties, accessories. Lines of an earlier run are overwritten as the count in next grows, and
// what is left over is cut at the end. Every kind of line must therefore go through SetPartLine
// with next++, or the final cut would remove it.
void CSiteDesignSet::ApplySubPartRules(CEquipment* item) {
    if (item == nullptr) return;
    CProduct* model = item->m_pModel;
    // Taken once and given to the own, sub-part and property lines as well as the quote line;
    // accessories ask for their own status.
    const int32_t status = item->GetEffectiveStatus();
    int next = 0;
    CEquipmentPart line;
    line.m_nStatus = status;

    // 1. The own part; an item without a part orders none.
    if (!(item->m_dwEquipFlags & EQUIPFLAG_PART_DEFAULTED) && item->m_nPartId != 0) {
        CEquipmentPart own = line;
        own.m_nPartId = item->m_nPartId;
        own.m_fQuantity = 1;
        own.m_nSource = PARTLINE_OWN_PART;
        SetPartLine(item, next++, own);
    }

    // 2. The sub-parts and their rules.
    m_ruleLogic.m_strRuleKind = kSubPartRuleKind;
    if (model) {
        for (const CProductSubPart* subPart : model->m_subParts) {
            if (subPart == nullptr) continue;
            const uint32_t flags = subPart->m_dwFlags;
            const bool hidden = (flags & SUBPART_FLAG_HIDDEN) != 0;
            // The same line object serves every sub-part, so the fields the rules add to must be
            // reset here, or amounts would carry over from the sub-part before.
            line.m_nPartId = subPart->m_nPartId;
            line.m_dwFlags = flags;
            line.m_nHiddenDesign = line.m_nRedundant = 0;
            line.m_fUomQuantity = 0;
            line.m_fQuantity = hidden ? 0 : subPart->m_fQtyDef;
            line.m_fHiddenBom = hidden ? subPart->m_fQtyDef : 0;
            line.m_fIncluded = (flags & SUBPART_FLAG_INCLUDED) ? subPart->m_fQtyDef : 0;
            for (const CProductSubPartRule* rule : subPart->m_rules) {
                // The high half of the rule id must name the sub-part's sub-model: rule 0x00030005
                // counts only where m_nSubModelId is 3.
                if (rule == nullptr || (uint32_t(rule->m_nRuleId) >> 16) != uint32_t(subPart->m_nSubModelId)) continue;
                if (!m_ruleLogic.EvaluateCondition(rule->m_strCondition, item, rule->m_nRuleId)) continue;
                const int32_t ruleFlags = rule->m_nFlags;
                // An effect may hold two expressions split by '@', the quantity before it and the
                // unit-of-measure quantity after it. If they evaluate to 2 and 0.5, the line gains
                // 2 and 0.5; without '@' the second amount is untouched.
                const int at = rule->m_strEffect.Find(L'@');
                double v;
                if (at >= 0) {
                    v = EvaluateNumber(m_ruleLogic, rule->m_strEffect.Left(at), item, rule->m_nRuleId);
                    line.m_fUomQuantity +=
                        EvaluateNumber(m_ruleLogic, rule->m_strEffect.Mid(at + 1), item, rule->m_nRuleId);
                } else {
                    v = EvaluateNumber(m_ruleLogic, rule->m_strEffect, item, rule->m_nRuleId);
                }
                if (hidden || (ruleFlags & SUBRULE_HIDDEN)) {
                    // A hiding rule that also subtracts moves pieces rather than adding them: from
                    // a default of 5, an amount of 2 leaves 3 ordered and 2 hidden.
                    line.m_fHiddenBom += v;
                    if (ruleFlags & SUBRULE_SUBTRACT) line.m_fQuantity -= v;
                } else if (!(ruleFlags & SUBRULE_SUBTRACT)) {
                    line.m_fQuantity += v;
                }
                if (ruleFlags & SUBRULE_HIDDEN_DESIGN)
                    line.m_nHiddenDesign = SaturatingAdd(line.m_nHiddenDesign, SaturatingRound(v));
                if (ruleFlags & SUBRULE_REDUNDANT) line.m_nRedundant = SaturatingAdd(line.m_nRedundant, SaturatingRound(v));
                if ((flags & SUBPART_FLAG_INCLUDED) || (ruleFlags & SUBRULE_INCLUDED)) line.m_fIncluded += v;
                if (ruleFlags & SUBRULE_REUSABLE) line.m_dwFlags |= EQPARTFLAG_REUSABLE;
                if (ruleFlags & SUBRULE_LINE_40) line.m_dwFlags |= EQPARTFLAG_40;
            }
            // A line is written only if ordered, hidden and hidden-design amounts together reach
            // the tolerance. A default of 0 with no rule that holds therefore gives no line, and
            // next stays where it is.
            if (line.m_fQuantity + line.m_fHiddenBom + double(line.m_nHiddenDesign) >= kTolerance) {
                // Substitution happens here, after the rules, and only for sub-part lines; the
                // other kinds keep their ids.
                line.m_nPartId = SubstitutePart(item->m_strPartSubstitution, line.m_nPartId);
                line.m_nSource = PARTLINE_SUBPART;
                SetPartLine(item, next++, line);
            }
        }
    }

    // 3. Part-valued properties.
    if (model && (model->m_dwModFlag & MODFLAG_PART_PROPERTIES)) {
        // Here the property's code is itself the part id. Codes below kFirstPartId are not taken
        // as parts, and a fresh line is used so that no flags of the last sub-part leak in.
        for (const CProperty* property : item->m_properties) {
            if (property == nullptr || !(property->m_dwPropFlagsDef & PROPFLAGDEF_PART_VALUED)) continue;
            const int32_t partId = ReadDecimalInt(property->m_strCode);
            if (partId < kFirstPartId) continue;
            CEquipmentPart valued;
            valued.m_nPartId = partId;
            valued.m_fQuantity = 1;
            valued.m_nSource = PARTLINE_SUBPART;
            valued.m_nStatus = status;
            SetPartLine(item, next++, valued);
        }
    }

    // 4. Accessories: a line for each definition of the entry's group that allows it.
    const double multiplier = item->GetPropertyNumber(SYSPROP_QUANTITY_MULTIPLIER);
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // Walked as a copy, so changes to the item's own list during the condition checks do not
    // disturb the loop.
    const std::vector<CProductAddon*> accessories = item->m_accessories.Items();
    for (const CProductAddon* entry : accessories) {
        if (entry == nullptr) continue;
        CProduct* product = entry->m_nProductId == item->m_nProductId ? model
                            : store ? store->GetProduct(entry->m_nProductId, entry->m_nModelVer)
                                    : nullptr;
        if (product == nullptr) continue;
        // An entry yields as many lines as there are matching definitions, each with the entry's
        // full quantity: two allowed definitions in its group give two lines.
        for (const CProductAddon* definition : product->m_accessories) {
            if (definition == nullptr || definition->m_nGroupId != entry->m_nGroupId) continue;
            if (!definition->m_strCondition.IsEmpty() && !item->AllowsAccessory(*definition)) continue;
            CEquipmentPart accessory;
            accessory.m_nPartId = entry->m_nPartId;
            accessory.m_fQuantity = double(entry->m_nQuantity);
            // An entry of 3 with a multiplier of 4 becomes 12; without the flag it stays 3.
            if (entry->m_dwFlags & ACCESSORY_FLAG_MULTIPLIED) accessory.m_fQuantity *= multiplier;
            accessory.m_nSource = PARTLINE_ACCESSORY;
            accessory.m_nStatus = entry->GetDefaultStatus(item);
            SetPartLine(item, next++, accessory);
        }
    }

    // 5. The item's own quote line, built alone; its kind 11 and 12 sub-lines
    // become part lines once quote lines carry kinds.
    item->m_pPartLineItem = nullptr;
    const bool bonded = item->m_nParent != 0 && (item->m_nBondType & BONDTYPE_BONDED);
    if (status != STATUS_NOT_QUOTED && !bonded) {
        CTypedPtrArray<CLineItem> lines;
        const int32_t savedStatus = item->m_nEquipStatus;
        // The builder sees the effective status and the evaluation mark only during this call;
        // both are put back directly after it, so new code must not return in between.
        item->m_nEquipStatus = status;
        m_bSubPartEvaluation = 1;
        AddEquipmentLineItems(item, nullptr, lines, false, true);
        m_bSubPartEvaluation = 0;
        item->m_nEquipStatus = savedStatus;
        if (!lines.IsEmpty()) item->m_pPartLineItem = lines.Detach(0);
    }

    // 6. Lines of an earlier run beyond this one's.
    if (next < item->m_partLines.GetSize()) item->m_partLines.RemoveAt(next, item->m_partLines.GetSize() - next);
}

// Joins the fragments of the rules that hold into part number and description, one pair of
// fragments per position. Rules must be stored grouped by position, since a change of position is
// what closes the one before.
bool CSiteDesignSet::BuildPartNumber(CEquipment* item) {
    CProduct* model = item ? item->m_pModel : nullptr;
    if (model == nullptr || !(model->m_dwProdFlag & PRODFLAG_PART_TEXT_FROM_CATALOG)) return false;
    m_ruleLogic.m_strRuleKind = kPartNumberRuleKind;
    // A model without such rules keeps the texts the item already has.
    if (!model->m_partNumberRules.IsEmpty()) {
        item->m_strPartNumber.Empty();
        item->m_strDescription.Empty();
    }
    CString number, description;
    bool held = false;
    int32_t position = 0;
    // Appends the pair held for the finished position. If no rule held there, nothing is added,
    // though number and description may still contain older text.
    auto flush = [&] {
        if (!held) return;
        item->m_strPartNumber += number;
        item->m_strDescription += description;
        held = false;
    };
    for (const CPartNumberRule* rule : model->m_partNumberRules) {
        if (rule == nullptr) continue;
        if (rule->m_nPosition != position) {
            flush();
            position = rule->m_nPosition;
        }
        if (!m_ruleLogic.EvaluateCondition(rule->m_strCondition, item, 0)) continue;
        number = (rule->m_nFlags & PARTNUM_PN_EXPRESSION)
                     ? m_ruleLogic.EvaluateToText(rule->m_strPnFrag, item, 0, false, false)
                     : rule->m_strPnFrag;
        description = (rule->m_nFlags & PARTNUM_DESC_EXPRESSION)
                          ? m_ruleLogic.EvaluateToText(rule->m_strDescFrag, item, 0, false, false)
                          : rule->m_strDescFrag;
        // A later rule at the same position replaces the held pair: "A" and "B" at position 1 and
        // "-X" at 2 give "B-X" if all hold.
        held = true;
    }
    // The last position has no successor to close it, so its fragments would be lost without this
    // call.
    flush();
    if (model->m_dwProdFlag & PRODFLAG_RELOAD_PART) {
        CProductSpecSet* store = theApp.m_pProductSpecSet;
        const int32_t partId =
            store ? store->FindPartByNumber(item->m_strPartNumber, int32_t(uint32_t(item->m_nProductId) >> 21), false,
                                            false)
                  : 0;
        // A number the index does not know leaves the part as it is.
        if (partId != 0) item->SetPart(partId, false);
    }
    return false;
}
