/*
 * Selects the meta rules in force and uses them to give an item's status, alter its texts and add
 * its property buttons; free functions then format the status and price and lay the buttons out.
 * Refresh builds a list of active rules with the audience ids they were judged by and publishes
 * both as one snapshot. A query takes that snapshot once and works from it to the end. A rule
 * passes the same stages in each query: masks and part range, then the action's target, then the
 * host and item conditions. Until the first Refresh the snapshot is empty.
 */
#include "rules/MetaDataManager.h"

#include <algorithm>
#include <atomic>

#include "catalog/Part.h"
#include "catalog/PartStatus.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/Money.h"
#include "platform/base/Time.h"
#include "platform/draw/DC.h"
#include "pricing/DesignEffort.h"
#include "pricing/PriceCostCache.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/MetaRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "ui/PropertyButton.h"

namespace {

// Audience TYPE values.
constexpr uint32_t AUDIENCE_PRICE_LIST = 1;
constexpr uint32_t AUDIENCE_NUMBER = 3;
constexpr uint32_t AUDIENCE_EVERYONE = 10;
constexpr uint32_t AUDIENCE_FLAG_AND = 0x1;
constexpr uint32_t AUDIENCE_FLAG_NEGATE = 0x2;

constexpr uint32_t BUTTON_STYLE = 257;  // visible plain button
// The largest id whose bits from 21 upwards are zero. A rule id above it names a catalog in those
// bits.
constexpr uint32_t RULEID_PART_RANGE_LIMIT = 0x1FFFFF;
constexpr int kCatalogIdShift = 21;
constexpr double kPositive = 1.0 / 8388608.0;  // 2^-23

bool HasPart(const CMetaRule& rule, int32_t partId) {
    return std::find(rule.m_parts.begin(), rule.m_parts.end(), partId) != rule.m_parts.end();
}

// A zero mask in an action sets no limit. The masks of a rule, tested in IsRuleApplicable, work
// the other way: zero there matches nothing.
bool SharesBits(uint32_t mask, uint32_t bits) { return mask == 0 || (mask & bits) != 0; }

bool KeysMatch(const CMetaAction& action, int32_t key1, int32_t key2, int32_t key3) {
    return action.m_nItem1 == key1 && action.m_nItem2 == key2 && action.m_nItem3 == key3;
}

// The item's nearest ancestor of the product, the item itself first when asked.
CEquipment* FindHost(CEquipment* item, uint32_t productId, bool withItem) {
    // Remembers the items visited, so a loop in the parent links ends the search instead of
    // hanging it.
    std::vector<const CEquipment*> met;
    for (CEquipment* host = withItem ? item : item->FindParent(); host; host = host->FindParent()) {
        if (std::find(met.begin(), met.end(), host) != met.end()) break;
        met.push_back(host);
        if (uint32_t(host->m_nProductId) == productId) return host;
    }
    return nullptr;
}

}  // namespace

// Never changed once published, which lets several readers share it. The rule pointers belong to
// the catalog store, and the snapshot doesn't keep the rules alive.
struct CMetaDataManager::CActiveLists {
    std::vector<int32_t> audienceIds;
    std::vector<CMetaRule*> first;
    std::vector<CMetaRule*> second;  // FLAGS 0x800000
};

// Starts with an empty snapshot, so Lists never returns null and its callers need no test.
CMetaDataManager::CMetaDataManager() : m_pLists(std::make_shared<const CActiveLists>()) {}

CMetaDataManager::~CMetaDataManager() = default;

// The returned pointer keeps the old lists alive for a query under way while Refresh or Reset puts
// new ones in place.
std::shared_ptr<const CMetaDataManager::CActiveLists> CMetaDataManager::Lists() const {
    return std::atomic_load(&m_pLists);
}

void CMetaDataManager::Reset() {
    std::atomic_store(&m_pLists, std::make_shared<const CActiveLists>());
    m_statusImages.DeleteImageList();
}

std::vector<CMetaRule*> CMetaDataManager::ActiveRules(bool second) const {
    const auto lists = Lists();
    return second ? lists->second : lists->first;
}

std::vector<int32_t> CMetaDataManager::AudienceIds() const { return Lists()->audienceIds; }

// ---- activity ----

void CMetaDataManager::Refresh() {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (!store) return;
    // Filled aside and published in one step, so a reader sees either the old rules and ids or the
    // new ones, never a mixture.
    auto next = std::make_shared<CActiveLists>();
    CVoklaDoc* doc = theApp.m_pDoc;
    // A copy: the design and the user record may go before the next refresh.
    if (doc && doc->m_pCurrentDesign)
        next->audienceIds = doc->m_pCurrentDesign->m_priceListIds;
    else if (theApp.m_pUser)
        for (uint32_t id : theApp.m_pUser->m_priceListIds) next->audienceIds.push_back(int32_t(id));
    for (CMetaRule* rule : store->m_metaRules) {
        // The new ids are passed along because Lists still returns the previous snapshot at this
        // point.
        if (!rule || !IsRuleActive(*rule, false, next->audienceIds)) continue;
        (rule->m_dwFlags & METARULE_SECOND_LIST ? next->second : next->first).push_back(rule);
    }
    // Must come before the product rules below: the form of IsRuleActive used there reads its
    // audience ids from the published snapshot.
    std::atomic_store(&m_pLists, std::shared_ptr<const CActiveLists>(std::move(next)));

    for (CProduct* product : store->m_products) {
        if (!product) continue;
        for (CMetaRule* rule : product->m_metaRules) {
            if (!rule) continue;
            // Rules of a product stay in the product and carry their state in a flag, which
            // ForEachRule tests.
            if (IsRuleActive(*rule, false))
                rule->m_dwFlags &= ~METARULE_INACTIVE;
            else
                rule->m_dwFlags |= METARULE_INACTIVE;
        }
    }

    if (!doc) return;
    CProductSpecSet::CFailureScope failures(*store);
    for (CSite* site : doc->m_sites) {
        CSiteDesignSet* set = site ? site->m_pDesignSet.get() : nullptr;
        if (!set) continue;
        // The validation may add or remove items: walk the ids as they were.
        std::vector<int32_t> ids;
        for (const CEquipment* item : set->m_equipment)
            if (item) ids.push_back(item->m_nEquipmentId);
        for (int32_t id : ids) {
            // Looked up again by id, since validating one item may have deleted this one. Items
            // added meanwhile are not in the list and are not visited.
            CEquipment* item = set->FindEquipmentById(id, false);
            if (item) set->ValidateEquipment(item, nullptr, VALIDATE_META_REFRESH);
        }
    }
}

bool CMetaDataManager::IsRuleActive(const CMetaRule& rule, bool lookAhead) {
    return IsRuleActive(rule, lookAhead, Lists()->audienceIds);
}

// Tests the dates and then the audience. The end date counts only with its flag, and looking ahead
// moves the start test alone. A rule with METARULE_AUDIENCE_STATUS is active for everyone, because
// its audience is judged later, when a query uses it.
bool CMetaDataManager::IsRuleActive(const CMetaRule& rule, bool lookAhead, const std::vector<int32_t>& ids) {
    const int64_t now = CurrentTime();
    if (rule.m_tDateBeg > (lookAhead ? now + kMetaLookAheadSeconds : now)) return false;
    if ((rule.m_dwFlags & METARULE_END_DATE) && rule.m_tDateEnd < now) return false;
    if (rule.m_dwFlags & METARULE_AUDIENCE_STATUS) return true;
    return AudienceMatches(rule, lookAhead, ids);
}

bool CMetaDataManager::AudienceMatches(const CMetaRule& rule, bool lookAhead) {
    return AudienceMatches(rule, lookAhead, Lists()->audienceIds);
}

// Combines the entries strictly from left to right, without precedence: A or B and C is read as (A
// or B) and C. A failed AND ends the test, so a later OR can't rescue it.
bool CMetaDataManager::AudienceMatches(const CMetaRule& rule, bool lookAhead, const std::vector<int32_t>& ids) {
    bool result = false;
    bool first = true;
    for (const CMetaAudience* audience : rule.m_audiences) {
        if (!audience) continue;
        const uint32_t type = audience->m_nType;
        // Looking ahead, the first entry of type 1, 2 or 6 that is reached answers yes, whatever
        // its number or negation.
        if (lookAhead && (type == 1 || type == 2 || type == 6)) return true;
        bool v = false;
        if (type == AUDIENCE_NUMBER)
            v = audience->m_nItem == m_nAudience;
        else if (type == AUDIENCE_EVERYONE)
            v = audience->m_nItem == 0;
        else if (type == AUDIENCE_PRICE_LIST)
            v = std::find(ids.begin(), ids.end(), audience->m_nItem) != ids.end();
        // A type that none of the branches above handles leaves v false, so its negated form
        // holds.
        if (audience->m_dwFlags & AUDIENCE_FLAG_NEGATE) v = !v;
        if (first) {
            result = v;
            first = false;
        } else if (audience->m_dwFlags & AUDIENCE_FLAG_AND) {
            if (!result || !v) return false;
        } else {
            result = result || v;
        }
    }
    // A rule without audience entries is meant for everyone.
    return first ? true : result;
}

bool CMetaDataManager::IsRuleApplicable(const CMetaRule& rule, uint32_t typeBits, uint32_t placeBits,
                                        uint32_t scopeBits, int32_t partId) {
    return IsRuleApplicable(rule, typeBits, placeBits, scopeBits, partId, Lists()->audienceIds);
}

bool CMetaDataManager::IsRuleApplicable(const CMetaRule& rule, uint32_t typeBits, uint32_t placeBits,
                                        uint32_t scopeBits, int32_t partId, const std::vector<int32_t>& ids) {
    // Each of the three masks must share a bit with the query.
    if (!(rule.m_dwTypeMask & typeBits) || !(rule.m_dwPlaceMask & placeBits) || !(rule.m_dwScopeMask & scopeBits))
        return false;
    // Ties a rule to the parts of its own catalog. Rule 0x400005 has 2 above bit 20, so part
    // 0x400010 fits and part 0x10 doesn't. Small rule ids and the ANY_PART_RANGE flag lift the
    // limit.
    if (!(rule.m_dwFlags & METARULE_ANY_PART_RANGE) && rule.m_nRuleId > RULEID_PART_RANGE_LIMIT &&
        (uint32_t(partId) >> kCatalogIdShift) != (rule.m_nRuleId >> kCatalogIdShift))
        return false;
    // A status query gets past this even when the audience doesn't match, because GetItemStatus
    // can turn a mismatch into an answer of its own.
    if ((rule.m_dwFlags & METARULE_AUDIENCE_STATUS) && typeBits != META_ACTION_STATUS)
        return AudienceMatches(rule, false, ids);
    return true;
}

// Both halves must hold: a host of the wanted product that meets the host condition, then the
// item's own condition. An empty condition holds, and a host id of 0 asks for no host.
bool CMetaDataManager::ActionConditionHolds(CEquipment* item, const CMetaAction& action, const CMetaRule& rule) {
    const int32_t ruleId = (rule.m_dwFlags & METARULE_WITH_RULE_ID) ? int32_t(rule.m_nRuleId) : 0;
    CRuleLogic& logic = theApp.m_ruleLogic;
    if (action.m_nHostId != 0) {
        if (!item) return false;
        const bool widely = (action.m_dwFlags & META_ACTFLAG_HOST_IS_ITEM) != 0;
        CEquipment* host = nullptr;
        // The flag works differently by place. For a part the item itself is tried first, and the
        // flag stops the search there; without it the ancestors follow. In other places the flag
        // adds the item to the ancestors searched.
        if (action.m_dwWhere == META_PLACE_PART) {
            if (uint32_t(item->m_nProductId) == action.m_nHostId)
                host = item;
            else if (!widely)
                host = FindHost(item, action.m_nHostId, false);
        } else {
            host = FindHost(item, action.m_nHostId, widely);
        }
        if (!host) return false;
        if (!action.m_strHostConfig.IsEmpty() && !logic.EvaluateCondition(action.m_strHostConfig, host, ruleId))
            return false;
    }
    return action.m_strSelfConfig.IsEmpty() || logic.EvaluateCondition(action.m_strSelfConfig, item, ruleId);
}

// ---- the queries ----

namespace {

// Newest first: the manager's list from the last, then the item's model's own
// rules from the last. Texts walk the other way: the model's from the first,
// then the manager's. f returns true to stop.
template <class F>
void ForEachRule(const std::vector<CMetaRule*>& active, CEquipment* item, bool newestFirst, F f) {
    const CProduct* model = item ? item->m_pModel : nullptr;
    // Only a product's own rules need the flag test; Refresh has already left inactive ones out of
    // the manager's list.
    auto own = [&](CMetaRule* rule) { return rule && !(rule->m_dwFlags & METARULE_INACTIVE); };
    if (newestFirst) {
        for (auto it = active.rbegin(); it != active.rend(); ++it)
            if (*it && f(**it)) return;
        if (model)
            for (int i = model->m_metaRules.GetSize() - 1; i >= 0; --i)
                if (own(model->m_metaRules[i]) && f(*model->m_metaRules[i])) return;
        return;
    }
    if (model)
        for (CMetaRule* rule : model->m_metaRules)
            if (own(rule) && f(*rule)) return;
    for (CMetaRule* rule : active)
        if (rule && f(*rule)) return;
}

// The part's own PARTSTATUS and date, when they decide; 0 leaves it to the rules.
int32_t PartStatusAnswer(int32_t partId, CPart* part) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    CPart probe;
    // Tries the index entry first and fetches the whole part only when that fails. The probe is
    // local, so the pointer to it must not leave this function.
    if (!part && store) {
        probe.m_nPartId = partId;
        if (store->GetPartIndexStatus(probe))
            part = &probe;
        else
            part = store->GetPart(partId);
    }
    if (!part) return 0;
    const int32_t s = part->m_nPartStatus;
    // Before its status date a part with status 0 or 1 counts as pre-release; other values leave
    // the decision to the rules.
    if (CurrentTime() < part->m_tPartStatusDate) return (s == 0 || s == 1) ? META_STATUS_PRE_RELEASE : 0;
    if (s == PARTSTATUS_END_OF_SALE) return META_STATUS_END_OF_SALE;
    if (s == PARTSTATUS_PRE_RELEASE) return META_STATUS_PRE_RELEASE;
    return 0;
}

}  // namespace

// The part's own record comes before the rules; after it the newest rule with a fitting action
// decides. A rule's answer also carries the rule's flags in its bits, so callers must test bits
// and not compare the whole value.
int32_t CMetaDataManager::GetItemStatus(uint32_t placeKind, CEquipment* item, int32_t partId, int32_t key2,
                                        int32_t key3, CPart* catalogPart) {
    const auto lists = Lists();
    if (placeKind == META_PLACE_PART)
        if (const int32_t own = PartStatusAnswer(partId, catalogPart)) return own;
    int32_t answer = 0;
    ForEachRule(lists->first, item, true, [&](CMetaRule& rule) {
        if (!IsRuleApplicable(rule, META_ACTION_STATUS, placeKind, META_SCOPE_ALL, partId, lists->audienceIds))
            return false;
        for (const CMetaAction* action : rule.m_actions) {
            if (!action || !(action->m_nType & META_ACTION_STATUS) || !SharesBits(action->m_dwWhere, placeKind))
                continue;
            const bool target = (placeKind & META_PLACE_PART) ? HasPart(rule, partId)
                                                              : KeysMatch(*action, partId, key2, key3);
            if (!target || !ActionConditionHolds(item, *action, rule)) continue;
            const int32_t flags = int32_t(rule.m_dwFlags);
            // Here the audience shapes the answer. A pre-release action gives pre-release to those
            // who match and not available to the others. A different status is simply skipped for
            // those who don't match, and the search goes on.
            if (rule.m_dwFlags & METARULE_AUDIENCE_STATUS) {
                const bool matches = AudienceMatches(rule, false, lists->audienceIds);
                if (action->m_nIconOrTag == META_STATUS_PRE_RELEASE) {
                    answer = (matches ? META_STATUS_PRE_RELEASE : META_STATUS_NOT_AVAILABLE) | flags;
                    return true;
                }
                if (!matches) continue;
            }
            answer = action->m_nIconOrTag | flags;
            return true;
        }
        return false;
    });
    return answer;
}

// The bits are tested in order of strength: always selectable beats never selectable, which beats
// the end-of-sale rules. Other lifecycle states follow the allow argument.
bool CMetaDataManager::IsStatusSelectable(int32_t status, bool allow, CProduct* record) {
    if (!(status & META_STATUS_LIFECYCLE) || (status & META_STATUS_ALWAYS_SELECTABLE)) return true;
    if (status & META_STATUS_NEVER_SELECTABLE) return false;
    if (!(status & (META_STATUS_END_OF_SALE | META_STATUS_END_OF_LIFE))) return allow;
    if (theApp.m_bShowEndOfSale || (record && record->m_bAccepted)) return true;
    if (!allow) return false;
    // Remembers the consent in the record: after one call with allow true, later calls for the
    // same product and state succeed even with allow false.
    if (record) record->m_bAccepted = 1;
    return true;
}

// Changes add up, each action working on the text left by the one before. With text A, an action
// appending B followed by one replacing AB with C gives C; in the other order the result is AB.
CString CMetaDataManager::ApplyTextActions(const CString& text, uint32_t placeBits, uint32_t scopeBits,
                                           CEquipment* item, int32_t partId, int32_t key2, int32_t key3,
                                           bool alternate) {
    const auto lists = Lists();
    CString result = text;
    ForEachRule(lists->first, item, false, [&](CMetaRule& rule) {
        if (!IsRuleApplicable(rule, META_ACTION_TEXTS, placeBits, scopeBits, partId, lists->audienceIds))
            return false;
        for (const CMetaAction* action : rule.m_actions) {
            if (!action || !(action->m_nType & META_ACTION_TEXTS) || !SharesBits(action->m_dwWhere, placeBits) ||
                !SharesBits(action->m_dwScope, scopeBits))
                continue;
            const bool target = (placeBits & META_PLACE_PART) ? HasPart(rule, partId)
                                                              : KeysMatch(*action, partId, key2, key3);
            if (!target) continue;
            // In places with two kinds of button, a text action applies only if it is flagged for
            // the kind being asked for.
            if ((action->m_dwWhere & META_PLACE_BUTTON_KINDS) &&
                !(action->m_dwFlags & (alternate ? META_ACTFLAG_SECOND_KIND : META_ACTFLAG_FIRST_KIND)))
                continue;
            if (!ActionConditionHolds(item, *action, rule)) continue;
            switch (action->m_nType) {
            case META_ACTION_APPEND: result += action->m_strNewTxt; break;
            case META_ACTION_PREPEND: result = action->m_strNewTxt + result; break;
            case META_ACTION_REPLACE:
                // An empty OLDTXT replaces nothing; inserted texts are not searched again.
                if (!(action->m_dwFlags & META_ACTFLAG_NO_REPLACE))
                    result.Replace(action->m_strOldTxt.GetString(), action->m_strNewTxt.GetString());
                break;
            default: break;
            }
        }
        return false;
    });
    if ((placeBits & META_PLACE_SUFFIX_ROWS) && key3 != 0) result += FormatPartNumberPriceSuffix(key3, true, true);
    return result;
}

// The count is the number of slots already filled and is passed by value, so the caller doesn't
// see it grow. Newer rules come first and so take the free slots before older ones.
void CMetaDataManager::AddPropertyButtons(CPropertyButton** buttons, uint32_t placeBits, uint32_t scopeBits,
                                          int32_t partId, int32_t key2, int32_t key3, CPart* matchPart,
                                          CWnd* parent, CEquipment* item, int count) {
    if (!buttons) return;
    const auto lists = Lists();
    const bool partPlace = (placeBits & META_PLACE_PART) != 0;
    const bool partList = partPlace && (placeBits & META_PLACE_LISTS);
    ForEachRule(lists->first, item, true, [&](CMetaRule& rule) {
        if (count >= kMetaButtonSlots) return true;
        if (!IsRuleApplicable(rule, META_ACTION_BUTTON, placeBits, scopeBits, partId, lists->audienceIds))
            return false;
        for (CMetaAction* action : rule.m_actions) {
            if (count >= kMetaButtonSlots) return true;
            if (!action || !(action->m_nType & META_ACTION_BUTTON) || !SharesBits(action->m_dwWhere, placeBits) ||
                !SharesBits(action->m_dwScope, scopeBits))
                continue;
            bool target;
            // A part in a list matches by keys or through matchPart, and a part elsewhere through
            // the rule's part list. Other places use the keys, unless the action goes by parts,
            // which needs a list place and a matchPart. The test for a nonzero first key keeps
            // actions without keys from matching a query of zeros.
            if (partList)
                target = (action->m_nItem1 != 0 && KeysMatch(*action, partId, key2, key3)) ||
                         (matchPart && HasPart(rule, matchPart->m_nPartId));
            else if (partPlace)
                target = HasPart(rule, partId);
            else if (!(action->m_dwFlags & META_ACTFLAG_BY_PARTS))
                target = KeysMatch(*action, partId, key2, key3);
            else
                target = (placeBits & META_PLACE_LISTS) && matchPart && HasPart(rule, matchPart->m_nPartId);
            if (!target || !ActionConditionHolds(item, *action, rule)) continue;
            const uint32_t flags = action->m_dwFlags;
            if (placeBits & META_PLACE_BUTTON_KINDS) {
                // In a part list an action with neither kind flag still gets a first-kind button.
                // One with both flags takes two slots.
                const bool first = (flags & META_ACTFLAG_FIRST_KIND) ||
                                   (partList && !(flags & (META_ACTFLAG_FIRST_KIND | META_ACTFLAG_SECOND_KIND))) ||
                                   ((placeBits & META_PLACE_ADDON_GROUP) && partPlace) ||
                                   (partPlace && (action->m_dwScope & 0x2));
                if (first) AddPropertyButton(buttons, count, &rule, action, parent, false);
                if (flags & META_ACTFLAG_SECOND_KIND) AddPropertyButton(buttons, count, &rule, action, parent, true);
            } else {
                AddPropertyButton(buttons, count, &rule, action, parent, false);
            }
        }
        return false;
    });
}

// Fills the next slot and raises the count, or does neither when the slots are full or the same
// button is already shown.
void CMetaDataManager::AddPropertyButton(CPropertyButton** buttons, int& count, CMetaRule* rule,
                                         CMetaAction* action, CWnd* parent, bool secondKind) {
    // Five slots: nothing is written past the last.
    if (count < 0 || count >= kMetaButtonSlots) return;
    // A repeat is one of the same kind: an action's two kinds are two buttons.
    for (int i = 0; i < count; ++i) {
        const CMetaAction* shown =
            buttons[i] && buttons[i]->m_bOnDescriptionLine == secondKind ? buttons[i]->m_pMetaAction : nullptr;
        if (shown && shown->m_nType == action->m_nType && shown->m_nIconOrTag == action->m_nIconOrTag &&
            shown->m_strHover == action->m_strHover && shown->m_nLaunchId == action->m_nLaunchId &&
            shown->m_strLaunchData == action->m_strLaunchData)
            return;
    }
    const uint32_t style = BUTTON_STYLE | ((action->m_dwFlags & META_ACTFLAG_EMPHASISED) ? QBS_HAND_CURSOR : 0);
    CPropertyButton* button = buttons[count];
    // A slot may still hold a button from an earlier fill. It is reset and given the style, icon,
    // image list and owner that a new one gets through its constructor.
    if (button) {
        button->ClearState();
        button->m_dwFlags = style;
        for (int32_t& image : button->m_images) image = action->m_nIconOrTag;
        button->m_pImageList = &m_statusImages;
        button->m_pOwner = parent;
    } else {
        button = new CPropertyButton(parent, style, action->m_nIconOrTag, &m_statusImages);
    }
    // Plain pointers: the button must not be used with them after the rule is gone.
    button->m_pMetaRule = rule;
    button->m_pMetaAction = action;
    button->SetToolTipText(action->m_strHover);
    button->m_bOnDescriptionLine = secondKind;
    buttons[count++] = button;
}

// ---- icons, texts, layout ----

int32_t GetStatusIconIndex(int32_t status) {
    // For a status with several bits the first test that fits wins, so not available hides the
    // others.
    if (status & META_STATUS_NOT_AVAILABLE) return META_ICON_NOT_AVAILABLE;
    if (status & META_STATUS_PRE_RELEASE) return META_ICON_PRE_RELEASE;
    if (status & META_STATUS_END_OF_SALE) return META_ICON_END_OF_SALE;
    if (status & META_STATUS_END_OF_LIFE) return META_ICON_END_OF_LIFE;
    return 0;
}

CString FormatLifecycleStatus(int32_t status, bool shortForm, bool withSpace, bool upperCase) {
    struct Form {
        int32_t bit;
        const wchar_t* shortText;
        const wchar_t* longText;
    };
    // The first matching row wins, so the order of rows is the order of priority; it isn't the
    // order used by GetStatusIconIndex.
    static const Form kForms[] = {
        {META_STATUS_END_OF_SALE, L"[EOS]", L"[Discontinued]"},
        {META_STATUS_END_OF_LIFE, L"[EOL]", L"[Discontinued]"},
        {META_STATUS_NOT_AVAILABLE, L"[NA]", L"[Not Available]"},
        {META_STATUS_PRE_RELEASE, L"[PRE]", L"[Pre-Release]"},
    };
    for (const Form& form : kForms) {
        if (!(status & form.bit)) continue;
        CString text(shortForm ? form.shortText : form.longText);
        if (upperCase) text.MakeUpper();
        if (!withSpace) return text;
        // The short form is put before other text and takes its space behind, as in "[EOS] "; the
        // long form follows other text and takes it in front.
        return shortForm ? text + L" " : CString(L" ") + text;
    }
    return CString();
}

CString FormatPartNumberPriceSuffix(int32_t partId, bool withPartNumber, bool withPrice) {
    CString text;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    if (withPartNumber && store) {
        const CString number = store->GetPartNumber(partId);
        if (!number.IsEmpty()) text += L"[" + number + L"]";
    }
    CPriceCostCache* prices = theApp.m_pPriceCostCache;
    const double price = withPrice && prices ? prices->GetPartIdPrice(partId, 0) : 0;
    // A price of zero, or so near it that only rounding could have left it, is not shown.
    if (price > kPositive) {
        const CDesignEffort* design = theApp.m_pDoc ? theApp.m_pDoc->m_pCurrentDesign : nullptr;
        // The design's currency wins when it is set; otherwise the application's is used.
        const int32_t currency = design && design->m_nCurrency ? design->m_nCurrency : theApp.m_nCurrency;
        text += L"[" + FormatCurrency(price, currency, false, false, false, true) + L"]";
    }
    if (text.IsEmpty()) return text;
    // The join between the two parts must be replaced first, while the brackets still touch. With
    // number AB-1 and price 9.50, [AB-1][9.50] becomes one bracket with three hard spaces between
    // the parts, and the last two steps pad its ends.
    text.Replace(L"][", L"\u00a0\u00a0\u00a0");
    text.Replace(L"[", L"[\u00a0");
    text.Replace(L"]", L"\u00a0]");
    return L"   " + text;
}

namespace {

int32_t ButtonWidth(const CPropertyButton& button) {
    return button.IsHalfWidthImage() ? theApp.m_nScaled16 / 2 : theApp.m_nScaled16;
}

}  // namespace

// Checks each slot, so gaps don't matter here, and a null array counts as no buttons.
int CountPropertyButtons(CPropertyButton* const* buttons, bool secondKind) {
    int n = 0;
    for (int i = 0; buttons && i < kMetaButtonSlots; ++i)
        if (buttons[i] && buttons[i]->m_bOnDescriptionLine == secondKind) ++n;
    return n;
}

// Stops at the first empty slot, which relies on AddPropertyButton filling them in order. Buttons
// of the other kind are passed over without using up room.
bool PositionPropertyButtons(CPropertyButton* const* buttons, int32_t x, int32_t y, bool secondKind) {
    bool placed = false;
    for (int i = 0; buttons && i < kMetaButtonSlots && buttons[i]; ++i) {
        CPropertyButton& button = *buttons[i];
        if (button.m_bOnDescriptionLine != secondKind) continue;
        if (placed) x += theApp.m_nScaled2 + ButtonWidth(button);
        button.MoveTo(x, y, -1);
        placed = true;
    }
    return placed;
}

void DrawTextWithPropertyButtons(CDC* dc, const CRect& rect, const CString& text, CPropertyButton* const* buttons,
                                 uint32_t format) {
    CRect area = rect;
    // Also covers a null array, so the loop below can index the slots without a test.
    if (CountPropertyButtons(buttons, false) == 0) {
        dc->DrawText(text, &area, format | DT_NOPREFIX | DT_SINGLELINE | DT_CENTER);
        return;
    }
    int32_t buttonsWidth = 0;
    bool anyHalf = false;
    for (int i = 0; i < kMetaButtonSlots && buttons[i]; ++i) {
        if (buttons[i]->m_bOnDescriptionLine) continue;
        if (buttonsWidth > 0) buttonsWidth += theApp.m_nScaled2;
        buttonsWidth += ButtonWidth(*buttons[i]);
        anyHalf = anyHalf || buttons[i]->IsHalfWidthImage();
    }
    // One half-width image among the buttons is enough to drop the margin between text and
    // buttons.
    const int32_t margin = anyHalf ? 0 : theApp.m_nScaled10;
    const int32_t textWidth = dc->GetTextExtent(text).cx;
    const int32_t needed = textWidth + margin + buttonsWidth;
    int32_t x;
    // Text and buttons are centred as one block. In a width of 200, text of 100, margin 10 and one
    // button of 16 need 126: the text starts at 37 and ends at 137, and the button stands at 147.
    if (needed <= rect.Width()) {
        area.left = rect.left + (rect.Width() - needed) / 2;
        area.right = area.left + textWidth;
        x = area.right + margin;
    } else {
        // When space is short the buttons keep their full width at the right edge and the text
        // gets what remains.
        x = rect.right - buttonsWidth;
        area.right = x - margin;
    }
    dc->DrawText(text, &area, format | DT_NOPREFIX | DT_SINGLELINE);
    // The added 1 rounds an odd remainder downwards on the screen: height 21 with a 16 high button
    // gives an offset of 3.
    const int32_t y = rect.top + (rect.Height() - theApp.m_nScaled16 + 1) / 2;
    PositionPropertyButtons(buttons, x, y, false);
}
