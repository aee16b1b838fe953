// The flag-selected copy of another instance's aspects into this one, used by
// synced sets, linked properties and the configuration build.

#include <algorithm>
#include <vector>

#include "catalog/Product.h"
#include "catalog/ProductIds.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/NumberUtil.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/PipelineFlags.h"

namespace {

// Brings one equipment item into line with another, with the low 16 bits of the options choosing
// which parts of its state are taken over. CopyAspects starts an empty visited list, and
// CopyAspectsImpl does the work and calls itself for the plug-ins and for the items whose parent
// is this one. All levels share that list and the options. An item's own flags and property values
// are settled before its plug-ins, because the property step may still change the slots. Refused
// pairs return without an error, so callers get no sign that nothing was copied.
bool IsUserItem(const CEquipment& item) {
    return item.m_nProductId == PRODUCTID_USER_ITEM || item.m_nProductId == PRODUCTID_USER_ENCLOSURE;
}

// Bits outside the mask stay as they are. With target 1100, source 1010 and mask 0110 the kept
// part is 1000, the taken part 0010, and the result 1010.
void CopyBits(uint32_t& target, uint32_t source, uint32_t mask) { target = (target & ~mask) | (source & mask); }

// Which built-in properties the options let the property copy take.
bool IsCopiedSystemProperty(int32_t id, uint32_t options) {
    // COPYASPECT_SYNCED_COPY (0x107F) holds 0x40 and 0x20 but not 0x80, so it lets through the
    // status and both label settings, while the extended label and the mounting stay the item's
    // own.
    switch (id) {
    case SYSPROP_STATUS: return (options & (COPYASPECT_STATUS | COPYASPECT_STATUS_LABEL_MOUNTING)) != 0;
    case SYSPROP_EXTENDED_LABEL:
    case SYSPROP_MOUNTING: return (options & COPYASPECT_STATUS_LABEL_MOUNTING) != 0;
    case SYSPROP_LABEL_OPTION:
    case SYSPROP_LABEL_LOCATION: return (options & COPYASPECT_LABEL) != 0;
    default: return false;
    }
}

}  // namespace

void CEquipment::CopyAspects(uint32_t options, CEquipment* source, CProperty* property, bool checkAvailability) {
    // The list lives for one outer call, so a later call can copy into the same items again.
    std::vector<int32_t> visited;
    CopyAspectsImpl(options, source, property, checkAvailability, visited);
}

void CEquipment::CopyAspectsImpl(uint32_t options, CEquipment* source, CProperty* property, bool checkAvailability,
                                 std::vector<int32_t>& visited) {
    // 1. One call copies into each item once, never from itself: PARENT cycles end.
    if (!(options & COPYASPECT_MASK) || source == nullptr || source == this) return;
    // The mark goes by the id of the receiving item and is set before the product check, so a
    // refused copy also uses up the item's one visit. A null source returns earlier and leaves no
    // mark.
    if (std::find(visited.begin(), visited.end(), m_nEquipmentId) != visited.end()) return;
    visited.push_back(m_nEquipmentId);

    // 2. Another product is copied from only with its option; alone it is the special mode.
    bool special = false;
    if (source->m_nProductId != m_nProductId) {
        if (!(options & COPYASPECT_OTHER_PRODUCT)) return;
        // Options 0x4000 become 0x63A here, with the high bits kept for validation. That value has
        // no bits for plug-ins, children, radios or add-ons, so steps 10 to 13 do nothing.
        // Combined with other bits, as in 0x4004, the option merely permits the copy and the
        // normal steps run.
        if ((options & COPYASPECT_MASK) == COPYASPECT_OTHER_PRODUCT) {
            m_nGroupId = source->m_nGroupId;
            options = (options & ~COPYASPECT_MASK) | COPYASPECT_SPECIAL_MODE;
            special = true;
        }
    }

    // 3-6.
    if (options & COPYASPECT_GROUPED_PORTS) SetGroupedPorts((source->m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS) != 0);
    if (options & COPYASPECT_POSITIONS) {
        m_rcBlockView = source->m_rcBlockView;
        m_rcPlanView = source->m_rcPlanView;
    }
    if (options & COPYASPECT_FLAGS) {
        // The mask is inverted: the bits in EQUIPFLAG_COPY_KEEP are the ones this item holds on
        // to. The narrower masks below apply independently, so they work without COPYASPECT_FLAGS.
        CopyBits(m_dwEquipFlags, source->m_dwEquipFlags, ~EQUIPFLAG_COPY_KEEP);
        m_qwLayerCode = source->m_qwLayerCode;
    }
    if (options & COPYASPECT_FLAG_GROUP) CopyBits(m_dwEquipFlags, source->m_dwEquipFlags, EQUIPFLAG_ASPECT_MASK);
    if (options & COPYASPECT_LABEL) CopyBits(m_dwEquipFlags, source->m_dwEquipFlags, EQUIPFLAG_LABEL_BITS);
    if (options & COPYASPECT_FLAG_200) CopyBits(m_dwEquipFlags, source->m_dwEquipFlags, EQUIPFLAG_ASPECT_200);
    if (options & COPYASPECT_NONUTILPER) m_fNonUtilPer = source->m_fNonUtilPer;

    if (special) {
        // 7. The values of the built-in properties only.
        for (const CProperty* from : source->m_properties)
            if (IsSystemPropertyId(from->m_nPropertyId))
                if (CProperty* own = FindProperty(from->m_nPropertyId)) own->CopyValueFrom(*from);
        // Runs after the loop so that it sees all the copied values together.
        ApplySpecialProperties();
    } else if (options & COPYASPECT_PROPERTIES) {
        // 8. Slot closures follow the source's plug-ins.
        for (const CPort* from : source->m_ports) {
            // Both slot bits must be set, and the port must belong to the source itself rather
            // than to another item.
            if (from->m_nEquipId != source->m_nEquipmentId ||
                (from->m_dwFlags & (PORTFLAG_SLOT | PORTFLAG_SLOT_CABLES)) != (PORTFLAG_SLOT | PORTFLAG_SLOT_CABLES))
                continue;
            // Only the port half of the id is looked up, as the owner half of a key would name the
            // source.
            CPort* own = FindPort(PortKeyPort(uint32_t(from->m_nPortId)), true);
            if (own == nullptr) continue;
            if (from->m_pPlugin) {
                own->m_dwFlags &= ~PORTFLAG_CLOSED;
                own->m_pConnection = nullptr;
            } else {
                own->m_dwFlags |= PORTFLAG_CLOSED;
            }
        }

        // 9. Property values, in passes while they change.
        for (int pass = 0; pass < kMaxCopyPasses; ++pass) {
            bool changed = false;
            std::vector<int32_t> ids;
            for (const CProperty* p : m_properties) ids.push_back(p->m_nPropertyId);
            // Ids are collected first and each property is looked up again, since the calls below
            // work on this item while the loop runs. A property that is gone by then is skipped.
            for (int32_t id : ids) {
                if (IsSystemPropertyId(id) && !IsCopiedSystemProperty(id, options)) continue;
                CProperty* own = FindProperty(id);
                if (own == nullptr) continue;
                CProperty* from = nullptr;
                // A given property is the only value source for the whole tree. It reaches just
                // those items that have a property with the same product and id, and the source's
                // own values are not read.
                if (property) {
                    if (property->m_nProductId == own->m_nProductId && property->m_nPropertyId == id) from = property;
                } else {
                    from = source->FindProperty(id);
                }
                if (from == nullptr) continue;
                if (checkAvailability) {
                    const bool asked = !(IsUserItem(*this) && id == PROPERTYID_USER_ITEM_PART);
                    if (asked && (!own->IsAvailable(this, false) || !from->IsAvailable(source, false))) continue;
                    // Differences are noted only with checkAvailability, so without it there is
                    // one pass. The comparison comes before the read-only test, so a value that
                    // differs but may not be written also asks for another pass, and
                    // kMaxCopyPasses bounds the loop.
                    if (own->m_strValue != from->m_strValue || own->m_strCode != from->m_strCode) changed = true;
                    if (own->m_dwPropFlagsCur & PROPFLAG_READONLY) continue;
                }
                // The XOR leaves the bit set only when one of the two groups is expanded and the
                // other is not.
                if ((own->m_dwFlags2 & PROPFLAG2_GROUP_HEADER) &&
                    ((own->m_dwPropFlagsDef ^ from->m_dwPropFlagsDef) & PROPFLAGDEF_GROUP_EXPANDED))
                    ExpandGeneratedProperties(own);
                SetPropertyValue(own, from->m_strValue, from->m_strCode);
                // Assigned after the value is set, so the source's flags have the last word.
                own->m_dwPropFlagsCur = from->m_dwPropFlagsCur;
                own->m_nSyncPropId = from->m_nSyncPropId;
                if (IsUserItem(*this) && id == PROPERTYID_UNITS && m_pDesignSet) m_pDesignSet->ConvertItemUnits(this);
                // Options are matched by id, not position. One that the source lacks keeps its own
                // state.
                if (own->IsList() && from->IsList())
                    for (CPropertyOption* option : own->m_options)
                        if (const CPropertyOption* other = from->FindOption(option->m_nOptionId)) {
                            option->m_bEnabled = other->m_bEnabled;
                            option->m_bExcluded = other->m_bExcluded;
                        }
                if (property) {
                    if (own->m_dwFlags2 & PROPFLAG2_GENERATED_COUNT)
                        ApplySlotCountProperty(own);
                    else if (own->m_dwFlags2 & PROPFLAG2_SLOT_LIST)
                        ApplySlotCountProperty(nullptr);
                }
                if (id == SYSPROP_MOUNTING) {
                    // If both items are in containers, this one moves to the source's container.
                    // Otherwise only an unracked source has an effect: MOUNTING_WALL (6) clears
                    // the container, while MOUNTING_RACKED_EDGE (2) leaves it alone.
                    if (m_nContainerId != 0 && source->m_nContainerId != 0) {
                        const CEquipment* container =
                            m_pDesignSet ? m_pDesignSet->FindEquipmentById(source->m_nContainerId, false) : nullptr;
                        if (container) SetContainer(container, source->m_nMounting);
                    } else if (source->m_nMounting < MOUNTING_RACKED_AUTO || source->m_nMounting > MOUNTING_RACKED_CENTER) {
                        SetContainer(nullptr, source->m_nMounting);
                    }
                }
            }
            // A checked copy of all properties ends here once a pass finds no difference, without
            // validating again. The other cases validate at least once, because the values were
            // written without such a comparison.
            if (checkAvailability && property == nullptr && !changed) break;
            if (m_pDesignSet)
                m_pDesignSet->ValidateEquipment(this, nullptr, VALIDATE_STOP_ON_FAILURE | (options & VALIDATE_PASS_ON));
            if (!changed) break;
        }
    }

    // 10. Plug-ins, slot by slot.
    if (options & COPYASPECT_PLUGINS) {
        // Puts the plug-ins in the source's order by product: own A, B, C against C, A, B moves C
        // to the front and is done. Taking from j > i leaves index i valid. A product with no
        // later match ends the sorting.
        if (m_plugins.GetSize() == source->m_plugins.GetSize()) {
            for (int i = 0; i < m_plugins.GetSize(); ++i) {
                const int32_t wanted = source->m_plugins[i]->m_nProductId;
                if (m_plugins[i]->m_nProductId == wanted) continue;
                int j = i + 1;
                while (j < m_plugins.GetSize() && m_plugins[j]->m_nProductId != wanted) ++j;
                if (j == m_plugins.GetSize()) break;
                m_plugins.InsertAt(i, m_plugins.Detach(j));
            }
        }
        std::vector<int32_t> ids;
        for (const CEquipment* plugin : m_plugins) ids.push_back(plugin->m_nEquipmentId);
        for (int32_t id : ids) {
            CEquipment* plugin = nullptr;
            for (CEquipment* p : m_plugins)
                if (p->m_nEquipmentId == id) plugin = p;
            if (plugin == nullptr) continue;
            int32_t slot = 0, subSlot = 0;
            // Partners are found by slot and sub-slot, not by list position. An empty source slot
            // gives null, which the call ignores.
            CEquipment* from = FindSlotPath(id, slot, subSlot) ? source->GetPluginAtSlot(slot, subSlot) : nullptr;
            plugin->CopyAspectsImpl(options, from, property, false, visited);
        }
        // This also lifts the closures set in step 8, so in a checked copy they last only until
        // the plug-ins are done.
        if (checkAvailability)
            for (CPort* port : m_ports) port->m_dwFlags &= ~PORTFLAG_CLOSED;
    }

    // 11. The items under this one copy from the items they are patterned after.
    if ((options & COPYASPECT_CHILDREN) && m_pDesignSet) {
        std::vector<int32_t> ids;
        for (const CEquipment* item : m_pDesignSet->m_equipment)
            if (item->m_nParent == m_nEquipmentId) ids.push_back(item->m_nEquipmentId);
        for (int32_t id : ids) {
            CEquipment* item = m_pDesignSet->FindEquipmentById(id, false);
            if (item == nullptr || item->m_nParent != m_nEquipmentId) continue;
            // Each child has its own source, so the outer one is not passed on. An item without a
            // pattern gets null and stays unchanged.
            item->CopyAspectsImpl(options, m_pDesignSet->FindEquipmentById(item->m_nPatternAfterId, false), nullptr,
                                  false, visited);
        }
    }

    // 12. Radios, when both have as many.
    if ((options & COPYASPECT_RADIOS) && m_radios.GetSize() == source->m_radios.GetSize()) {
        if (const CProperty* mounting = source->FindProperty(SYSPROP_MOUNTING))
            SetPropertyById(SYSPROP_MOUNTING, mounting->m_strValue, mounting->m_strCode);
        // Radios are paired by index, so their order must agree in both items.
        for (int i = 0; i < m_radios.GetSize(); ++i) m_radios[i]->CopySettings(*source->m_radios[i]);
    }

    // 13. Accessories and spares.
    if (options & COPYASPECT_ADDONS) {
        // Emptied even when the source has none, so the lists end up replaced, not merged. The
        // check against source == this at the top keeps this from wiping the lists about to be
        // read.
        m_accessories.RemoveAll();
        m_spares.RemoveAll();
        CopyAddons(ADDON_TYPE_ACCESSORY, source->m_accessories, checkAvailability);
        CopyAddons(ADDON_TYPE_SPARE, source->m_spares, checkAvailability);
    }
}
