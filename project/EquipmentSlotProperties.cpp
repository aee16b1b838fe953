// Slot-configuration groups of an instance: the generated count properties,
// their counts kept in step with the slot lists, a changed count spread over
// free compatible slots, the groups' shown and hidden members; value limits;
// linked properties.

#include <algorithm>
#include <vector>

#include "catalog/Product.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/PipelineFlags.h"

namespace {

// Manages property groups in which a header is followed by generated count properties and then by
// slot lists. Expanding a group creates one count per slot option, and the counts are filled by
// tallying what the slot lists currently hold. In the other direction, an edited count is spread
// over the slot lists, after checks on how many are available and compatible. Group membership
// rests purely on position in m_properties, from one header to the next, so insertions must keep
// that order. The last methods check values against their lower limit and copy values, and plug-in
// aspects, between linked properties.
constexpr uint32_t kLowHalf = 0xFFFF;  // generated ids count in the header's low 16 bits

bool IsHeader(const CProperty* p) { return (p->m_dwFlags2 & PROPFLAG2_GROUP_HEADER) != 0; }
bool IsSlotList(const CProperty* p) { return (p->m_dwFlags2 & PROPFLAG2_SLOT_LIST) != 0; }
bool IsCount(const CProperty* p) { return (p->m_dwFlags2 & PROPFLAG2_GENERATED_COUNT) != 0; }
bool IsExpanded(const CProperty* p) { return (p->m_dwPropFlagsDef & PROPFLAGDEF_GROUP_EXPANDED) != 0; }

// Compared as unsigned with both ends included, so a negative id is treated as a very large one.
bool IsReservedId(int32_t id) {
    return uint32_t(id) >= kReservedPropertyIdFirst && uint32_t(id) <= kReservedPropertyIdLast;
}

// The group of the property at index: from the header before it (or the start) to the next header.
void GroupBounds(const CTypedPtrArray<CProperty>& properties, int index, int& first, int& end) {
    // With headers at 0 and 4, index 2 gives first 0 and end 4; end is exclusive. A header passed
    // as index is its own first.
    first = index;
    while (first > 0 && !IsHeader(properties[first])) --first;
    end = index + 1;
    while (end < properties.GetSize() && !IsHeader(properties[end])) ++end;
}

// The slot list's option that the count property stands for, when it is enabled and offered to the item.
CPropertyOption* CompatibleOption(CEquipment* item, CProperty* slotList, const CProperty* count) {
    // A count keeps its option id as decimal text in m_strCodeDef, written by MakeCountProperty.
    CPropertyOption* option = slotList->FindOption(ReadDecimalInt(count->m_strCodeDef));
    if (option == nullptr || !option->m_bEnabled || !option->IsAvailable(item, slotList, OPTION_AVAILABLE_FOR_ITEM))
        return nullptr;
    return option;
}

bool IsFixedSlot(const CProperty* p) { return p->m_strCode == FormatString(L"%d", kSlotOptionFixed); }

// Returns a new object that the caller must place in a list. The link to the slot lists is
// textual: the option id goes into m_strCodeDef and, for a number count, the option label goes
// into the tooltip, which the tally compares with slot values.
CProperty* MakeCountProperty(const CProperty& header, const CPropertyOption& option, int32_t id) {
    auto* count = new CProperty;
    count->m_nPropertyId = id;
    count->m_nProductId = header.m_nProductId;
    count->m_nModelVer = header.m_nModelVer;
    count->m_nClientId = header.m_nPropertyId;
    count->m_strLabel = option.m_strLabel;
    count->m_strCodeDef = FormatString(L"%d", option.m_nOptionId);
    count->m_nGroupId = header.m_nGroupId;
    count->m_strGroupLabel = header.m_strGroupLabel;
    count->m_nGroupSequence = header.m_nGroupSequence;
    uint32_t flags2 = PROPFLAG2_GENERATED_COUNT;
    if (option.m_dwFlags & OPTFLAG_GROUP_HEADER) {
        count->m_strTooltip = option.m_strTooltip;
        // A heading option does not get the integer type, which is what ApplySlotCountProperty
        // looks for when it sums and distributes counts.
        count->m_nDataType = 10;
        count->m_dwPropFlagsDef |= PROPDEF_COUNT_HEADER;
    } else {
        count->m_strTooltip = option.m_strLabel;
        count->m_nDataType = PROPTYPE_INTEGER;
        count->m_dwPropFlagsDef |= PROPDEF_COUNT_NUMBER;
        count->m_nPartId = option.m_nPartId;
        if (option.m_dwFlags & OPTFLAG_PART_LABEL) flags2 |= PROPFLAG2_PART_LABEL | PROPFLAG2_PART_ON_TOOLTIP;
        if (option.m_dwFlags & OPTFLAG_PART_PRICE) flags2 |= PROPFLAG2_PART_PRICE | PROPFLAG2_PART_ON_TOOLTIP;
        if (option.m_dwFlags & OPTFLAG_PART_ON_TOOLTIP) flags2 |= PROPFLAG2_PART_ON_TOOLTIP;
        if (option.m_dwFlags & OPTFLAG_LOGS_PART_CHANGE) flags2 |= PROPFLAG2_LOGS_PART_CHANGE;
    }
    if (option.m_nOptionId == kSlotOptionFixed) count->m_dwPropFlagsDef |= PROPFLAG_READONLY;
    count->m_dwPropFlagsCur = count->m_dwPropFlagsDef;
    count->m_dwFlags2 = flags2;
    // A placeholder until ApplySlotCountProperty(nullptr) writes the real tally.
    count->m_strValue = L"0";
    return count;
}

}  // namespace

// With a header, toggles that group; without one, puts every selected group into the state given
// by collapse.
void CEquipment::ExpandGeneratedProperties(CProperty* header, bool expandedOnly, bool collapse) {
    if (header == nullptr) {
        // The headers are gathered first because expanding a group inserts into m_properties,
        // which would disturb a running loop.
        std::vector<CProperty*> headers;
        for (CProperty* p : m_properties)
            if (p && IsHeader(p) && (!expandedOnly || IsExpanded(p))) headers.push_back(p);
        for (CProperty* h : headers) {
            if (m_properties.Find(h) < 0) continue;
            // Sets the opposite of the wanted state, since the call below toggles it. With
            // collapse false the flag is cleared, so the toggle expands the group and creates
            // missing counts on the way.
            SetFlag(h->m_dwPropFlagsDef, PROPFLAGDEF_GROUP_EXPANDED, collapse);
            ExpandGeneratedProperties(h, false, false);
        }
        return;
    }
    const int index = m_properties.Find(header);
    if (index < 0) return;
    if (!IsExpanded(header)) {
        int firstSlot = -1;
        bool haveCounts = false;
        // Counts sit in front of the first slot list, so the search can end there.
        for (int i = index + 1; i < m_properties.GetSize() && !IsHeader(m_properties[i]); ++i) {
            if (IsSlotList(m_properties[i])) {
                firstSlot = i;
                break;
            }
            if (IsCount(m_properties[i])) haveCounts = true;
        }
        if (firstSlot >= 0 && !haveCounts) {
            // The highest low half is taken over all properties of the instance, not just this
            // group, so new ids do not collide. With header id 0x00030001 and a largest low half
            // of 0x0012, the first count gets 0x00030013.
            uint32_t largest = 0;
            for (const CProperty* p : m_properties)
                if (!IsReservedId(p->m_nPropertyId)) largest = std::max(largest, uint32_t(p->m_nPropertyId) & kLowHalf);
            const CProperty* source = m_properties[firstSlot];
            const uint32_t high = uint32_t(header->m_nPropertyId) & ~kLowHalf;
            // Inserting at a moving position keeps the option order: with the first slot list at
            // 3, two counts land at 3 and 4 and the list moves to 5.
            int at = firstSlot;
            for (const CPropertyOption* option : source->m_options) {
                if (option->m_strLabel.CompareNoCase(L"none") == 0) continue;
                if (largest >= kLowHalf) break;  // the ids would leave the header's half
                m_properties.InsertAt(at++, MakeCountProperty(*header, *option, int32_t(high | ++largest)));
            }
            ApplySlotCountProperty(nullptr);
        }
    }
    // Must come before the update, which reads this flag to decide what is shown.
    header->m_dwPropFlagsDef ^= PROPFLAGDEF_GROUP_EXPANDED;
    UpdatePropertyGroupStates();
}

// Leaves the selected groups expanded, here and in all nested plug-ins; expandedOnly limits this
// to groups already open, which then gain any missing counts.
void CEquipment::ApplyPropertiesRecursive(bool expandedOnly) {
    ExpandGeneratedProperties(nullptr, expandedOnly, false);
    for (CEquipment* plugin : m_plugins)
        if (plugin) plugin->ApplyPropertiesRecursive(expandedOnly);
}

// Walks the list once, remembering the latest header. It only adds hidden and read-only bits to
// the current flags and does not clear them.
void CEquipment::UpdatePropertyGroupStates() {
    const CProperty* header = nullptr;
    for (int i = 0; i < m_properties.GetSize(); ++i) {
        CProperty* p = m_properties[i];
        if (IsHeader(p)) {
            header = p;
            continue;
        }
        // Properties before the first header, and ordinary members without one of these flags, are
        // left as they are.
        if (header == nullptr ||
            !(p->m_dwFlags2 & (PROPFLAG2_SLOT_LIST | PROPFLAG2_EXPANDED_ONLY | PROPFLAG2_COLLAPSED_ONLY |
                               PROPFLAG2_GENERATED_COUNT)))
            continue;
        const bool expanded = IsExpanded(header);
        if (IsSlotList(p)) SetFlag(p->m_dwPropFlagsDef, PROPFLAGDEF_GROUP_EXPANDED, expanded);
        // A hidden header hides its special members whatever the expanded state.
        if (header->m_dwPropFlagsCur & PROPFLAG_HIDDEN) {
            p->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
        } else if (expanded) {
            if (p->m_dwFlags2 & PROPFLAG2_COLLAPSED_ONLY) p->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
            if (IsCount(p)) {
                // Being offered needs an available slot list as well as an available option, while
                // enabled looks at the option alone. An option found in no list of the group
                // leaves both false, so its count becomes hidden and read-only.
                bool offered = false;
                bool enabled = false;
                for (int j = i + 1; j < m_properties.GetSize() && !IsHeader(m_properties[j]); ++j) {
                    CProperty* slotList = m_properties[j];
                    if (!IsSlotList(slotList)) continue;
                    CPropertyOption* option = slotList->FindOption(ReadDecimalInt(p->m_strCodeDef));
                    if (option == nullptr) continue;
                    if (option->m_bEnabled) enabled = true;
                    if (slotList->IsAvailable(this, false) &&
                        option->IsAvailable(this, slotList, OPTION_AVAILABLE_FOR_ITEM))
                        offered = true;
                }
                if (!offered) p->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
                if (!enabled) p->m_dwPropFlagsCur |= PROPFLAG_READONLY;
            }
        } else if (p->m_dwFlags2 & (PROPFLAG2_EXPANDED_ONLY | PROPFLAG2_GENERATED_COUNT)) {
            p->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
        }
    }
}

// Given null, recounts from the slot lists; given a count, pushes the group's counts out to them.
// False means the requested counts could not be placed and the user was told.
bool CEquipment::ApplySlotCountProperty(CProperty* property) {
    if (property == nullptr) {
        std::vector<int> counts(m_properties.GetSize(), 0);
        for (int i = 0; i < m_properties.GetSize(); ++i) {
            const CProperty* p = m_properties[i];
            if (!IsSlotList(p)) continue;
            // Each slot list adds one to the nearest earlier count whose tooltip equals its value.
            // Two lists holding A and one holding B give 2 and 1; a count with no match is written
            // as 0.
            for (int j = i - 1; j >= 0; --j)
                if (IsCount(m_properties[j]) && m_properties[j]->m_strTooltip == p->m_strValue) {
                    ++counts[j];
                    break;
                }
        }
        for (int i = 0; i < m_properties.GetSize(); ++i)
            if (IsCount(m_properties[i])) m_properties[i]->m_strValue = FormatString(L"%d", counts[i]);
        return true;
    }
    const int index = m_properties.Find(property);
    // A property that is not a generated count needs no distribution and is accepted as it is.
    if (index < 0 || !IsCount(property)) return true;

    // 1. The group.
    int first = 0, end = 0;
    GroupBounds(m_properties, index, first, end);
    std::vector<CProperty*> countProperties;
    std::vector<CProperty*> slotLists;
    int64_t total = 0;
    for (int i = first; i < end; ++i) {
        CProperty* p = m_properties[i];
        if (IsCount(p) && p->m_nDataType == PROPTYPE_INTEGER) {
            countProperties.push_back(p);
            total += ReadDecimalInt(p->m_strValue);
        }
        if (IsSlotList(p)) slotLists.push_back(p);
    }
    // Fixed slots are included here, as their count is included in total. With four available
    // slots, counts of 3 and 1 pass, while 3 and 2 are refused before any slot list is touched.
    int available = 0;
    for (CProperty* slotList : slotLists) available += slotList->IsAvailable(this, false) ? 1 : 0;

    // 2. More modules asked for than slots offered: refused.
    if (available < total) {
        AfxMessageBox(FormatString(L"Cannot set value to %s because that will exceed the number of available slots.",
                                   property->GetDisplayValue(false)),
                      MB_OK | MB_ICONERROR);
        return false;
    }

    // 3. Fewest compatible slots first.
    std::vector<std::pair<int, CProperty*>> order;
    // Counts with few choices must go first. If A fits slots 1 and 2 but B fits only slot 1, B
    // takes slot 1 and A still finds slot 2; the other way round A would take slot 1 and B would
    // fail.
    for (CProperty* count : countProperties) {
        int compatible = 0;
        for (CProperty* slotList : slotLists)
            if (!IsFixedSlot(slotList) && CompatibleOption(this, slotList, count)) ++compatible;
        order.emplace_back(compatible, count);
    }
    // The stable sort keeps list order among counts with equally many compatible slots.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    // 4. Every slot list that is not fixed starts from its default.
    for (CProperty* slotList : slotLists)
        if (!IsFixedSlot(slotList)) {
            // Step 5 recognises a free slot by its default value, so earlier choices must be wiped
            // before the counts are dealt out again.
            slotList->m_strValue = slotList->m_strValueDef;
            slotList->m_strCode = slotList->m_strCodeDef;
        }

    // 5. Each count in that order fills the free compatible slot lists.
    for (const auto& entry : order) {
        CProperty* count = entry.second;
        // Fixed slots were not reset above, so their count has nothing to place.
        if (count->m_strCodeDef == FormatString(L"%d", kSlotOptionFixed)) continue;
        int64_t n = ReadDecimalInt(count->m_strValue);
        for (CProperty* slotList : slotLists) {
            if (n <= 0) break;
            // A slot filled by an earlier count no longer holds its default and is passed over,
            // which stops two counts from sharing it.
            if ((slotList->m_dwPropFlagsCur & PROPFLAG_READONLY) || !slotList->IsAvailable(this, false) ||
                slotList->m_strValue != slotList->m_strValueDef)
                continue;
            // For a slot list, m_nUnits is the id of its port. When no such port is found, the
            // port check is skipped and the slot stays a candidate.
            if (const CPort* port = FindPort(uint32_t(slotList->m_nUnits), true))
                if (!port->IsConnectable() || (port->m_dwFlags & PORTFLAG_CLOSED)) continue;
            if (CompatibleOption(this, slotList, count) == nullptr) continue;
            // Only a successful SetValue uses up a module. A count of 2 with three suitable slots
            // fills the first two that accept it and then stops.
            if (slotList->SetValue(count->m_strCodeDef, true, 0, this)) --n;
        }
        // Unlike the refusal in step 2, this one comes after the slot lists have been rewritten.
        // The message shows the edited property's value even if another count ran short.
        if (n > 0) {
            AfxMessageBox(
                FormatString(L"Cannot set value to %s because that will exceed the number of compatible slots.",
                             property->GetDisplayValue(false)),
                MB_OK | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

bool CEquipment::CheckPropertyLimits(bool quiet) {
    bool within = true;
    for (const CProperty* p : m_properties) {
        // Values down to -kTolerance still pass, so rounding noise around zero is not reported.
        if (!(p->m_dwPropFlagsCur & PROPFLAG_NOT_NEGATIVE) || !(ReadDecimal(p->m_strValue) < -kTolerance)) continue;
        if (!quiet)
            AfxMessageBox(FormatString(L"Modification is invalid because it would exceed %s limits!", p->m_strLabel.Get()),
                          MB_OK);
        // The loop goes on after a failure, so unless quiet is set each offending property gets
        // its own message.
        within = false;
    }
    return within;
}

void CEquipment::SyncLinkedProperties() {
    if (m_pModel == nullptr || !(m_pModel->m_dwModFlag & MODFLAG_LINKED_PROPERTIES)) return;
    for (CProperty* p : m_properties) {
        // A positive m_nSyncPropId names the property whose value this one follows; 0 or less
        // means not linked.
        if (p->m_nSyncPropId <= 0) continue;
        const CProperty* source = FindProperty(p->m_nSyncPropId);
        // Comparing codes first avoids needless copies, and a property that names itself is
        // skipped.
        if (source && source != p && source->m_strCode != p->m_strCode) p->CopyValueFrom(*source);
    }
}

// With linked given, updates that one property from its source; with only source given, updates
// every property that follows it. Plug-ins in the matching ports then receive the source plug-in's
// linked aspects.
void CEquipment::PropagateLinkedProperty(CProperty* linked, CProperty* source, int32_t, bool removal) {
    if (linked == nullptr && source == nullptr) return;
    CSiteDesignSet* set = m_pDesignSet;
    if (source == nullptr) source = FindProperty(linked->m_nSyncPropId);
    auto pluginAt = [this](const CProperty* p) -> CEquipment* {
        const CPort* port = p ? FindPort(uint32_t(p->m_nUnits), false) : nullptr;
        return port ? port->m_pPlugin : nullptr;
    };
    // Validations may take plug-ins away: after one they are looked up again by id.
    auto find = [set](int32_t id) { return set && id != 0 ? set->FindEquipmentById(id, true) : nullptr; };
    auto idOf = [](const CEquipment* item) { return item ? item->m_nEquipmentId : 0; };
    // Without a design set nothing is validated and the lookup by id finds nothing, so property
    // values are still copied but plug-in aspects are not.
    auto validate = [set](CEquipment* item) {
        if (set && item) set->ValidateEquipment(item, nullptr, VALIDATE_STOP_ON_FAILURE);
    };
    const int32_t sourcePluginId = idOf(pluginAt(source));
    if (linked) {
        // On removal nothing is copied; the ports of the linked plug-in are just no longer marked
        // closed.
        if (removal) {
            if (CEquipment* plugin = pluginAt(linked))
                for (CPort* port : plugin->m_ports) port->m_dwFlags &= ~PORTFLAG_CLOSED;
            return;
        }
        // An empty source port gives target id 0, which the lookup turns into null, so the aspect
        // copy is skipped.
        const int32_t targetId = sourcePluginId ? idOf(pluginAt(linked)) : 0;
        if (source && linked->m_strCode != source->m_strCode) {
            linked->CopyValueFrom(*source);
            validate(this);
        }
        CEquipment* sourcePlugin = find(sourcePluginId);
        CEquipment* target = find(targetId);
        if (sourcePlugin && target && target != sourcePlugin) {
            target->CopyAspects(COPYASPECT_LINKED_PLUGIN, sourcePlugin, nullptr, false);
            validate(find(targetId));
        }
        return;
    }
    const int32_t sourceId = source->m_nPropertyId;
    bool any = false;
    std::vector<int32_t> targets;
    for (CProperty* p : m_properties) {
        if (p == source || p->m_nSyncPropId != sourceId) continue;
        // Target ids are collected before the validation below, even for properties whose code
        // already matches, because their plug-ins may still differ.
        if (sourcePluginId) targets.push_back(idOf(pluginAt(p)));
        if (p->m_strCode != source->m_strCode) {
            p->CopyValueFrom(*source);
            any = true;
        }
    }
    // One validation covers all the copied values, and it runs before the plug-ins are looked up.
    if (any) validate(this);
    for (int32_t targetId : targets) {
        // The source plug-in is looked up anew for each target rather than held as a pointer
        // across the loop.
        CEquipment* sourcePlugin = find(sourcePluginId);
        CEquipment* target = find(targetId);
        if (sourcePlugin && target && target != sourcePlugin)
            target->CopyAspects(COPYASPECT_LINKED_PLUGIN, sourcePlugin, nullptr, false);
    }
}
