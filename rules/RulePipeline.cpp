// The per-equipment rule pipeline: the entry points of a change, the driver
// that repeats the steps until the item is stable, the ordered steps and the
// design-wide checks that follow a change.

#include <vector>

#include "catalog/PartStatus.h"
#include "catalog/Product.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/CurrentControl.h"
#include "foundation/ErrorMsg.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "platform/base/MessageBox.h"
#include "platform/ui/AfxWnd.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"
#include "ui/SiteDesignView.h"

namespace {


const wchar_t kSyncedSetQuestion[] = L"Apply change to all other members of the synced set?";
const wchar_t kRestrictedText[] = L"Product is restricted access only!";
const wchar_t kNotForSaleText[] = L"Product is not available for sale!";

// The test relies on the racked mounting codes standing together, with MOUNTING_RACKED_AUTO lowest
// and MOUNTING_RACKED_CENTER highest; a code added between them counts as racked here.
bool IsRacked(int32_t mounting) { return mounting >= MOUNTING_RACKED_AUTO && mounting <= MOUNTING_RACKED_CENTER; }

bool IsUserItem(const CEquipment* item) {
    return item->m_nProductId == PRODUCTID_USER_ITEM || item->m_nProductId == PRODUCTID_USER_ENCLOSURE;
}

// The top-level item stands for the item; a family whose parent is gone stands for itself.
CEquipment* StandIn(const CSiteDesignSet& set, CEquipment* item) {
    CEquipment* top = set.GetTopLevelItem(item);
    return top ? top : item;
}

// Only the design's own list is searched, not the plug-ins inside its items. A null answer means
// the item has gone, so walks that keep ids can skip it instead of touching a stale pointer.
CEquipment* FindTopLevel(const CSiteDesignSet& set, int32_t id) {
    for (CEquipment* e : set.m_equipment)
        if (e && e->m_nEquipmentId == id) return e;
    return nullptr;
}

CEquipment* FindPlugin(const CEquipment& item, int32_t id) {
    for (CEquipment* e : item.m_plugins)
        if (e && e->m_nEquipmentId == id) return e;
    return nullptr;
}

// Applies a waiting mask source to its target: the target keeps only the
// options that share a bit with the mask.
void ApplyOptionMask(CProperty& source, CProperty& target) {
    const uint64_t mask = rules_detail::ReadUInt64(source.m_strValue.GetString());
    // The outcome is left on the source: 0 when a mask was applied, -1 when the mask is zero. A
    // zero mask leaves the target's options as they are instead of excluding them all.
    source.m_fValueMax = mask != 0 ? 0.0 : -1.0;
    if (mask == 0) return;
    bool excluded = false;
    for (CPropertyOption* option : target.m_options) {
        // With mask 6, an option with filter bits 4 stays and one with filter bits 1 is excluded.
        // An option without filter bits shares nothing with any mask, so it is excluded too.
        if (option == nullptr || (option->m_qwFilters & mask) != 0) continue;
        option->m_bExcluded = 1;
        excluded = true;
    }
    if (excluded) target.IsCurrentOptionValid();
}

// The item's properties in the model's order; properties the model does not
// list keep their order after them, so that nothing is lost.
void ReorderProperties(CEquipment& item) {
    if (item.m_pModel == nullptr) return;
    std::vector<CProperty*> own = item.m_properties.DetachAll();
    CTypedPtrArray<CProperty> ordered;
    for (const CProperty* definition : item.m_pModel->m_properties) {
        if (definition == nullptr) continue;
        // The loop variable is a reference, so setting it to null marks the slot in the detached
        // list as placed and the last loop skips it. Own ids 5, 9, 7 with a model listing 7, 5
        // give 7, 5, 9.
        for (CProperty*& property : own) {
            if (property && property->m_nPropertyId == definition->m_nPropertyId) {
                ordered.Add(property);
                property = nullptr;
                break;
            }
        }
    }
    for (CProperty* property : own)
        if (property) ordered.Add(property);
    item.m_properties = std::move(ordered);
}

// Restores what a validation changed on the way in when an exception (a
// cancelled product load, say) passes through it to its handler.
class CValidationState {
public:
    // Must be built after the depth of the top item was raised, because Restore lowers it once,
    // and before the first run touches the suspend count or the rule logic, whose values are taken
    // here.
    CValidationState(CSiteDesignSet& set, CEquipment& item, CEquipment& top)
        : m_set(set), m_item(item), m_top(top), m_nSuspendCount(set.m_nSuspendCount),
          m_pChanged(set.m_ruleLogic.m_pChangedProperty), m_strRuleKind(set.m_ruleLogic.m_strRuleKind) {}
    // Called only from the handler; the normal path lowers the depth itself. The suspend count is
    // set back to its saved value, not raised by one, because the exception may come before or
    // after the step that lowers it.
    void Restore() {
        m_item.m_bInRules = 0;
        m_item.m_bRerunRules = 0;
        --m_top.m_nRuleDepth;
        m_set.m_nSuspendCount = m_nSuspendCount;
        m_set.m_ruleLogic.m_pChangedProperty = m_pChanged;
        m_set.m_ruleLogic.m_strRuleKind = m_strRuleKind;
    }

private:
    CSiteDesignSet& m_set;
    CEquipment& m_item;
    CEquipment& m_top;
    int32_t m_nSuspendCount;
    CProperty* m_pChanged;
    CString m_strRuleKind;
};

const CSiteDesignView* DesignView(const CSite* site) { return site ? site->m_pDesignView : nullptr; }

int ViewMode(const CSite* site) {
    const CSiteDesignView* view = DesignView(site);
    return view ? view->m_nViewMode : DESIGNVIEW_MODE_DEFAULT;
}

}  // namespace

// ---- entry points ----

int CSiteDesignSet::CommitChange(uint32_t flags, const CString& change, CEquipment* item, CProperty* property,
                                 uint32_t* other) {
    (void)change;  // the change text is for the undo record; nothing here reads it
    // The cache is emptied before any rule runs, so the evaluations of this change start without
    // entries from before it. COMMIT_PASS_ON keeps the cache even if a clearing flag is set.
    if ((flags & COMMIT_CLEARS_EXPRESSIONS) && !(flags & COMMIT_PASS_ON) && m_pOwnerSite)
        m_pOwnerSite->m_expressionCache.clear();
    const int viewMode = ViewMode(m_pOwnerSite);

    int result = RULE_RESULT_UNCHANGED;
    // One branch runs at most, and the first flag in this order wins. Design checks on their own
    // leave the result at RULE_RESULT_UNCHANGED; the other two branches reach them through
    // ApplyPropertyChange.
    if (flags & COMMIT_APPLY_PROPERTY)
        result = ApplyPropertyChange(item, property, other, VALIDATE_STOP_ON_FAILURE);
    else if (flags & COMMIT_REVALIDATE)
        result = ApplyPropertyChange(item, nullptr, nullptr, VALIDATE_FULL);
    else if (flags & COMMIT_DESIGN_CHECKS)
        RunDesignChecks(0, 0, nullptr);

    if (!(flags & COMMIT_KEEP_LINE_ITEMS) && (viewMode == DESIGNVIEW_MODE_ALWAYS_REFRESH || (flags & COMMIT_STOP_ON_FAILURE)))
        InvalidateLineItems(nullptr);
    if (!(flags & COMMIT_NO_REFRESH) && theApp.m_pCurrentCtrl) theApp.m_pCurrentCtrl->RefreshViews(flags);
    return result;
}

// Questions and the size of the synced set are settled first, then the item is validated, then the
// rack members and the design-wide checks follow. The other argument is written only when there is
// no item.
int CSiteDesignSet::ApplyPropertyChange(CEquipment* item, CProperty* property, uint32_t* other, uint32_t flags) {
    if (item == nullptr) {
        if (other) *other &= ~PROPCHANGE_OTHER_MARK;
        return RULE_RESULT_UNCHANGED;
    }
    const int viewMode = ViewMode(m_pOwnerSite);
    bool syncedAnswer = false;  // belongs to this change only
    const int32_t id = property ? property->m_nPropertyId : 0;
    if (property) {
        // A generated count must be accepted by the item before anything else happens. A refusal
        // ends the change here, with no question asked, no rules run and no design checks.
        if ((property->m_dwFlags2 & PROPFLAG2_GENERATED_COUNT) && !item->ApplySlotCountProperty(property))
            return RULE_RESULT_FAILED;
        const bool asks = id == SYSPROP_STATUS || id == SYSPROP_EXTENDED_LABEL || id == SYSPROP_LABEL_OPTION ||
                          id == SYSPROP_MOUNTING;
        // Membership is asked of the top-level item. The message box comes last in the condition,
        // so the user sees it only for one of the four properties above, in a synced set, in a
        // view mode that allows the question.
        if (asks && viewMode != DESIGNVIEW_MODE_NO_SYNC_QUESTION && StandIn(*this, item)->IsInSyncedSet())
            syncedAnswer = AfxMessageBox(kSyncedSetQuestion, MB_YESNO | MB_ICONQUESTION) == IDYES;
        if (id == SYSPROP_CREATE_SYNCED_SET || id == SYSPROP_QUANTITY_MULTIPLIER) {
            ResizeSyncedSet(item, item->GetSyncedSetSize());
            // A multiplier that leaves one member means there is no set any more, so the property
            // that asks for a set is switched back to FALSE to agree with it.
            if (id == SYSPROP_QUANTITY_MULTIPLIER && item->GetSyncedSetSize() == 1)
                item->SetPropertyById(SYSPROP_CREATE_SYNCED_SET, L"FALSE", L"2");
        }
    }

    // The properties aspect is set whatever the user answers. A yes adds one more aspect: the
    // label option has its own, while status, extended label and mounting share one.
    uint32_t word = flags | VALIDATE_ASPECT_PROPERTIES;
    if (syncedAnswer) {
        if (id == SYSPROP_STATUS || id == SYSPROP_EXTENDED_LABEL || id == SYSPROP_MOUNTING)
            word |= VALIDATE_ASPECT_STATUS_LABEL_MOUNTING;
        else if (id == SYSPROP_LABEL_OPTION)
            word |= VALIDATE_ASPECT_LABEL;
    }

    m_nMaxOrderIndex = 0;
    // Cleared before the validation and read after it, so that the test for the plug-in combo
    // further down sees only what this change did.
    item->m_bPluginsChanged = 0;
    const int result = ValidateEquipment(item, property, word);

    if (result != RULE_RESULT_FAILED) {
        if (item->m_pModel && (item->m_pModel->m_dwProdFlag & PRODFLAG_RACK)) {
            // Validations add and remove items: walk the ids, skip the ones gone.
            std::vector<int32_t> members;
            for (const CEquipment* e : m_equipment)
                if (e && e->m_nContainerId == item->m_nEquipmentId && e->m_pModel &&
                    (e->m_pModel->m_dwModFlag & MODFLAG_RACK_MEMBER_RECHECK))
                    members.push_back(e->m_nEquipmentId);
            // The results of the members are dropped: a member that fails neither stops the walk
            // nor alters the result returned for the rack.
            for (int32_t memberId : members)
                if (CEquipment* member = FindTopLevel(*this, memberId))
                    ValidateEquipment(member, nullptr, VALIDATE_STOP_ON_FAILURE);
        }
        RunDesignChecks(0, 0, item);
    }

    if (item->m_bPluginsChanged && (result == RULE_RESULT_CHANGED || viewMode == DESIGNVIEW_MODE_ALWAYS_REFRESH) &&
        theApp.m_pCurrentCtrl) {
        CPluginCombo& combo = theApp.m_pCurrentCtrl->GetPluginCombo();
        // A timer id of zero means no timer is running. Changes that follow while one runs do not
        // start a second, and its tick count is left alone.
        if (combo.m_nTimerId == 0) {
            const UINT_PTR timer = combo.SetTimer(kPluginComboTimerId, kPluginComboTimerPeriod);
            combo.m_nTimerTicks = 0;
            combo.m_nTimerId = timer;
        }
    }
    item->m_bPluginsChanged = 0;
    return result;
}

// ---- the driver ----

int CSiteDesignSet::ValidateEquipment(CEquipment* item, CProperty* changed, uint32_t flags) {
    if (item == nullptr) return RULE_RESULT_UNCHANGED;
    // A rule can lead back to an item whose rules are still running. Nesting a second run inside
    // the first would work on half-changed state, so only a request is left and the caller gets
    // RULE_RESULT_UNCHANGED at once.
    if (item->m_bInRules) {
        // Running further up the call chain: that run goes round once more.
        item->m_bRerunRules = 1;
        return RULE_RESULT_UNCHANGED;
    }
    InvalidateLineItems(item);
    // The depth is counted on the top-level item, so nested validations that resolve to the same
    // top share one counter. It reaches zero only when the outermost of them finishes, which is
    // when the family's ports are brought up to date.
    CEquipment* top = StandIn(*this, item);
    ++top->m_nRuleDepth;

    CValidationState state(*this, *item, *top);
    int combined = RULE_RESULT_UNCHANGED;
    try {
        // A rule that asks again on every run (a damaged project) must not hold
        // the user interface for ever: the runs are bounded.
        CProperty* runChanged = changed;
        for (int runs = 0; runs < kMaxRuleRuns; ++runs) {
            item->m_bRerunRules = 0;
            item->m_bInRules = 1;
            const int r = ApplyRulesToEquipment(item, runChanged, flags);
            // The first result other than unchanged is kept, except that a failure replaces it.
            // Unchanged, changed, unchanged gives changed; changed, failed, changed gives failed.
            if (combined == RULE_RESULT_UNCHANGED || r == RULE_RESULT_FAILED) combined = r;
            item->m_bInRules = 0;
            if (!item->m_bRerunRules) break;
            // Later runs have no changed property, since the first run already carried it into the
            // item. Keeping it would repeat one-time work: a change of units would turn 10 in into
            // 25.4 cm and then into 64.52.
            runChanged = nullptr;
        }
        // The loop may end at its bound with a request still set; it is dropped so that it does
        // not outlive this validation.
        item->m_bRerunRules = 0;
    } catch (...) {
        state.Restore();
        throw;
    }

    // Lowered before the early return below, so that a failure leaves the counter balanced, and
    // before the tests for zero, which would otherwise not hold for the outermost call.
    --top->m_nRuleDepth;
    if (combined == RULE_RESULT_FAILED && (flags & VALIDATE_STOP_ON_FAILURE)) return RULE_RESULT_FAILED;

    if (top->m_nRuleDepth == 0) top->CollectPluginPorts(nullptr);
    if (flags & VALIDATE_ASPECT_MASK) PropagateToSyncedSet(flags, item, nullptr);
    if (top->m_nRuleDepth == 0) {
        RemoveDanglingConnections();
        top->UpdatePortUsageCounts();
    }
    if (combined != RULE_RESULT_FAILED) {
        // The issue is written both ways: set while the configuration is incomplete and lifted
        // once it is complete. After a failure this is not reached, so the earlier state of the
        // issue stays.
        const bool complete = item->IsConfigurationComplete(false, 0, false);
        SetConfigurationIssue(m_pOwnerSite ? m_pOwnerSite->m_nSiteId : 0, item->m_nEquipmentId,
                              ERRORMSG_INCOMPLETE, item, !complete, 0);
    }
    m_ruleLogic.m_strRuleKind.Empty();
    return combined;
}

// ---- the steps ----

int CSiteDesignSet::ApplyRulesToEquipment(CEquipment* item, CProperty* changed, uint32_t flags) {
    if (item == nullptr) return RULE_RESULT_UNCHANGED;
    // Without this flag a failing step neither skips the steps after it nor shows in the result:
    // the run ends as changed or unchanged. RULE_RESULT_FAILED comes back only when the flag is
    // set.
    const bool stop = (flags & VALIDATE_STOP_ON_FAILURE) != 0;
    // Children and plug-ins get this bit alone. The aspects for the synced set, the second kind of
    // environment rules and the reversed order apply to the item itself and are not handed down.
    const uint32_t stopOnly = flags & VALIDATE_STOP_ON_FAILURE;
    CProduct* model = item->m_pModel;
    bool changedMark = false;
    bool failed = false;        // a step returned -1 with stop: the rest is skipped
    int last = RULE_RESULT_UNCHANGED;  // the result of the last rule step run
    auto take = [&](int r) {
        last = r;
        if (r == RULE_RESULT_CHANGED) changedMark = true;
        if (r == RULE_RESULT_FAILED && stop) failed = true;
    };

    // 1. What the geometry step compares with.
    const double height = item->m_fHeight;
    const double width = item->m_fWidth;
    const int32_t viewSize = item->m_nViewSelection;

    // 2. A changed special property goes into the item's fields.
    bool mountingChanged = false;
    // Step 2 overwrites the mounting, so the old value is kept here for step 14, which must know
    // where the item came from.
    const int32_t oldMounting = item->m_nMounting;
    if (changed) {
        const int32_t code = ReadDecimalInt(changed->m_strCode);
        switch (changed->m_nPropertyId) {
        case SYSPROP_STATUS:
            if (item->m_nEquipStatus != code) item->m_nEquipStatus = code;
            break;
        case SYSPROP_ID_NUMBER: {
            int32_t number = ReadDecimalInt(changed->m_strValue);
            // Every negative number becomes -1, so -7 and -1 are stored alike.
            if (number < 0) number = -1;
            if (item->m_nLabelNumber != number) item->m_nLabelNumber = number;
            break;
        }
        case SYSPROP_LABEL_OPTION:
            // The field's old bits are cleared and the code is merged in without shifting or
            // masking. The code must therefore already lie within the mask; other bits in it would
            // set unrelated flags.
            if (item->m_nProductId != PRODUCTID_PATH_ENDPOINT)
                item->m_dwEquipFlags = (item->m_dwEquipFlags & ~EQUIPFLAG_LABEL_OPTION_MASK) | uint32_t(code);
            break;
        case SYSPROP_LABEL_LOCATION:
            if (item->m_nProductId != PRODUCTID_PATH_ENDPOINT)
                item->m_dwEquipFlags = (item->m_dwEquipFlags & ~EQUIPFLAG_LABEL_LOCATION_MASK) | uint32_t(code);
            break;
        case SYSPROP_MOUNTING:
            item->m_nMounting = code;
            mountingChanged = code != oldMounting;
            break;
        default:
            if (!IsUserItem(item)) break;
            if (changed->m_nPropertyId == PROPERTYID_UNITS) {
                ConvertItemUnits(item);
            } else if (changed->m_nPropertyId == 62 || changed->m_nPropertyId == 63 || changed->m_nPropertyId == 64 ||
                       changed->m_nPropertyId == 66) {
                item->m_dwEquipFlags2 |= EQUIPFLAG2_RECHECK_CONNECTIONS;
            }
            break;
        }
    }

    // 3. The model binding; every plug-in starts pending.
    changedMark = item->RevalidateAgainstModel();
    // The mark is set on all plug-ins before the rules run and is acted on in step 13. A rule step
    // that wants to keep a plug-in has to lift the mark before then.
    for (CEquipment* plugin : item->m_plugins)
        if (plugin) plugin->m_bPendingRemoval = 1;
    // Having any plug-in is enough to report a change, even if the same plug-ins survive the
    // rules.
    if (!item->m_plugins.IsEmpty()) changedMark = true;

    // 4 and 5. Definitions from the model; option masks in the same walk.
    const bool standalone = item->IsStandalonePlugin();
    CProperty* maskSource = nullptr;
    for (CProperty* property : item->m_properties) {
        if (property == nullptr) continue;
        property->RefreshFromCatalog(model ? model->FindProperty(property->m_nPropertyId) : nullptr);
        if (standalone && IsSystemPropertyId(property->m_nPropertyId) && property->m_nPropertyId != SYSPROP_STATUS)
            property->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
        // A source waits for a later property whose id equals its m_fValueMin, so it must stand
        // before its target. The target is tested before it may become a source itself, which lets
        // masks chain. A second source met first replaces the one waiting.
        if (maskSource && IsEqual(double(property->m_nPropertyId), maskSource->m_fValueMin)) {
            ApplyOptionMask(*maskSource, *property);
            maskSource = nullptr;
        }
        if (property->m_dwPropFlagsDef & PROPFLAGDEF_MASK_SOURCE) maskSource = property;
    }

    // 6. The order a rule asked for.
    if (item->m_dwEquipFlags2 & EQUIPFLAG2_REORDER_PROPERTIES) {
        ReorderProperties(*item);
        // Cleared after use, so one request reorders once. The option masks above have by then
        // worked on the old order.
        item->m_dwEquipFlags2 &= ~EQUIPFLAG2_REORDER_PROPERTIES;
    }

    // 7. Lift the suspension (restored at step 19) and put the changed property in view.
    --m_nSuspendCount;
    // From here to step 19 there must be no return: the suspend count is lowered and is raised
    // again only there. A failing step sets the failed mark and falls through; an exception is
    // handled by CValidationState.
    m_ruleLogic.m_pChangedProperty = changed;

    // 8. Environment rules never fail.
    if (ApplyEnvironmentRules(item, (flags & VALIDATE_ENVIRONMENT_KIND2) != 0, false)) changedMark = true;

    // 9-12.
    take(ApplyConfigurationTrees(item, 0));
    if (!failed) take(ApplyInterPropertyRules(item, 0, flags));
    if (!failed) take(ApplyConfigurationTrees(item, 1));
    if (!failed) take(ApplyPropertyToObjectRules(item, flags));

    // 13. The plug-ins no rule kept go; the to/from rules both ways.
    m_ruleLogic.m_pChangedProperty = changed;
    if (!failed) {
        // Removal waits until the configuration trees and the property-to-object rules have had
        // their chance to keep a plug-in. It is skipped after a stopping failure, when some of
        // those rules may not have run.
        RemovePendingPlugins(item);
        const int first = (flags & VALIDATE_REVERSE_FIRST) ? 2 : 1;
        take(ApplyPropertyToFromObjectRules(item, first));
        // The two directions are numbered 1 and 2, so 3 - first is the other one: 1 is followed by
        // 2, and 2 by 1.
        if (!failed) take(ApplyPropertyToFromObjectRules(item, 3 - first));
    }

    // 14. Geometry and mounting.
    if ((model && (model->m_dwModFlag & MODFLAG_PART_BY_PROPERTIES)) || item->m_nViewSelection != viewSize ||
        !IsEqual(item->m_fHeight, height) || !IsEqual(item->m_fWidth, width))
        item->UpdateViewRects();
    // Read again instead of using the code from step 2, because the rules in between may have set
    // another mounting.
    const int32_t newMounting = item->m_nMounting;
    if (last != RULE_RESULT_FAILED && mountingChanged && !IsRacked(newMounting)) {
        const bool wasRacked = IsRacked(oldMounting);
        if (wasRacked && newMounting != MOUNTING_UNKNOWN) {
            item->m_fSvPositionX = 0;
            item->m_fSvPositionY = 0;
        } else if (const CSiteDesignView* view = DesignView(m_pOwnerSite); oldMounting == MOUNTING_UNKNOWN && view) {
            CRect& rack = item->m_rcRackView;
            // The width is taken before the left edge moves. A rectangle from 100 to 160 keeps its
            // 60: the new right edge is the new left edge plus 60.
            const int rackWidth = rack.Width();
            rack.left = view->m_nScrollPosX + kPixelsPerUnit;
            rack.right = rack.left + rackWidth;
        }
        SetMounting(item, newMounting, wasRacked);
    }

    // 15. Property group states and the slot-count property.
    item->UpdatePropertyGroupStates();
    item->ApplySlotCountProperty(nullptr);

    // 16. Inter-property rules, first pass.
    if (!failed) take(ApplyInterPropertyRules(item, 1, flags));

    // 17. Children, then plug-ins. Validations add and remove items: each walk
    // goes over the ids it started with and skips the ones gone.
    bool childFailed = false;
    if (item->m_bRevalidateChildren) {
        std::vector<int32_t> children;
        for (const CEquipment* e : m_equipment)
            if (e && e->m_nParent == item->m_nEquipmentId) children.push_back(e->m_nEquipmentId);
        for (int32_t childId : children) {
            CEquipment* child = FindTopLevel(*this, childId);
            if (child == nullptr) continue;
            // The request is passed on to the child, so its own run goes on to its children and
            // the walk reaches the whole tree below the item. Each level clears its mark when its
            // walk ends.
            child->m_bRevalidateChildren = 1;
            if (ValidateEquipment(child, nullptr, stopOnly) == RULE_RESULT_FAILED) {
                childFailed = true;
                if (stop) break;
            }
        }
        item->m_bRevalidateChildren = 0;
    }
    if (item->m_bRevalidatePlugins) {
        std::vector<int32_t> plugins;
        // When a child has failed and the run must stop, the list stays empty and no plug-in is
        // validated, but the mark on the item is still cleared below.
        if (!(childFailed && stop))
            for (const CEquipment* e : item->m_plugins)
                if (e) plugins.push_back(e->m_nEquipmentId);
        for (int32_t pluginId : plugins) {
            CEquipment* plugin = FindPlugin(*item, pluginId);
            if (plugin == nullptr) continue;
            plugin->m_bRevalidatePlugins = 1;
            if (ValidateEquipment(plugin, nullptr, stopOnly) == RULE_RESULT_FAILED) {
                childFailed = true;
                if (stop) break;
            }
        }
        item->m_bRevalidatePlugins = 0;
    }
    // Only a stopping failure passes from children and plug-ins to the item. A change reported by
    // one of them does not mark the item as changed.
    if (childFailed && stop) failed = true;

    // 18. Macro rules, with the changed property in view, and the ports' traffic conditions.
    m_ruleLogic.m_pChangedProperty = changed;
    // The changed property had to be put back just above: the nested validations of step 17 share
    // this rule logic, and each run clears the property in its step 19.
    if (!failed) {
        take(ApplyMacroRules(item, flags));
        if (!failed && CheckPortTrafficConditions(item)) changedMark = true;
    }

    // 19. The changed property out of view; the suspension of step 7 restored, on a failure too.
    m_ruleLogic.m_pChangedProperty = nullptr;
    ++m_nSuspendCount;
    // A failed run ends after the suspension is restored but before the run is counted, so
    // m_nRuleRunCount counts completed runs only.
    if (failed) return RULE_RESULT_FAILED;

    // 20. Results not used.
    item->RemoveInvalidAccessories(ADDON_TYPE_SPARE);
    item->RemoveInvalidAccessories(ADDON_TYPE_ACCESSORY);
    ApplySubPartRules(item);
    ApplyInterPropertyRules(item, 2, flags);

    // 21. Availability.
    if (!item->IsStandalonePlugin()) {
        // The item's own part status comes first; the catalog is asked only when that status is
        // neither of the two. If nothing applies, the message is left as the rules set it.
        if (item->m_nPartStatus == PARTSTATUS_RESTRICTED) {
            item->m_strRuleMessage = kRestrictedText;
        } else if (item->m_nPartStatus == PARTSTATUS_NOT_FOR_SALE) {
            item->m_strRuleMessage = kNotForSaleText;
        } else if (CProductSpecSet* store = theApp.m_pProductSpecSet) {
            const int32_t verdict = store->CheckAvailability(item->m_nProductId, store->m_catalogRoots, nullptr);
            if (verdict == AVAILABILITY_RESTRICTED)
                item->m_strRuleMessage = kRestrictedText;
            else if (verdict == AVAILABILITY_NOT_FOR_SALE)
                item->m_strRuleMessage = kNotForSaleText;
        }
    }

    // 22. An access point's radios.
    if (item->IsAccessPoint()) item->RebuildRadios(false);

    // 23. Count the run.
    ++item->m_nRuleRunCount;
    return changedMark ? RULE_RESULT_CHANGED : RULE_RESULT_UNCHANGED;
}

// ---- design-wide checks and unit conversion ----

void CSiteDesignSet::RunDesignChecks(int consumableOption, int secondOption, CEquipment* item) {
    // A non-zero lock skips the notifications and both checks, without any sign to the caller.
    if (m_nCheckLock != 0) return;
    CWaitCursor wait;
    m_ruleLogic.m_pSite = m_pOwnerSite;
    if (theApp.m_pDoc) theApp.m_pDoc->ProcessNotifications(m_pOwnerSite);
    CheckConnectionIssues(item, secondOption);
    ApplyConsumableRules(consumableOption);
}

void CSiteDesignSet::ConvertItemUnits(CEquipment* item) {
    if (item == nullptr || !IsUserItem(item)) return;
    // The units property already holds the new choice while the numbers are still in the old
    // units. Metric therefore means converting from pounds and inches, otherwise from kilograms
    // and centimetres.
    const bool metric = item->GetPropertyText(PROPERTYID_UNITS, true) == L"2";
    std::vector<int32_t> ids{51, 52, 3, 4, 49};
    if (item->m_nProductId == PRODUCTID_USER_ENCLOSURE) ids.insert(ids.end(), {5, 6, 7, 8});
    for (int32_t id : ids) {
        const CProperty* property = item->FindProperty(id);
        if (property == nullptr) continue;
        const double value = ReadDecimal(property->m_strValue);
        // Zero is the same in either unit, so such a property keeps its text exactly as it is.
        if (IsZero(value)) continue;
        const bool weight = id == 51 || id == 52;
        const int32_t from = weight ? (metric ? UNIT_LB : UNIT_KG) : (metric ? UNIT_IN : UNIT_CM);
        const int32_t to = weight ? (metric ? UNIT_KG : UNIT_LB) : (metric ? UNIT_CM : UNIT_IN);
        // Rounded to two decimals, so switching back and forth can drift: 1 lb becomes 0.45 kg,
        // which returns as 0.99 lb.
        const double converted = RoundHalfAway(ConvertUnits(from, to, value) * 100.0) / 100.0;
        const CString text = DoubleToString(converted);
        item->SetPropertyById(id, text, text);
    }
}
