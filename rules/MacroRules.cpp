// Macro rules: FORWARD rules with FLAGS 0x40000 that add products, build a
// configuration from a parts list or put a text on the drawing, then act on
// chosen items (effects, part lines, layout, connections, tags, detaching).
// The paste lists of the rule language run through the same executor.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "catalog/DrawItem.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "project/DesignSetContext.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "rules/DiscoverySupport.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"
#include "ui/SiteDesignView.h"

namespace {

// The macro option word (PLUGINID).
constexpr uint32_t MACRO_CREATE = 0x1;
constexpr uint32_t MACRO_CREATE_STEP = 0x2;
constexpr uint32_t MACRO_DISCOVER = 0x4;
constexpr uint32_t MACRO_EFFECTS = 0x8;
constexpr uint32_t MACRO_PART_LINES = 0x10;
constexpr uint32_t MACRO_CONNECT = FORWARDMACRO_LIST_PARAMETERS;
constexpr uint32_t MACRO_DRAW_TEXT = 0x40;
// With one of these bits the targets come from the rule's placement strings. Without them
// RunMacroRule takes the items that the rule itself has just added.
constexpr uint32_t MACRO_SELECT = MACRO_EFFECTS | MACRO_PART_LINES | MACRO_CONNECT;
constexpr uint32_t MACRO_RESERVED = 0x10000;  // runs only under VALIDATE_RESERVED_MACROS
constexpr uint32_t MACRO_DETACH = 0x20000;
constexpr uint32_t MACRO_EXACT_A = 0x40000;
constexpr uint32_t MACRO_EXACT_B = 0x80000;
constexpr uint32_t MACRO_TAG_OR = 0x100000;
constexpr uint32_t MACRO_ALTERNATIVES = 0x400000;
constexpr uint32_t MACRO_CONNECT_DEFAULT = 0x1000000;
constexpr uint32_t MACRO_CHILDREN_A = 0x2000000;
constexpr uint32_t MACRO_CHILDREN_B = 0x4000000;
constexpr uint32_t MACRO_PART_IDS = 0x8000000;
constexpr uint32_t MACRO_ACCESSORIES = 0x10000000;
constexpr uint32_t MACRO_NO_MULTIPLIER = 0x20000000;

constexpr int kMaxMacroNesting = 16;

// The macro runs under way on this thread. A created item is validated and
// runs its own macros, and every re-validation of it would run them again, so
// products that add each other would grow the design exponentially: calls are
// bounded in depth, each item runs its macros once per outermost call, and the
// products added in one outermost call are counted.
struct MacroRunState {
    int depth = 0;
    int creations = 0;
    // The design set is part of the key, so equal item ids in two sets are held apart.
    std::set<std::pair<const CSiteDesignSet*, int32_t>> ran;
};
thread_local MacroRunState t_macroRuns;

// Counts one ApplyMacroRules call for as long as it lives. The outermost one clears the creation
// count and the set of items already run, so the limits start afresh with the next outermost call.
class MacroNesting {
public:
    MacroNesting() { ++t_macroRuns.depth; }
    ~MacroNesting() {
        if (--t_macroRuns.depth == 0) {
            t_macroRuns.creations = 0;
            t_macroRuns.ran.clear();
        }
    }
    MacroNesting(const MacroNesting&) = delete;
    MacroNesting& operator=(const MacroNesting&) = delete;
};

// The interpreter's changed property, put back however the macro ends.
class ChangedPropertyKeeper {
public:
    explicit ChangedPropertyKeeper(CRuleLogic& logic) : m_logic(logic), m_saved(logic.m_pChangedProperty) {}
    ~ChangedPropertyKeeper() { m_logic.m_pChangedProperty = m_saved; }
    ChangedPropertyKeeper(const ChangedPropertyKeeper&) = delete;
    ChangedPropertyKeeper& operator=(const ChangedPropertyKeeper&) = delete;

private:
    CRuleLogic& m_logic;
    CProperty* m_saved;
};

uint64_t ReadTag(const CEquipment& item) { return rules_detail::ReadUInt64(item.m_strSerialNum.GetString()); }

// A zero mask accepts any tag. The loose test wants one shared bit, the exact test wants no tag
// bit outside the mask: tag 5 with mask 4 passes the loose test and fails the exact one. An
// untagged item, tag 0, does the reverse.
bool TagMatches(uint64_t tag, uint64_t mask, bool exact) {
    if (mask == 0) return true;
    return exact ? (tag & mask) == tag : (tag & mask) != 0;
}

// Searches depth first: a plug-in's own subtree is finished before its next sibling is looked at.
// Null entries are skipped.
CEquipment* FindInPlugins(CEquipment* item, int32_t id) {
    for (CEquipment* plugin : item->m_plugins) {
        if (plugin == nullptr) continue;
        if (plugin->m_nEquipmentId == id) return plugin;
        if (CEquipment* found = FindInPlugins(plugin, id)) return found;
    }
    return nullptr;
}

// Lines of a part-line list; a '\r' before the break is dropped.
std::vector<CString> SplitLines(const CString& text) {
    // Empty text gives one empty line, and a closing line break gives an empty last line.
    std::vector<CString> lines;
    int start = 0;
    for (;;) {
        const int end = text.Find(L'\n', start);
        CString line = end < 0 ? text.Mid(start) : text.Mid(start, end - start);
        line.TrimRight(L'\r');
        lines.push_back(line);
        if (end < 0) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

namespace {
// Counts the full walks made by TopLevelIds on this thread; it only grows.
thread_local uint64_t t_topLevelSnapshots = 0;
}  // namespace

uint64_t CSiteDesignSet::TopLevelSnapshotCount() { return t_topLevelSnapshots; }

CSiteDesignSet::MacroIdSet CSiteDesignSet::TopLevelIds() const {
    ++t_topLevelSnapshots;
    MacroIdSet ids;
    for (const CEquipment* item : m_equipment)
        if (item) ids.insert(item->m_nEquipmentId);
    return ids;
}

// Turns a stored target back into an item, or null when it is gone. The self case returns the
// given item without a search, since that item need not be in the top-level list. A plug-in is
// found through its top-level item.
CEquipment* CSiteDesignSet::FindMacroTarget(const MacroTarget& target, CEquipment* item) const {
    if (target.self) return item;
    CEquipment* top = FindEquipmentById(target.topId, false);
    if (top == nullptr || target.id == target.topId) return top;
    return FindInPlugins(top, target.id);
}

// Runs the item's macro rules in order. Success is reported as RULE_RESULT_UNCHANGED even when
// items were added, and a rule whose condition doesn't hold is passed over without counting as a
// failure.
int CSiteDesignSet::ApplyMacroRules(CEquipment* item, uint32_t flags) {
    // Stands before the first return so that the depth is raised and lowered on every path.
    MacroNesting nesting;
    if (item == nullptr || item->m_pModel == nullptr) return RULE_RESULT_UNCHANGED;
    // An item refused for depth is marked too: a later re-validation higher up
    // would otherwise start its chain again.
    const bool first = t_macroRuns.ran.insert({this, item->m_nEquipmentId}).second;
    // Depth includes this call, so calls 1 to 16 go on and the 17th is refused.
    if (t_macroRuns.depth > kMaxMacroNesting) return RULE_RESULT_FAILED;
    if (!first) return RULE_RESULT_UNCHANGED;

    m_ruleLogic.m_strRuleKind = L"Macro Rule";
    const CTypedPtrArray<CForwardOnlyRule>& rules = item->m_pModel->m_forwardRules;
    // Used for both the early scan and the loop, so the two can't disagree on which rules run.
    auto runs = [flags](const CForwardOnlyRule* rule) {
        return rule && (rule->m_dwFlags & FORWARDFLAG_MACRO) &&
               (!(uint32_t(rule->m_nPluginId) & MACRO_RESERVED) || (flags & VALIDATE_RESERVED_MACROS));
    };
    // Without a macro rule nothing is made: no snapshot of the design, which
    // would make every validation of a large design walk all of it.
    if (std::none_of(rules.begin(), rules.end(), runs)) return RULE_RESULT_UNCHANGED;
    // Taken once for the whole run: items added by an earlier rule still count as new when a later
    // rule selects its targets. The position is shared in the same way and lets a later rule lay
    // out items where the last layout ended.
    const MacroIdSet startIds = TopLevelIds();
    CPoint position(0, 0);
    bool failed = false;
    for (int i = 0; i < rules.GetSize(); ++i) {
        const CForwardOnlyRule* rule = rules[i];
        if (!runs(rule)) continue;
        if (!m_ruleLogic.EvaluateCondition(rule->m_strCondition, item, rule->m_nRuleId)) continue;
        bool ok = false;
        {
            // The inner block ends the keeper before the next rule's condition is evaluated, so
            // that condition sees the changed property as it was before this macro.
            ChangedPropertyKeeper keeper(m_ruleLogic);
            ok = RunMacroRule(*rule, item, startIds, position);
        }
        failed = !ok;
        if (failed && (flags & VALIDATE_STOP_ON_FAILURE)) break;
    }
    // On new items a tag serves to let later rules of the run find them, so it is cleared at the
    // end. Items that stood in the design before the run keep theirs.
    for (CEquipment* listed : m_equipment)
        if (listed && startIds.count(listed->m_nEquipmentId) == 0) listed->m_strSerialNum.Empty();
    return failed ? RULE_RESULT_FAILED : RULE_RESULT_UNCHANGED;
}

// Works in three steps: make something, choose the targets, then act on them through ExecuteMacro.
// The making branches exclude each other, with creation tested first, then discovery, then text.
bool CSiteDesignSet::RunMacroRule(const CForwardOnlyRule& rule, CEquipment* item, const MacroIdSet& startIds,
                                  CPoint& position) {
    // Taken anew for each rule, unlike startIds, so that the default target list holds what this
    // rule added and nothing from earlier rules.
    const MacroIdSet ownIds = TopLevelIds();
    const uint32_t options = uint32_t(rule.m_nPluginId);
    bool created = false;
    bool ok = false;
    CDrawItem* text = nullptr;
    if (options & (MACRO_CREATE | MACRO_CREATE_STEP)) {
        const int32_t productId = rules_detail::ReadInt32(rule.m_strPluginQty.GetString());
        CSiteDesignView* view = m_pOwnerSite ? m_pOwnerSite->m_pDesignView : nullptr;
        // A rule with just MACRO_CREATE_STEP also needs a view and a product number, though it
        // adds nothing.
        if (view == nullptr || productId == 0) return false;
        if (options & MACRO_CREATE) {
            if (t_macroRuns.creations >= kMaxMacroCreations) return false;
            // Counted before AddProduct, because validating the new product can run further
            // macros, and these must already see the higher count.
            ++t_macroRuns.creations;
            created = true;
            ok = view->AddProduct(productId, 0, ExpandHashPropertyTokens(rule.m_strInitConfig, item)) != nullptr;
        } else {
            ok = true;
        }
    } else if (options & MACRO_DISCOVER) {
        CDiscoverySupport discovery;
        if (discovery.Build(ExpandHashPropertyTokens(rule.m_strInitConfig, item), false, nullptr))
            discovery.Apply(this);
        ok = true;
    } else if (options & MACRO_DRAW_TEXT) {
        // The text joins the drawing before its place is known. ExecuteMacro later sets its
        // corners through the same pointer.
        text = new CDrawItem();
        text->m_nType = 1;
        text->m_dwFlags = 0x801841;
        text->m_strLabel = ExpandHashPropertyTokens(rule.m_strInitConfig, item);
        text->m_nOverId = m_nCurrentSpaceId;
        text->m_qwLayerCode = GetActiveLayerCode();
        // In both packed fields only the low 16 bits are set here; the high halves keep what the
        // constructor gave them.
        text->m_dwLineAngSize &= 0xFFFF0000u;
        text->m_dwTranRadius = (text->m_dwTranRadius & 0xFFFF0000u) | 1000u;
        m_drawItems.Add(text);
        ok = true;
    } else {
        ok = true;
    }

    // Targets are held as ids and not as pointers, because acting on one item runs validations
    // that may delete another.
    std::vector<MacroTarget> listA, listB;
    if (options & MACRO_SELECT) {
        SelectMacroItems(rule, item, listA, listB, startIds);
    } else {
        for (const CEquipment* listed : m_equipment)
            if (listed && ownIds.count(listed->m_nEquipmentId) == 0)
                listA.push_back({listed->m_nEquipmentId, listed->m_nEquipmentId, false});
    }
    // Evaluated after ok so that a failed create step acts on nothing.
    return ok && ExecuteMacro(rule, item, listA, listB, text, created, position);
}

// The first pass fills list A and the second, for connections only, list B. A placement string
// that can't be parsed ends the selection with what has been found so far. Zero for a product or
// an ordinal means no restriction.
void CSiteDesignSet::SelectMacroItems(const CForwardOnlyRule& rule, CEquipment* item,
                                      std::vector<MacroTarget>& listA, std::vector<MacroTarget>& listB,
                                      const MacroIdSet& startIds) {
    const uint32_t options = uint32_t(rule.m_nPluginId);
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !(options & MACRO_CONNECT)) break;
        uint64_t mask = 0;
        int32_t pn[2], qm[2];
        if (!rule.ParsePlacement(pass == 1, mask, pn, qm)) break;
        std::vector<MacroTarget>& out = pass == 0 ? listA : listB;
        const bool childrenOnly = (options & (pass == 0 ? MACRO_CHILDREN_A : MACRO_CHILDREN_B)) != 0;
        const bool exact = (options & (pass == 0 ? MACRO_EXACT_A : MACRO_EXACT_B)) != 0;
        int32_t productId = pn[0];
        const int32_t nth = pn[1];
        const int32_t pluginProduct = qm[0];
        const int32_t pluginNth = qm[1];

        std::vector<CEquipment*> candidates;
        // Product -1 stands for the macro's own item. The number is then set to 0 so that the
        // product filter lets the item through, while the tag and children filters still apply.
        const bool self = productId == -1;
        if (self) {
            candidates.push_back(item);
            productId = 0;
        } else {
            // Without the children-only bit only items added since the run began.
            for (CEquipment* listed : m_equipment)
                if (listed && (childrenOnly || startIds.count(listed->m_nEquipmentId) == 0))
                    candidates.push_back(listed);
        }
        int matches = 0;
        int pluginMatches = 0;
        for (CEquipment* candidate : candidates) {
            if (childrenOnly && (item == nullptr || candidate->m_nParent != item->m_nEquipmentId)) continue;
            if (!TagMatches(ReadTag(*candidate), mask, exact)) continue;
            if (productId != 0 && candidate->m_nProductId != productId) continue;
            // Counted after the filters, so the ordinal is a position among matching items, from
            // 1: with nth 2 the second match alone is taken.
            ++matches;
            if (nth != 0 && matches != nth) continue;
            const int32_t topId = self ? 0 : candidate->m_nEquipmentId;
            if (pluginProduct == 0) {
                out.push_back({topId, candidate->m_nEquipmentId, self});
                continue;
            }
            for (const CEquipment* plugin : candidate->m_plugins) {
                if (plugin == nullptr || plugin->m_nProductId != pluginProduct) continue;
                // Looks at direct plug-ins only, and the count runs on across candidates. With two
                // matching plug-ins under each of two candidates, pluginNth 3 takes the first one
                // of the second candidate. With pluginNth 0 the first match under each candidate
                // is taken.
                ++pluginMatches;
                if (pluginNth != 0 && pluginMatches != pluginNth) continue;
                if (self) {
                    // The macro's item may stand outside the list: its plug-in is found under it.
                    const CEquipment* top = GetTopLevelItem(item);
                    out.push_back({top ? top->m_nEquipmentId : 0, plugin->m_nEquipmentId, false});
                } else {
                    out.push_back({topId, plugin->m_nEquipmentId, false});
                }
                if (pluginNth == 0) break;
            }
        }
    }
}

// Carries out a rule on chosen targets. A connecting rule returns before any layout, effect or
// tag. Otherwise the start point is worked out first, a text rule ends there, and the remaining
// rules treat list A item by item.
bool CSiteDesignSet::ExecuteMacro(const CForwardOnlyRule& rule, CEquipment* item,
                                  const std::vector<MacroTarget>& listA, const std::vector<MacroTarget>& listB,
                                  CDrawItem* text, bool created, CPoint& position) {
    const uint32_t options = uint32_t(rule.m_nPluginId);
    if (options & MACRO_CONNECT) {
        int32_t mode = 0, cablePartId = 0;
        std::vector<int32_t> coreSignals;
        CString lengthText, unused;
        rule.GetMacroListParameters(mode, coreSignals, cablePartId, lengthText, unused);
        const bool byDefault = (options & MACRO_CONNECT_DEFAULT) != 0;
        // Without a list B there is nothing to connect, and the default option alone decides
        // whether that counts as success.
        if (listB.empty() && (mode == 1 || mode == 2)) return byDefault;
        const double length = rules_detail::ReadDouble(ExpandHashPropertyTokens(lengthText, item).GetString());
        // Each end is found again before each connection: a connection re-validates its items.
        auto connect = [&](const MacroTarget& a, const MacroTarget& b) {
            CEquipment* x = FindMacroTarget(a, item);
            CEquipment* y = FindMacroTarget(b, item);
            // An end that an earlier connection removed is not a failure, so the remaining pairs
            // are still tried.
            if (x == nullptr || y == nullptr) return true;
            return TryConnectAny(x, y, coreSignals, cablePartId, length, byDefault);
        };
        for (size_t i = 0; i < listA.size(); ++i) {
            const MacroTarget& x = listA[i];
            bool ok = true;
            // Mode 1 pairs by index and skips A items with no partner; mode 2 joins each A with
            // each B; modes 3 to 5 use A alone. For three items mode 3 makes 0-1, 0-2 and 1-2,
            // while mode 4 closes a ring with 0-1, 1-2 and 2-0. Mode 5 connects an item to itself.
            switch (mode) {
            case 1:
                if (i < listB.size()) ok = connect(x, listB[i]);
                break;
            case 2:
                for (size_t j = 0; j < listB.size() && ok; ++j) ok = connect(x, listB[j]);
                break;
            case 3:
                for (size_t j = i + 1; j < listA.size() && ok; ++j) ok = connect(x, listA[j]);
                break;
            case 4:
                ok = connect(x, listA[(i + 1) % listA.size()]);
                break;
            case 5:
                ok = connect(x, x);
                break;
            default:
                break;
            }
            if (!ok) return false;
        }
        return true;
    }

    int32_t kind = 0, hGap = 0, vGap = 0, xOffset = 0, yOffset = 0;
    uint64_t tagMask = 0;
    rule.GetMacroParameters(kind, hGap, vGap, xOffset, yOffset, tagMask);
    int32_t x = AddClampedInt(xOffset, 100);
    int32_t y = AddClampedInt(yOffset, 100);
    // Kind 0 starts at 100 plus the offset. Other kinds start at the macro item's top left corner
    // plus the offset, or for a wizard product at the view's origin plus 100 plus the offset.
    if (kind != 0) {
        if (item == nullptr || item->m_pModel == nullptr || !(item->m_pModel->m_dwProdFlag & PRODFLAG_WIZARD)) {
            x = AddClampedInt(item ? item->m_rcBlockView.left : 0, xOffset);
            y = AddClampedInt(item ? item->m_rcBlockView.top : 0, yOffset);
        } else {
            CPoint origin;
            if (GetDesignViewOrigin(m_pOwnerSite, origin)) {
                x = AddClampedInt(x, origin.x);
                y = AddClampedInt(y, origin.y);
            }
        }
        // An offset with bits above the low 16 is measured from where the last layout ended:
        // 0x10014 gives position.x + 20. It replaces the start computed above, separately for x
        // and y.
        if (uint32_t(xOffset) >> 16) x = AddClampedInt(xOffset & 0xFFFF, position.x);
        if (uint32_t(yOffset) >> 16) y = AddClampedInt(yOffset & 0xFFFF, position.y);
    }

    if (options & MACRO_DRAW_TEXT) {
        if (text == nullptr) return false;
        text->m_fLocX1 = x;
        text->m_fLocY1 = y;
        // For a text the two gaps serve as its width and height.
        text->m_fLocX2 = AddClampedInt(x, hGap);
        text->m_fLocY2 = AddClampedInt(y, vGap);
        return true;
    }

    // The grid is as near to square as the count allows: five items give three columns, so the
    // second row starts at index 3.
    const size_t columns = size_t(std::ceil(std::sqrt(double(listA.size()))));
    const int32_t startX = x;
    int32_t rowHeight = 0, columnWidth = 0;
    for (size_t i = 0; i < listA.size(); ++i) {
        const MacroTarget& target = listA[i];
        CEquipment* current = FindMacroTarget(target, item);
        if (current == nullptr) continue;
        // A rule that created its items has the multiplier applied to them below even if no effect
        // or part line touches them.
        bool touched = created;
        if (options & MACRO_EFFECTS) {
            if (!rule.m_strInitConfig.IsEmpty()) {
                m_ruleLogic.ApplyEffects(ExpandHashPropertyTokens(rule.m_strInitConfig, item), current, rule.m_nRuleId,
                                         2);
                touched = true;
            }
        } else if (options & MACRO_PART_LINES) {
            // Part lines that can't be placed don't fail the macro; the item just isn't marked as
            // touched.
            if (PlaceMacroPartLines(rule, item, current)) touched = true;
        }
        // Effects and placements run validations that may remove the target.
        if ((current = FindMacroTarget(target, item)) == nullptr) continue;

        // The reference points into the item found again just above and must not outlive the next
        // validation. The size is copied because the layout needs it after the move.
        CRect& rect = current->m_rcBlockView;
        const int32_t w = rect.Width(), h = rect.Height();
        // Kinds: 1 grid, 2 diagonal, 3 row, 4 column; others do not move the item.
        if (kind == 1 && i > 0 && columns > 0 && i % columns == 0) {
            // The step down uses the tallest item of the finished row, so rows of mixed heights
            // don't overlap.
            y = AddClampedInt(y, int64_t(vGap) + rowHeight);
            x = startX;
            rowHeight = 0;
        }
        if (kind >= 1 && kind <= 4) MoveRectTo(rect, x, y);
        // With hGap 10, a 40 wide item placed at x 100 puts the next one at 150.
        if (kind >= 1 && kind <= 3) x = AddClampedInt(x, int64_t(hGap) + w);
        if (kind == 2 || kind == 4) y = AddClampedInt(y, int64_t(vGap) + h);
        if (kind == 1 || kind == 3) rowHeight = std::max(rowHeight, h);
        if (kind == 4) columnWidth = std::max(columnWidth, w);

        if (touched && !(options & MACRO_NO_MULTIPLIER)) {
            // Passing the multiplier through as a change validates the item again, which can
            // remove it; hence the new search before the tag is written.
            ApplyPropertyChange(current, current->FindProperty(SYSPROP_QUANTITY_MULTIPLIER), nullptr,
                                VALIDATE_STOP_ON_FAILURE);
            if ((current = FindMacroTarget(target, item)) == nullptr) continue;
        }
        if (tagMask != 0) {
            uint64_t tag = tagMask;
            if (options & MACRO_TAG_OR) tag |= ReadTag(*current);
            CString tagText;
            rules_detail::WriteUInt64(tagText, tag);
            current->m_strSerialNum = tagText;
            // Copies patterned after this item get the same tag, so a later selection by tag finds
            // them together with it.
            if (current->IsInSyncedSet())
                for (CEquipment* copy : m_equipment)
                    if (copy && copy->m_nPatternAfterId == current->m_nEquipmentId && copy->IsPatternedCopy())
                        copy->m_strSerialNum = tagText;
        }
        if (options & MACRO_DETACH) current->DetachFromPattern();
    }
    // Hands the far edge to the next rule: past the widest item of a column, or below the tallest
    // of the last row. Kind 0 moved nothing and leaves the position alone.
    if (kind != 0) position = CPoint(AddClampedInt(x, columnWidth), AddClampedInt(y, rowHeight));
    return true;
}

// Places the parts listed in the rule's text on the target, one per line, as a part alone or as a
// part, a comma and a quantity. Lines are placed as they are read, so a false result can leave
// earlier ones in place.
bool CSiteDesignSet::PlaceMacroPartLines(const CForwardOnlyRule& rule, CEquipment* item, CEquipment* target) {
    const uint32_t options = uint32_t(rule.m_nPluginId);
    const bool alternatives = (options & MACRO_ALTERNATIVES) != 0;
    const bool byId = (options & MACRO_PART_IDS) != 0;
    // The bits above the low 21 of the rule id: 0x600001 gives 3. The unsigned cast stops a high
    // id from being shifted as a negative number.
    const int32_t manufacturer = int32_t(uint32_t(rule.m_nRuleId) >> 21);
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // Answers 0 when the store is absent, which ends the list with a failure.
    auto findPart = [&](const CString& number) -> int32_t {
        if (byId) return rules_detail::ReadInt32(number.GetString());
        return store ? store->FindPartByNumber(number, manufacturer, false, false) : 0;
    };
    for (const CString& raw : SplitLines(rule.m_strInitConfig)) {
        CString line = ExpandHashPropertyTokens(raw, item);
        line.Trim();
        // A blank line ends the list; lines after it are not read.
        if (line.IsEmpty()) break;
        uint32_t placement = OPTACC_ADD_TO_CURRENT | ((options & MACRO_ACCESSORIES) ? OPTACC_ACCESSORY : 0);
        int32_t partId = 0;
        double quantity = 1;
        int comma = line.Find(L',');
        if (comma < 0) {
            partId = findPart(line);
        } else {
            // The equals sign counts only in a line with a comma. Removing it shifts the text, so
            // the comma is found again: in =AB-1,4 it moves from index 5 to 4, giving part AB-1
            // and quantity 4.
            if (line.Find(L'=') >= 0) {
                line.Remove(L'=');
                placement &= ~OPTACC_ADD_TO_CURRENT;
                comma = line.Find(L',');
            }
            CString number = line.Left(comma);
            number.Trim();
            partId = findPart(number);
            quantity = rules_detail::ReadInt32(line.GetString() + comma + 1);
        }
        if (partId == 0) return false;
        const double left = ApplyOptionAccessories(target, partId, quantity, placement);
        // Without alternatives each line must be placed in full. With them the first line placed
        // in full ends the work, a line of which nothing was placed passes on to the next, and a
        // partly placed line fails.
        if (!alternatives) {
            if (left != 0) return false;
        } else {
            if (left == 0) return true;
            if (left != quantity) return false;
        }
    }
    return true;
}

// Runs one rule on one item without testing its condition. The target is marked as self, so the
// item needs no place in the top-level list.
bool CSiteDesignSet::ExecutePaste(CForwardOnlyRule* rule, CEquipment* item) {
    if (rule == nullptr || item == nullptr) return false;
    CPoint position(0, 0);
    return ExecuteMacro(*rule, item, {MacroTarget{0, item->m_nEquipmentId, true}}, {}, nullptr, false, position);
}
