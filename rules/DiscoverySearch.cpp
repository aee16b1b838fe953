// The configuration search of the parts-list build: which properties can make
// a row's part, presets read off directly, a bounded depth-first trial of the
// rest, and the scoring of each configuration against the list.

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <utility>
#include <cmath>
#include <map>
// GCC 12 warns of uninitialised members inside <regex>'s own compiler (a
// false positive of its optimiser); the warning stays off for this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <unordered_map>

#include "catalog/Addon.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductStore.h"
#include "catalog/ProductSubPart.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/Support.h"
#include "foundation/Tolerance.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/DiscoverySupport.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/ProductSubPartRule.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

namespace {

constexpr uint32_t kApplyOptions = 0x210000;
constexpr uint32_t kRevalidateOptions = 0x10000;
constexpr uint32_t kLineOptions = LINEITEMS_COPIES | LINEITEMS_INVALIDATE;  // 0x102

// FLAGS2 bits the search reads.
constexpr uint32_t kSkipUnavailable = 0x10;
constexpr uint32_t kNotSearched = 0x200;
constexpr uint32_t kGroupBySelf = 0x1000;
constexpr uint32_t kRaiseToMin = 0x40000;
constexpr uint32_t kLowerToMax = 0x80000;
// When a work item has properties with this bit and with kKeepsCode, Search makes the code the
// keeper holds after the trial its target, provided it has none. Later trials then leave that code
// in place.
constexpr uint32_t kCodeKeeper = 0x200000;
constexpr uint32_t kKeepsCode = 0x400000;
constexpr uint32_t kOptionNotOffered = 0x2;
constexpr uint32_t kForwardBasePart = 0x2000;
constexpr uint32_t kAddonNotOffered = 0x8;
constexpr uint32_t kAccessoryPerSystem = 0x10;

// Quantities are computed in floating point, so a rest smaller than the tolerance counts as
// nothing. AboutEqual uses the same tolerance, so a difference of exactly that size is not equal.
bool Above(double v) { return v >= kToleranceF; }
bool AboutEqual(double a, double b) { return std::fabs(a - b) < kToleranceF; }

int32_t ClampToInt32(double v) {
    if (!(v > double(INT32_MIN))) return v > 0 ? INT32_MAX : INT32_MIN;  // NaN as the low end
    // Converting a double outside the range of int32_t is undefined in C++, so large values and
    // infinity are caught before the cast. The cast drops any fraction, so callers that want
    // rounding do it first.
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(v);
}

CString DecimalText(int64_t v) {
    CString text;
    text.Format(L"%lld", static_cast<long long>(v));
    return text;
}

// Whether the product defines the property so that the search leaves it alone.
bool IsSearchable(const CProperty& property) {
    const int32_t type = property.m_nDataType;
    if (type == 2 || type == 6 || type == 7 || type == 8 || type == 10) return false;
    // Being hidden is not enough to leave a property out; it must also carry the skip bit. A
    // hidden property without it is still searched.
    if ((property.m_dwPropFlagsDef & PROPFLAG_HIDDEN) && (property.m_dwFlags2 & kSkipUnavailable)) return false;
    return (property.m_dwFlags2 & kNotSearched) == 0;
}

const CPropertyOption* OptionOfPart(const CProperty& property, int32_t partId) {
    for (const CPropertyOption* option : property.m_options)
        if (option && !(option->m_dwFlags & kOptionNotOffered) && option->m_nPartId == partId) return option;
    return nullptr;
}

// Only a property with the skip bit can be skipped. Without the bit even a read-only or
// unavailable property stays in the trial, and availability is not evaluated at all.
bool IsSkipped(CProperty& property, CEquipment* item) {
    return (property.m_dwFlags2 & kSkipUnavailable) &&
           ((property.m_dwPropFlagsCur & PROPFLAG_READONLY) || !property.IsAvailable(item, false));
}

// Visits a row before the rows under it, at every depth. The visitor must not add or remove rows,
// since the lists are being walked.
void ForEachItem(CTypedPtrArray<CDiscoveryItem>& items, const std::function<void(CDiscoveryItem&)>& visit) {
    for (CDiscoveryItem* item : items) {
        visit(*item);
        ForEachItem(item->m_children, visit);
    }
}

bool HasPart(const CTypedPtrArray<CDiscoveryItem>& items, int32_t partId) {
    for (const CDiscoveryItem* item : items)
        if (item->m_nPartId == partId || HasPart(item->m_children, partId)) return true;
    return false;
}

}  // namespace

// ---- rule references ----

bool ClauseReferences(const CString& text, const CString& reference) {
    // An empty reference would match any text. The function looks only where a clause begins: at
    // the start, after one leading character, or after a joining )$AND$(. So ($PROP12$=3) refers
    // to $PROP12$, but a mention on the right side of a comparison does not count.
    if (reference.IsEmpty()) return false;
    const std::wstring& s = text.str();
    const std::wstring& r = reference.str();
    if (s.compare(0, r.size(), r) == 0) return true;
    if (s.size() > 1 && s.compare(1, r.size(), r) == 0) return true;
    return s.find(L")$AND$(" + r) != std::wstring::npos;
}

bool FilterMatches(const CString& text, uint64_t mask) {
    if (mask == 0) return false;
    for (const wchar_t* key : {L"$FILTER$=", L"$FILTHIDE$="}) {
        const int at = text.Find(key);
        if (at < 0) continue;
        // The number after the key is a bit mask, and one shared bit is enough: 6 matches a mask
        // of 4 but not a mask of 1. Only the first occurrence of each key is read.
        if (rules_detail::ReadUInt64(text.GetString() + at + int(wcslen(key))) & mask) return true;
    }
    return false;
}

bool CDiscoverySupport::AddPropertyReferences(const CString& text, int32_t ruleId, std::set<int32_t>& ids) {
    // Compiled once: every rule text of every work item passes through here.
    static const std::wregex kReference(L"(?:\\$PROP?)(\\d+)(?:\\$)", std::regex::ECMAScript);
    if (m_pCurrent == nullptr) return false;
    CString plain = text;
    // Both spellings name the same property, so the code form is rewritten first and a single
    // pattern finds them all.
    plain.Replace(L"$PROPC", L"$PROP");
    bool added = false;
    const std::wstring& s = plain.str();
    for (auto it = std::wsregex_iterator(s.begin(), s.end(), kReference); it != std::wsregex_iterator(); ++it) {
        // More than ten digits cannot fit in 32 bits, and dropping them here keeps std::stoull
        // from throwing on a very long number. Ten digits may still be too many, which the next
        // comparison catches.
        const std::wstring digits = (*it)[1].str();
        // A number past 32 bits names no property.
        if (digits.size() > 10) continue;
        const uint64_t number = std::stoull(digits);
        if (number > UINT32_MAX) continue;
        // A rule id of 0x10000 or more belongs to a sub-model, and its texts give only the low
        // half of a property id. Rule 0x00030007 naming property 12 means 0x0003000C.
        const uint32_t id = uint32_t(ruleId) >= 0x10000 ? (uint32_t(ruleId) & 0xFFFF0000u) | (uint32_t(number) & 0xFFFFu)
                                                        : uint32_t(number);
        CProperty* property = m_pCurrent->FindProperty(int32_t(id));
        if (property == nullptr || !(property->IsList() || property->IsBoolean())) continue;
        // The result is true only when an id is new to the set. The closure in
        // CollectRelevantProperties relies on this: reporting known ids as well would keep it
        // restarting for ever.
        added |= ids.insert(int32_t(id)).second;
    }
    return added;
}

// Collects the properties whose values can influence whether the part appears: those that carry
// it, those named by rules that select it, then those steering the ones already found. The result
// is what TryProperties walks, one property per depth.
void CDiscoverySupport::CollectRelevantProperties(CDiscoveryItem& workItem) {
    CEquipment* item = m_pCurrent;
    workItem.m_relevantProperties.clear();
    if (item == nullptr) return;
    CProduct* model = item->m_pModel;
    const int32_t partId = workItem.m_nPartId;
    std::set<int32_t> ids;
    for (CProperty* property : item->m_properties) {
        // The product's definition decides whether a property is searched, since flags on the
        // instance may differ from it. A property the product does not define is judged by its own
        // fields.
        const CProperty* definition = model ? model->FindProperty(property->m_nPropertyId) : nullptr;
        const CProperty& checked = definition ? *definition : *property;
        if (!IsSearchable(checked)) continue;
        if ((partId != 0 && checked.m_nPartId == partId) || (checked.IsList() && partId != 0 && OptionOfPart(checked, partId)))
            ids.insert(property->m_nPropertyId);
    }
    if (model && partId != 0) {
        const std::wstring partKey = L".PARTID$=" + std::to_wstring(partId);
        for (const CInterPropertyRule* rule : model->m_interPropertyRules) {
            const std::wstring& effect = rule->m_strEffect.str();
            bool selects = false;
            // A digit after the id names another part.
            for (size_t at = effect.find(partKey); at != std::wstring::npos && !selects; at = effect.find(partKey, at + 1)) {
                const size_t after = at + partKey.size();
                // With part 12, the text .PARTID$=123 is found too and must not count. The search
                // goes on behind such a hit, since a later one in the same effect may be the right
                // part.
                selects = after >= effect.size() || !iswdigit(effect[after]);
            }
            if (!selects) continue;
            const size_t prop = effect.find(L"$PROP");
            if (prop != std::wstring::npos) {
                // Skips the five characters of $PROP and the C of the code form to reach the id.
                // This property goes in whatever its type, whereas ids taken from conditions pass
                // only for lists and booleans.
                size_t digits = prop + 5;
                if (digits < effect.size() && effect[digits] == L'C') ++digits;
                const int32_t id = rules_detail::ReadInt32(effect.c_str() + digits);
                if (id != 0) ids.insert(id);
            }
            AddPropertyReferences(rule->m_strCondition, rule->m_nRuleId, ids);
        }
        for (const CProductSubPart* subPart : model->m_subParts) {
            if (subPart->m_nPartId != partId) continue;
            // Condition and effect are joined so that one scan finds the references of both. For a
            // sub-part either text may depend on a property.
            for (const CProductSubPartRule* rule : subPart->m_rules)
                AddPropertyReferences(rule->m_strCondition + rule->m_strEffect, rule->m_nRuleId, ids);
        }
        for (const CForwardOnlyRule* rule : model->m_forwardRules)
            if ((rule->m_dwBitField & kForwardBasePart) && rule->m_nBasePart == partId)
                AddPropertyReferences(rule->m_strCondition, rule->m_nRuleId, ids);
    }
    // The closure: the rules that steer a collected property bring in theirs.
    bool restart = model != nullptr;
    // Each new id may be steered by further rules, so the sweep starts again from the first id
    // after a growth. It ends because an id is added only once and must exist on the item; the
    // last sweep adds nothing.
    while (restart) {
        restart = false;
        for (auto it = ids.begin(); it != ids.end() && !restart; ++it) {
            CProperty* property = item->FindProperty(*it);
            if (property == nullptr) continue;
            // Filter bits of the property count together with those of the options that carry the
            // part, because a rule that filters such an option also decides whether the part can
            // be chosen.
            uint64_t mask = property->m_qwFilters;
            if (property->IsList())
                for (const CPropertyOption* option : std::as_const(property->m_options))
                    if (option && option->m_nPartId == partId) mask |= option->m_qwFilters;
            const uint32_t key = uint32_t(property->m_nPropertyId);
            const uint32_t groupKey =
                (property->m_dwFlags2 & kGroupBySelf) ? key : uint32_t(property->m_nMasterId);
            for (const CInterPropertyRule* rule : model->m_interPropertyRules) {
                // The upper half of the rule id names its sub-model. Rule 0x00020001 can steer
                // only properties 0x0002xxxx and writes them by their low half, so property
                // 0x0002000C is looked for as $PROP12$. A rule with 0 there uses full ids.
                const uint32_t subModel = uint32_t(rule->m_nRuleId) >> 16;
                if (subModel != 0 && subModel != (key >> 16)) continue;
                const uint32_t n = subModel ? key & 0xFFFF : key;
                const uint32_t m = subModel ? groupKey & 0xFFFF : groupKey;
                CString prop, propC, group;
                prop.Format(L"$PROP%u$", n);
                propC.Format(L"$PROPC%u$", n);
                group.Format(L"$SG-PROP%u$", m);
                const CString& effect = rule->m_strEffect;
                if (ClauseReferences(effect, prop) || ClauseReferences(effect, propC) ||
                    ClauseReferences(effect, group) || FilterMatches(effect, mask))
                    restart |= AddPropertyReferences(rule->m_strCondition, rule->m_nRuleId, ids);
            }
        }
    }
    // The set is sorted by id, but the trial needs the order of the instance. Search also depends
    // on it when it sorts work items by their last property.
    for (CProperty* property : item->m_properties)
        if (ids.count(property->m_nPropertyId)) workItem.m_relevantProperties.push_back(property->m_nPropertyId);
}

// ---- scoring ----

void CDiscoverySupport::Evaluate(CTypedPtrArray<CDiscoveryItem>& items, const CDiscoveryItem* excluded,
                                 bool baseline) {
    // Scores the present configuration and refreshes m_fRemaining of each row, which TryProperties
    // reads to see whether its part is covered. The baseline run is bookkeeping, so it uses up
    // none of the trial budget.
    if (!baseline) {
        ++m_nEvaluations;
        OnEvaluate();
    }
    std::vector<CLineItem*> flat;
    if (CTypedPtrArray<CLineItem>* lines = m_pDesignSet ? m_pDesignSet->GetLineItems(kLineOptions) : nullptr)
        for (CLineItem* line : *lines) CSupport::CollectTree(line, flat);
    std::unordered_map<const CLineItem*, double> available;
    // Holds what is left of each line while rows take from it. Without this, two rows of the same
    // part would both be covered by one line.
    for (CLineItem* line : flat) available[line] = line->m_fQuantity;

    ForEachItem(items, [](CDiscoveryItem& item) { item.m_fRemaining = item.m_fQuantity; });
    std::function<void(CDiscoveryItem&)> take = [&](CDiscoveryItem& item) {
        for (CLineItem* line : flat) {
            if (line->m_nPartId != item.m_nPartId || item.m_nPartId == 0) continue;
            double& left = available[line];
            // Rows take in list order, a parent before its children. A row of 5 facing lines of 3
            // and 4 takes 3 and then 2, leaving 2 on the second line and nothing open on the row.
            const double taken = std::max(0.0, std::min(item.m_fRemaining, left));
            item.m_fRemaining -= taken;
            left -= taken;
        }
        for (CDiscoveryItem* child : item.m_children) take(*child);
    };
    for (CDiscoveryItem* item : items) take(*item);

    double requested = 0, matched = 0;
    ForEachItem(items, [&](CDiscoveryItem& item) {
        requested += item.m_fQuantity;
        matched += item.m_fQuantity - std::max(item.m_fRemaining, 0.0);
    });
    bool valid = true;
    // One uncovered product row spoils the whole configuration, however many other parts match.
    // Only the rows at the top of the list are tested for this.
    for (const CDiscoveryItem* item : items)
        if (item->m_bProductRow && Above(item->m_fRemaining)) valid = false;

    double surplus = 0;
    const int32_t excludedPart = excluded ? excluded->m_nPartId : 0;
    for (CLineItem* line : flat) {
        if ((excluded && line->m_nPartId == excludedPart) || !Above(available[line])) continue;
        // Excess quantity of a listed part is no surplus; only parts absent from the list count.
        // The excluded row's part is passed over in the same way, as a plug-in is not surplus to
        // its own search.
        if (HasPart(items, line->m_nPartId)) continue;
        surplus += available[line];
        if (baseline)
            AddDiscoveryItem(items, line->m_nPartId, line->m_strPartNumber, DISCOVERY_SURPLUS, true, false,
                             available[line]);
    }
    // A list of nothing (zeros only) covers nothing and adds nothing.
    if (requested < kToleranceF) {
        m_fCoverage = m_fSurplus = 0;
    } else {
        // With 10 requested, 8 matched and 2 units of unlisted parts, coverage is 0.8 and surplus
        // 0.2. An invalid configuration gets coverage 0 and the requested quantity as surplus, so
        // it ranks behind one that covers something.
        m_fCoverage = valid ? matched / requested : 0;
        m_fSurplus = valid ? surplus / requested : requested;
    }
    if (baseline) {
        m_fBestCoverage = m_fCoverage;
        m_fBestSurplus = m_fSurplus;
        return;
    }
    // Coverage decides first and a smaller surplus breaks a tie: 0.8 with 0.1 beats 0.8 with 0.2.
    // Differences within the tolerance count as equal, so rounding noise causes no needless copy.
    const bool better = (m_fCoverage > m_fBestCoverage && !AboutEqual(m_fCoverage, m_fBestCoverage)) ||
                        (AboutEqual(m_fCoverage, m_fBestCoverage) && m_fSurplus < m_fBestSurplus &&
                         !AboutEqual(m_fSurplus, m_fBestSurplus));
    if (!better) return;
    // The copy is of the top item even when a plug-in is being searched, since a change inside may
    // alter the rest of the system. It is made only on an improvement, because cloning is far
    // dearer than comparing.
    if (m_pTop) m_pBestCopy = CEquipment::Clone(m_pDesignSet, *m_pTop);
    m_fBestCoverage = m_fCoverage;
    m_fBestSurplus = m_fSurplus;
}

// ---- the trial ----

void CDiscoverySupport::TryProperties(CDiscoveryItem& workItem, int index) {
    // Tries the values of one property and, for each, calls itself for the next one. At the end of
    // the list the configuration is evaluated. A covered part ends the trial with its values left
    // in place; otherwise each level puts its property back before returning.
    auto covered = [&] { return !Above(workItem.m_fRemaining); };
    // The budget belongs to one work item: evaluations are counted from where its trial began.
    // Refused values are added, or a property that refuses everything could go on without limit.
    auto spent = [&] { return (m_nEvaluations - m_nItemStartEvaluations) + m_nRefusedTries > kDiscoveryBudget; };
    if (covered() || spent()) return;
    // All properties have a value now. The evaluation updates the remaining quantity of this work
    // item too, as it is one of m_workItems, and the levels above read it right after.
    if (size_t(index) >= workItem.m_relevantProperties.size()) {
        Evaluate(m_workItems, nullptr, false);
        return;
    }
    CEquipment* item = m_pCurrent;
    CProperty* property = item ? item->FindProperty(workItem.m_relevantProperties[size_t(index)]) : nullptr;
    if (property == nullptr || IsSkipped(*property, item)) {
        TryProperties(workItem, index + 1);
        return;
    }
    // Taken before the first value is set. Lists are put back by code and other types by value, so
    // both are kept.
    const CString saved = property->m_strValue;
    const CString savedCode = property->m_strCode;
    // A target set by Search narrows the trial to one value for lists and booleans, and is the
    // starting point for counts.
    const int32_t target = property->m_nUseBitField;
    bool tried = false;
    bool coveredNow = false;
    // One value; true when the trial of this value list is over: w is covered
    // (kept as found) or the budget is spent (later values would only be set
    // and applied, never evaluated).
    auto tryValue = [&](const CString& text, bool byCode, bool unchanged) {
        tried = true;
        // A value that is already set need not be applied again, but the properties behind it are
        // still tried. The current configuration is thus part of the search.
        if (!unchanged) {
            property->SetValue(text, byCode, 0, item);
            if (m_pDesignSet->ApplyPropertyChange(item, property, nullptr, kApplyOptions) < 0) {
                // A refused value costs the budget as an evaluation would.
                ++m_nRefusedTries;
                return spent();
            }
        }
        TryProperties(workItem, index + 1);
        coveredNow = covered();
        return coveredNow || spent();
    };
    if (property->IsList()) {
        // The codes are copied before any is tried. Applying a value runs rules that may enable or
        // exclude options, and the loop must not depend on the list while that happens.
        std::vector<int32_t> codes;
        for (const CPropertyOption* option : std::as_const(property->m_options))
            if (option && option->m_bEnabled && !option->m_bExcluded && !(option->m_dwFlags & kOptionNotOffered))
                codes.push_back(option->m_nOptionId);
        for (int32_t code : codes) {
            const int32_t tryCode = target != 0 ? target : code;
            const CString text = DecimalText(tryCode);
            if (tryValue(text, true, property->m_strCode == text)) break;
            // A target replaces the first code, so going on would only try the same value again.
            // Without any offered option the target is not tried either.
            if (target != 0) break;
        }
    } else if (property->IsBoolean()) {
        for (const wchar_t* text : {L"FALSE", L"TRUE"}) {
            if (target != 0 && wcscmp(text, L"TRUE") != 0) continue;
            if (tryValue(CString(text), false, property->m_strValue == text)) break;
        }
    } else if (property->m_nDataType == 3 || property->m_nDataType == 4 || property->m_nDataType == 5) {
        // Counts are tried from the largest useful number downwards, as that is most likely to
        // cover the part. The limit of 9.2e18 keeps the conversion within 64 bits.
        int64_t from = target != 0 ? target : int64_t(std::min(RoundHalfAway(workItem.m_fRemaining), 9.2e18));
        // A count never goes past its maximum, however many the list asks for.
        if (property->m_fValueMax > property->m_fValueMin && double(from) > property->m_fValueMax)
            from = int64_t(std::floor(property->m_fValueMax));
        const int64_t current = rules_detail::ReadInt32(property->GetDisplayValue(false).GetString());
        // Stops above the present value: from 5 with 2 set, the values 5, 4 and 3 are tried. When
        // the start is not above it, nothing is tried and the search moves on to the next
        // property.
        for (int64_t v = from; v > current; --v)
            if (tryValue(DecimalText(v), false, false)) break;
    } else {
        TryProperties(workItem, index + 1);
        return;
    }
    // The values that covered the part are the result and must stay, so the restoring below is
    // passed over on each level on the way up.
    if (coveredNow) return;
    if (!tried) {
        TryProperties(workItem, index + 1);
        return;
    }
    // Nothing covered the part, so the old value returns and is applied again for the rules that
    // depend on it. Without this, the last value tried would remain and distort the trials of the
    // levels above.
    if (property->IsList())
        property->SetValue(savedCode, true, 0, item);
    else
        property->SetValue(saved, false, 0, item);
    m_pDesignSet->ApplyPropertyChange(item, property, nullptr, kApplyOptions);
}

// ---- add-ons ----

double SelectAddonPartByQuantity(double quantity, CEquipment* item, int32_t partId) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (store == nullptr || item == nullptr) return 0;
    const double units = RoundHalfAway(quantity);
    // The first offered add-on that takes any of the part decides, in the store's order. The
    // result is the quantity it took, and 0 means that none took the part.
    for (const CAddon* addon : store->m_addons) {
        if (addon == nullptr || (addon->m_dwFlags & kAddonNotOffered)) continue;
        if (const int32_t taken = addon->SelectPartByQuantity(*item, partId, units)) return taken;
    }
    return 0;
}

// ---- one level ----

bool CDiscoverySupport::Search(CEquipment* item, CDiscoveryItem* parentRow, CTypedPtrArray<CDiscoveryItem>& rows,
                               int32_t manufacturer, double divisor) {
    // Handles one item: builds work items from the rows, sets targets, tries properties, and
    // writes the outcome back. What stays open goes to add-ons and then accessories, and rows with
    // children continue in the plug-ins. That recursion comes last because it reuses m_workItems,
    // the scores and m_pCurrent.
    if (item == nullptr) return true;
    // Stays the outermost item during the searches of its plug-ins, so best copies and their
    // restoring concern the whole system.
    if (parentRow == nullptr) m_pTop = item;
    m_workItems.RemoveAll();
    // Rows of the same part merge into one work item. In a plug-in the quantities are shared out
    // by the divisor: 12 pieces listed under 3 cards make 4 for each card.
    for (CDiscoveryItem* row : rows)
        AddDiscoveryItem(m_workItems, row->m_nPartId, row->m_strPartNumber, DISCOVERY_OPEN, true, row->m_bProductRow,
                         row->m_fQuantity / divisor);
    m_nEvaluations = 0;
    m_fCoverage = m_fSurplus = m_fBestCoverage = m_fBestSurplus = 0;
    m_pCurrent = item;
    // Must come before the collection, which sees only properties present on the instance.
    item->ExpandGeneratedProperties();
    for (CDiscoveryItem* workItem : m_workItems) CollectRelevantProperties(*workItem);
    // Added after the properties were collected, so a parent row with a work item of its own has
    // none to try. It still counts in the scores.
    if (parentRow)
        AddDiscoveryItem(m_workItems, parentRow->m_nPartId, parentRow->m_strPartNumber, DISCOVERY_OPEN, true, false,
                         parentRow->m_fQuantity / divisor);

    // Items whose last property comes first on the instance are tried first.
    {
        // The work items are taken out and put back in a new order. Each property picks at most
        // one item, so of two that end in the same property the second joins those without a match
        // at the end. None is dropped.
        std::vector<CDiscoveryItem*> pending = m_workItems.DetachAll(), ordered;
        for (CProperty* property : item->m_properties)
            for (CDiscoveryItem*& workItem : pending)
                if (workItem && !workItem->m_relevantProperties.empty() &&
                    workItem->m_relevantProperties.back() == property->m_nPropertyId) {
                    ordered.push_back(workItem);
                    workItem = nullptr;
                    break;
                }
        for (CDiscoveryItem* workItem : pending)
            if (workItem) ordered.push_back(workItem);
        for (CDiscoveryItem* workItem : ordered) m_workItems.Add(workItem);
    }
    // Scores the configuration as it stands. It fills the remaining quantities that the trials
    // test at once, and it sets the mark that later configurations must beat.
    Evaluate(m_workItems, nullptr, false);

    for (CDiscoveryItem* workItem : m_workItems) {
        if (workItem->m_relevantProperties.empty()) continue;
        // Counts down the quantity that the targets set below are expected to make, so that no
        // more properties get a target than the part needs.
        double left = workItem->m_fQuantity;
        CProperty* codeKeeper = nullptr;
        bool keepsCode = false;
        for (int32_t id : workItem->m_relevantProperties) {
            CProperty* property = item->FindProperty(id);
            // A property that already has a target keeps it, so the first work item to claim it
            // wins.
            if (property == nullptr || property->m_nUseBitField != 0) continue;
            if (!property->IsAvailable(item, false) && (property->m_dwFlags2 & kSkipUnavailable)) continue;
            if (property->m_dwFlags2 & kCodeKeeper) codeKeeper = property;
            if (property->m_dwFlags2 & kKeepsCode) keepsCode = true;
            if (property->IsList()) {
                // A list without an option of the part gets no target.
                if (const CPropertyOption* option = OptionOfPart(*property, workItem->m_nPartId)) {
                    property->m_nUseBitField = option->m_nOptionId;
                    left -= 1;
                }
            } else if (property->m_nPartId == workItem->m_nPartId) {
                if (property->IsBoolean()) {
                    property->m_nUseBitField = 1;
                    left -= 1;
                } else {
                    // A count takes all that is left, within its limits. With 10 left and a
                    // minimum of 12 the target is 12 and the rest -2, which ends the loop. With a
                    // maximum of 8 the target is 8, and 2 remain for the next property. Each limit
                    // applies only with its flag.
                    double v = left;
                    if (property->m_dwFlags2 & kRaiseToMin) v = std::max(v, property->m_fValueMin);
                    if (property->m_dwFlags2 & kLowerToMax) v = std::min(v, property->m_fValueMax);
                    property->m_nUseBitField = ClampToInt32(RoundHalfAway(v));
                    left -= v;
                }
            }
            if (!Above(left)) break;
        }
        // Both counters start afresh for each work item, so a costly part cannot use up the budget
        // of those after it.
        m_nItemStartEvaluations = m_nEvaluations;
        m_nRefusedTries = 0;
        TryProperties(*workItem, 0);
        // Runs after the trial, because only then does the keeper hold its final code. The target
        // binds the trials of the following work items.
        if (keepsCode && codeKeeper && codeKeeper->m_nUseBitField == 0)
            codeKeeper->m_nUseBitField = rules_detail::ReadInt32(codeKeeper->m_strCode.GetString());
    }

    Evaluate(m_workItems, nullptr, false);
    for (CDiscoveryItem* workItem : m_workItems) workItem->m_relevantProperties.clear();
    // The mirror image of the test in Evaluate: the final state may be worse than one seen on the
    // way, since trials restore their values and later items can undo earlier gains.
    const bool worse = (m_fCoverage < m_fBestCoverage && !AboutEqual(m_fCoverage, m_fBestCoverage)) ||
                       (AboutEqual(m_fCoverage, m_fBestCoverage) && m_fSurplus > m_fBestSurplus &&
                        !AboutEqual(m_fSurplus, m_fBestSurplus));
    if (worse && m_pBestCopy && m_pTop) {
        // After the best state is copied back the item must be validated, and then evaluated
        // again. Otherwise the remaining quantities used below would still describe the rejected
        // configuration.
        m_pTop->CopyAspects(0x1004, m_pBestCopy, nullptr, false);
        m_pDesignSet->ValidateEquipment(m_pTop, nullptr, kRevalidateOptions);
        Evaluate(m_workItems, parentRow, false);
    }

    // The outcome goes back to the rows; rows appended here wait for the later steps.
    const int rowCount = rows.GetSize();
    for (CDiscoveryItem* workItem : m_workItems) {
        // Nothing of this part was made, so its rows stay open for add-ons and accessories.
        if (AboutEqual(workItem->m_fRemaining, workItem->m_fQuantity)) continue;
        workItem->m_nStatus = DISCOVERY_PRODUCED;
        const double unmatched = std::max(workItem->m_fRemaining, 0.0);
        workItem->m_fQuantity -= unmatched;
        double remainder = unmatched;
        for (int i = 0; i < rowCount; ++i) {
            CDiscoveryItem* row = rows[i];
            if (!(workItem->m_nPartId != 0 ? row->m_nPartId == workItem->m_nPartId
                                           : row->m_nPartId == 0 && row->m_strPartNumber == workItem->m_strPartNumber))
                continue;
            row->m_nStatus = DISCOVERY_PRODUCED;
            // The unmatched quantity is taken off the rows from the first on. With a divisor of 1,
            // rows of 4 and 6 with 5 unmatched become 0 and 5, and a new open row of 5 keeps the
            // total at 10.
            if (row->m_fQuantity <= remainder) {
                remainder -= row->m_fQuantity;
                row->m_fQuantity = 0;
            } else {
                row->m_fQuantity -= remainder;
                remainder = 0;
            }
        }
        if (Above(unmatched)) {
            auto* rest = new CDiscoveryItem(*workItem);
            rest->m_nStatus = DISCOVERY_OPEN;
            rest->m_fQuantity = rest->m_fRemaining = unmatched;
            rows.Add(rest);
        }
    }
    // The row count is fixed before the loop, so a rest appended here is not offered to the
    // add-ons a second time. It remains open for the accessories.
    for (int i = 0, n = rows.GetSize(); i < n; ++i) {
        CDiscoveryItem* row = rows[i];
        if (row->m_nPartId == 0 || row->m_nStatus != DISCOVERY_OPEN) continue;
        const double taken = SelectAddonPartByQuantity(row->m_fQuantity, item, row->m_nPartId);
        if (!Above(std::fabs(taken))) continue;
        // An add-on may take only part of a row: of 10 pieces with 8 taken, the row keeps 8 as an
        // add-on and a new open row holds 2.
        const double rest = row->m_fQuantity - taken;
        row->m_nStatus = DISCOVERY_ADDON;
        row->m_fQuantity = taken;
        if (Above(rest)) {
            auto* open = new CDiscoveryItem(*row);
            open->m_nStatus = DISCOVERY_OPEN;
            open->m_fQuantity = open->m_fRemaining = rest;
            rows.Add(open);
        }
    }
    // Accessories: the rows of one choice add up and are set once.
    std::vector<CProductAddon*> choices;
    CollectAddonProperties(ADDON_TYPE_ACCESSORY, choices, item, m_pTop ? m_pTop : item);
    std::vector<std::pair<CProductAddon*, double>> accessoryTotals;
    for (CDiscoveryItem* row : rows) {
        if (row->m_nPartId == 0 || row->m_nStatus != DISCOVERY_OPEN || !Above(row->m_fQuantity)) continue;
        CProductAddon* choice = nullptr;
        // The first applicable choice with the part is used, and it takes the row's whole
        // quantity.
        for (CProductAddon* candidate : choices)
            if (candidate && candidate->m_nPartId == row->m_nPartId &&
                candidate->IsApplicable(theApp.m_ruleLogic, item, &item->m_accessories)) {
                choice = candidate;
                break;
            }
        if (choice == nullptr) continue;
        // An entry counted per system is multiplied by the quantity multiplier later.
        const double quantity =
            (choice->m_dwFlags & kAccessoryPerSystem) ? row->m_fQuantity : row->m_fQuantity * m_nSystemCount;
        // Rows of 2 and 3 for one choice with a system count of 4 add up to 8 + 12 = 20, or to 5
        // when the choice is counted per system. The quantity is set only once all rows are
        // summed.
        auto at = std::find_if(accessoryTotals.begin(), accessoryTotals.end(),
                               [&](const auto& entry) { return entry.first == choice; });
        if (at == accessoryTotals.end())
            accessoryTotals.emplace_back(choice, quantity);
        else
            at->second += quantity;
        row->m_nStatus = DISCOVERY_ACCESSORY;
    }
    for (const auto& [choice, quantity] : accessoryTotals)
        item->SetAccessoryQuantity(*choice, ADDON_TYPE_ACCESSORY, ClampToInt32(quantity));
    for (CDiscoveryItem* row : rows)
        if (row->m_nPartId != 0 && row->m_nStatus == DISCOVERY_OPEN) row->m_nStatus = DISCOVERY_LEFT_OVER;

    if (parentRow == nullptr) {
        // For the outermost item the finished rows are scored as the baseline, which also appends
        // parts the configuration makes without being asked.
        Evaluate(rows, nullptr, true);
    } else {
        // In a plug-in, rows it did not produce move up to the root list, where equal part and
        // status merge. The index advances only past rows that stay, because removing or detaching
        // one brings the next into its place.
        for (int i = 0; i < rows.GetSize();) {
            CDiscoveryItem* row = rows[i];
            if (row->m_nStatus == DISCOVERY_PRODUCED) {
                ++i;
                continue;
            }
            CDiscoveryItem* same = nullptr;
            for (CDiscoveryItem* top : m_root.m_children)
                if (top->m_nPartId == row->m_nPartId && top->m_nStatus == row->m_nStatus &&
                    (row->m_nPartId != 0 || top->m_strPartNumber == row->m_strPartNumber)) {
                    same = top;
                    break;
                }
            if (same) {
                same->m_fQuantity += row->m_fQuantity;
                rows.RemoveAt(i);
            } else {
                m_root.m_children.Add(rows.Detach(i));
            }
        }
    }
    item->SetPropertyById(SYSPROP_STATUS, CString(), CString(parentRow == nullptr ? L"2" : L"-1"));

    // Rows with rows under them go on in the matching plug-ins.
    for (int i = 0; i < rows.GetSize(); ++i) {
        CDiscoveryItem* row = rows[i];
        if (row->m_children.IsEmpty() || !Above(row->m_fQuantity)) continue;
        // Plug-ins of a part are numbered across the rows that name it. After an earlier row of 2,
        // the next row of the same part begins with the third plug-in.
        int64_t instance = 1;
        for (int j = 0; j < i; ++j)
            if (rows[j]->m_nPartId == row->m_nPartId) instance += int64_t(RoundHalfAway(rows[j]->m_fQuantity));
        for (int64_t k = 0; row->m_fQuantity > double(k); ++k, ++instance) {
            CEquipment* plugin = nullptr;
            int64_t seen = 0;
            // The counter rises only for plug-ins of the right part, since the part test comes
            // first in the condition.
            for (CEquipment* candidate : item->m_plugins)
                if (candidate && candidate->m_nPartId == row->m_nPartId && ++seen == instance) {
                    plugin = candidate;
                    break;
                }
            // Past the last plug-in of the part the later turns find none either.
            if (plugin == nullptr) break;
            plugin->SetPropertyById(SYSPROP_STATUS, CString(), CString(L"0"));
            // The row's quantity is the divisor because its children list the pieces for all of
            // its plug-ins together.
            Search(plugin, row, row->m_children, manufacturer, row->m_fQuantity);
            plugin->SetPropertyById(SYSPROP_STATUS, CString(), CString(L"-1"));
        }
    }
    // Each nested search has pointed m_pCurrent at its plug-in, so it is set back for the caller.
    m_pCurrent = item;
    return true;
}
