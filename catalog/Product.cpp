/*
 * Fills a product record from tagged catalog text, finds its child records by key, folds a
 * sub-model's lists into it and moves ids stored under an earlier model version to current ones.
 * Reading offers each tag to the record fields first and opens a nested block when none takes it.
 * Merging copies another product's lists from the application's product set, with the sub-model id
 * in the high 16 bits of most copied ids, while the product's own rules have zero there. Migration
 * depends on that split: it picks rules by the high half and matches properties by the low half,
 * so a sub-model must be merged before its migration rules can apply.
 */
#include "catalog/Product.h"

#include <cwctype>

#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/NumberUtil.h"
#include "project/Equipment.h"
#include "rules/AttributeRule.h"
#include "rules/ConfigurationTree.h"
#include "rules/Consumable.h"
#include "rules/EnvironmentRule.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/ForwardReverseRule.h"
#include "rules/InterPropertyRule.h"
#include "rules/MetaRule.h"
#include "rules/PartNumberRule.h"
#include "rules/RuleLogic.h"

namespace {

// The sub-model tag: the sub-model id in the high 16 bits over the id's low 16.
struct SubModelTag {
    uint32_t tag;
    // The id's own high half is dropped, so an id that already has a tag gets the new one in its
    // place: with sub-model 3, both 25 (0x19) and 0x20019 become 0x30019, or 196633.
    int32_t operator()(int32_t id) const { return int32_t(tag | (uint32_t(id) & 0xFFFFu)); }
    uint32_t operator()(uint32_t id) const { return tag | (id & 0xFFFFu); }
};

// Whether the condition, with "$PROPC" read as "$PROP", refers to a property
// ("$PROP<digits>$") whose id carries the sub-model id in its high 16 bits.
bool RefersToSubModel(const CString& condition, int32_t subModelId) {
    const std::wstring& text = condition.str();
    const size_t length = text.size();
    // The search resumes one character after each hit, so a malformed reference does not hide a
    // good one behind it.
    for (size_t at = text.find(L"$PROP"); at != std::wstring::npos; at = text.find(L"$PROP", at + 1)) {
        size_t p = at + 5;
        if (p < length && text[p] == L'C') ++p;
        const size_t digits = p;
        uint64_t number = 0;
        while (p < length && text[p] >= L'0' && text[p] <= L'9') {
            // Past 2^40 the number can name no 16-bit sub-model; stop growing it.
            if (number < (uint64_t(1) << 40)) number = number * 10 + uint64_t(text[p] - L'0');
            ++p;
        }
        // A reference needs at least one digit and the closing dollar sign; anything else is
        // passed over and the scan goes on.
        if (p == digits || p >= length || text[p] != L'$') continue;
        // For sub-model 3, "$PROP196633$" matches because 196633 >> 16 is 3. The shifted number is
        // compared at full width, so an id too large for 32 bits cannot wrap round into a match.
        if ((number >> 16) == uint64_t(uint32_t(subModelId))) return true;
    }
    return false;
}

// The number and text of an EXTDATA entry behind its key: "<id>,<text>|"
// (kind 1 and 2) or "<id>|" (ports). False for a malformed entry.
bool ParseMigrationTarget(const CString& extData, int keyEnd, bool withText, int32_t& number, CString& text) {
    const std::wstring& s = extData.str();
    size_t p = size_t(keyEnd);
    const wchar_t stop = withText ? L',' : L'|';
    // In "|12,5:40,A|" the key "|12,5:" ends at position 6, so the number runs from there to the
    // next comma and gives 40; the text is then "A". A port entry such as "|12:40|" runs to the
    // bar instead.
    size_t end = s.find(stop, p);
    if (end == std::wstring::npos) return false;
    size_t q = p;
    bool negative = false;
    if (q < end && (s[q] == L'-' || s[q] == L'+')) negative = s[q++] == L'-';
    // An empty number, or a sign with no digit after it, makes the entry malformed.
    if (q == end) return false;
    int64_t value = 0;
    for (; q < end; ++q) {
        if (s[q] < L'0' || s[q] > L'9') return false;
        // Growth stops past 2^40 so that a long digit string cannot overflow the 64-bit value; the
        // remaining characters are still checked to be digits.
        if (value < (int64_t(1) << 40)) value = value * 10 + (s[q] - L'0');
    }
    number = int32_t(negative ? -value : value);
    if (!withText) return true;
    const size_t textStart = end + 1;
    const size_t bar = s.find(L'|', textStart);
    // The number has already been stored when a missing bar is found, so a caller may use the
    // outputs only after a true result.
    if (bar == std::wstring::npos) return false;
    text = CString(s.substr(textStart, bar - textStart));
    return true;
}

// A non-empty condition of a migration rule must hold.
bool MigrationConditionHolds(const CMigrationRule& rule, int32_t ruleId) {
    if (rule.m_strCondition.IsEmpty()) return true;
    // The id is passed separately because the two callers differ: property migration gives the
    // rule's own id, port migration gives 0.
    return theApp.m_ruleLogic.EvaluateCondition(rule.m_strCondition, nullptr, ruleId);
}

}  // namespace

// Here, where the rule records are whole, the owning arrays are made and freed.
CProduct::CProduct() = default;
CProduct::~CProduct() = default;

// --- CContainer ---

bool CContainer::Exchange(CFileXML& file) {
    // The chain stops at the first call that returns true, so one tag fills at most one field and
    // the result tells the caller whether it was taken.
    return file.ExchangeFloat("TRIMLEFT", m_fTrimLeft) ||
           file.ExchangeFloat("TRIMRIGHT", m_fTrimRight) ||
           file.ExchangeFloat("TRIMBOTTOM", m_fTrimBottom) ||
           file.ExchangeFloat("TRIMTOP", m_fTrimTop) ||
           file.ExchangeFloat("TRIMBACK", m_fTrimBack) ||
           file.ExchangeFloat("TRIMFRONT", m_fTrimFront) ||
           file.ExchangeInt("NUMSHELVE", m_nNumShelve) ||
           file.ExchangeInt("MOUNTTYPE", m_nMountType) ||
           file.ExchangeInt("ENCLTYPE", m_nEnclType) ||
           file.ExchangeFloat("VERTUNIT", m_fVertUnit);
}

// --- CProduct: record ---

bool CProduct::ExchangeFields(CFileXML& file, bool skip) {
    // PRODUCTID, MODELVER, PARTID, PRODUCTTYPEID, the dates and the container fields are exchanged
    // whatever skip says; the other fields hand it on. The container fields come last, after the
    // product and part tags have had their turn.
    return file.ExchangeInt("PRODUCTID", m_nProductId) ||
           file.ExchangeInt("MODELVER", m_nModelVer) ||
           file.ExchangeInt("BASEPRODID", m_nBaseProdId, skip) ||
           file.ExchangeInt("BASEMODVER", m_nBaseModVer, skip) ||
           file.ExchangeTime("DATEBEGIN", m_tDateBegin) ||
           file.ExchangeTime("DATEEND", m_tDateEnd) ||
           file.ExchangeInt("MODSTATUS", m_nModStatus, skip) ||
           file.ExchangeString("BVLABEL", m_strBVLabel, skip) ||
           file.ExchangeString("SVLABEL", m_strSVLabel, skip) ||
           file.ExchangeString("VERLABEL", m_strVerLabel, skip) ||
           file.ExchangeString("KEYWORDS", m_strKeywords, skip) ||
           file.ExchangeString("FILTERS", m_strFilters, skip) ||
           file.ExchangeDouble("HEIGHT", m_fHeight, skip) ||
           file.ExchangeDouble("WIDTH", m_fWidth, skip) ||
           file.ExchangeDouble("DEPTH", m_fDepth, skip) ||
           file.ExchangeFloat("WEIGHTINSTALL", m_fProdWeightInstall, skip) ||
           file.ExchangeFloat("WEIGHTSHIP", m_fProdWeightShip, skip) ||
           file.ExchangeFloat("POWERCONS", m_fPowerCons, skip) ||
           file.ExchangeFloat("HEATDISS", m_fHeatDiss, skip) ||
           file.ExchangeDouble("BUFFABOVE", m_fBuffAbove, skip) ||
           file.ExchangeDouble("BUFFBELOW", m_fBuffBelow, skip) ||
           file.ExchangeInt("VIEWFLAG", m_nViewFlag, skip) ||
           file.ExchangeUInt("MODFLAG", m_dwModFlag, skip) ||
           file.ExchangeUInt("PRODFLAG", m_dwProdFlag, skip) ||
           file.ExchangeInt("VERFLAG", m_nVerFlag, skip) ||
           file.ExchangeInt("CONFIGID", m_nConfigId, skip) ||
           file.ExchangeInt("LINEARUNIT", m_nLinearUnit, skip) ||
           file.ExchangeInt("MASSUNIT", m_nMassUnit, skip) ||
           file.ExchangeUInt("AIRFLOW", m_dwAirflow, skip) ||
           file.ExchangeTime("PRODMODDATE", m_tProdModDate) ||
           // The part fields a product record may carry directly.
           file.ExchangeInt("PARTID", m_nPartId) ||
           file.ExchangeInt("COREPARTID", m_nCorePartId, skip) ||
           file.ExchangeDouble("COREPARTQTY", m_fCorePartQty, skip) ||
           file.ExchangeInt("PRODUCTTYPEID", m_nProductTypeId) ||
           file.ExchangeInt("SUBTYPEID", m_nSubTypeId, skip) ||
           file.ExchangeInt("TECHTYPEID", m_nTechTypeId, skip) ||
           file.ExchangeString("LABEL", m_strLabel, skip) ||
           file.ExchangeString("PARTNUMBER", m_strPartNumber, skip) ||
           file.ExchangeString("PARTNUMBERALT", m_strPartNumberAlt, skip) ||
           file.ExchangeString("DESCRIPTION", m_strDescription, skip) ||
           file.ExchangeInt("MANUFACTURERID", m_nManufacturerId, skip) ||
           file.ExchangeInt("PARTSTATUS", m_nPartStatus, skip) ||
           file.ExchangeTime("PARTSTATUSDATE", m_tPartStatusDate) ||
           file.ExchangeUInt("PARTFLAGS", m_dwPartFlags, skip) ||
           file.ExchangeTime("PARTMODDATE", m_tPartModDate) ||
           CContainer::Exchange(file);
}

void CProduct::Read(CFileXML& file) {
    while (file.NextTag("/PRODUCT")) {
        if (ExchangeFields(file, false)) continue;
        // PART and CONTAINER blocks fill the base-class fields of this same object, so a field
        // given both directly and in a block keeps the value read later.
        if (file.IsTag("PART")) {
            CPart::Read(file);
        } else if (file.IsTag("CONTAINER")) {
            while (file.NextTag("/CONTAINER")) CContainer::Exchange(file);
        } else if (file.IsTag("CHASSISVIEW")) {
            // A view nested in the product is a view like a sibling one; its
            // HEIGHT and WIDTH are its own.
            auto* view = new CChassisView;
            // The list takes the view before it is read, so the new object has an owner from the
            // start.
            m_chassisViews.Add(view);
            view->Read(file);
        }
    }
}

// --- CProduct: lookups ---

CProperty* CProduct::FindProperty(int32_t propertyId) const {
    // The first match in list order wins. A property merged from a sub-model is found under its
    // tagged id, not under the id it has in its source product.
    for (CProperty* property : m_properties)
        if (property->m_nPropertyId == propertyId) return property;
    return nullptr;
}

CPort* CProduct::FindPort(int32_t portId) const {
    for (CPort* port : m_ports)
        if (port->m_nPortId == portId) return port;
    return nullptr;
}

CProductAddon* CProduct::FindAddon(int32_t type, int32_t groupId, int32_t partId) const {
    const CTypedPtrArray<CProductAddon>* list = type == ADDON_TYPE_ACCESSORY ? &m_accessories
                                                : type == ADDON_TYPE_SPARE   ? &m_spares
                                                                             : nullptr;
    // Zero means "any" for the group or the part, but not for both, and a type other than
    // accessory or spare has no list to search. Group 0 with part 70 gives the first add-on for
    // part 70 in any group.
    if (list == nullptr || (groupId == 0 && partId == 0)) return nullptr;
    for (CProductAddon* addon : *list) {
        if (groupId != 0 && addon->m_nGroupId != groupId) continue;
        if (partId != 0 && addon->m_nPartId != partId) continue;
        return addon;
    }
    return nullptr;
}

CChassisView* CProduct::FindChassisView(int32_t key, bool alternate) const {
    for (CChassisView* view : m_chassisViews) {
        if (!alternate) {
            // The alternate key sits in the upper half of the view's flags and counts only when
            // the flag bit marks it as present. Key 5 then matches a view whose flags shifted
            // right by 16 give 5; the high half of the key is ignored.
            if (view->m_nChassisId == key) return view;
        } else if ((view->m_dwFlags & CHASSISVIEW_ALTERNATE_KEY) && (view->m_dwFlags >> 16) == (uint32_t(key) & 0xFFFFu)) {
            return view;
        }
    }
    return nullptr;
}

CBitmap* CProduct::GetImageBitmap(int32_t imageId, const CSize&, CDC* dc) const {
    // Merged images are stored under tagged ids, so the caller must pass the tagged id held by the
    // merged property or option.
    for (CQuorvelImage* image : m_images)
        if (image->m_nImageId == imageId) return image->GetDrawBitmap(false, dc);
    return nullptr;
}

CConsumable* CProduct::FindConsumableRule(int32_t kind, int32_t poolId, int* count) const {
    // With a count pointer this is a pure counting call: poolId is ignored, the pools of the kind
    // are counted and the result is null even when some exist.
    if (count != nullptr) {
        *count = 0;
        for (const CConsumable* pool : m_consumables) *count += pool->m_nConId == kind;
        return nullptr;
    }
    for (CConsumable* pool : m_consumables)
        if (pool->m_nConId == kind && (poolId == -1 || pool->m_nPoolId == poolId)) return pool;
    return nullptr;
}

// --- CProduct: sub-model merge ---

bool CProduct::MergeSubModel(const CProductSubModel& subModel, bool withProperties) {
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    // These early exits come before the first change, so a false result leaves the product as it
    // was.
    if (store == nullptr) return false;
    CProduct* source = store->GetProduct(subModel.m_nProdId, subModel.m_nVersion);
    // The loader appends a product before completing it, so a sub-model naming
    // its own product would find this one and copy its lists into themselves.
    if (source == nullptr || source == this) return false;

    const int32_t subModelId = subModel.m_nSubModId;
    const SubModelTag tag{uint32_t(subModelId) << 16};

    // Only the model flags in this mask pass from the sub-model; bits already set here stay set.
    m_dwModFlag |= source->m_dwModFlag & MODFLAG_FROM_SUBMODEL;

    if (withProperties) {
        // An index of -1 means append, which is also the outcome when the wanted place is not
        // found. A non-null anchor does more than mark the place: the copies join its group.
        int insertAt = -1;
        const CProperty* anchor = nullptr;
        const int count = m_properties.GetSize();
        // The placement flags are tried in this order and the first one set decides, even if its
        // search finds nothing.
        if (subModel.m_nFlags & SUBMODEL_AFTER_PROPERTY) {
            for (int i = 0; i < count; ++i) {
                if (m_properties[i]->m_nPropertyId == subModel.m_nLocId) {
                    anchor = m_properties[i];
                    insertAt = i + 1;
                    break;
                }
            }
        } else if (subModel.m_nFlags & SUBMODEL_AFTER_LAST_HIDDEN) {
            // Searching from the end finds the last property that is not a system one, so the
            // copies land before any system properties that close the list.
            for (int i = count - 1; i >= 0; --i) {
                if (!IsSystemPropertyId(m_properties[i]->m_nPropertyId)) {
                    anchor = m_properties[i];
                    insertAt = i + 1;
                    break;
                }
            }
        } else if (subModel.m_nFlags & SUBMODEL_AFTER_GROUP) {
            for (int i = count - 1; i >= 0; --i) {
                const CProperty* p = m_properties[i];
                if (!IsSystemPropertyId(p->m_nPropertyId) && p->m_nGroupId == subModel.m_nLocId) {
                    // No anchor is set here: the copies follow the last member of the group but
                    // keep a tagged group of their own.
                    insertAt = i + 1;
                    break;
                }
            }
        }
        for (const CProperty* property : source->m_properties) {
            // System property ids are recognised by value, so these properties are left out rather
            // than copied under a tagged id.
            if (IsSystemPropertyId(property->m_nPropertyId)) continue;
            auto* copy = new CProperty(*property);
            copy->m_nPropertyId = tag(copy->m_nPropertyId);
            copy->m_nProductId = m_nProductId;
            copy->m_nModelVer = m_nModelVer;
            copy->m_nGroupId = tag(copy->m_nGroupId);
            // The anchor's group id, label and sequence are taken together, replacing the tagged
            // group id set just above.
            if (anchor != nullptr) {
                copy->m_nGroupId = anchor->m_nGroupId;
                copy->m_strGroupLabel = anchor->m_strGroupLabel;
                copy->m_nGroupSequence = anchor->m_nGroupSequence;
            }
            if (subModel.m_nFlags & SUBMODEL_AFTER_LAST_HIDDEN) copy->m_dwPropFlagsDef |= PROPFLAG_HIDDEN;
            // Zero is kept as zero; tagging it would turn "no message" into a non-zero id. The
            // same holds for the image ids below. Non-zero ids get the tag that the copied
            // messages and images receive further down, so the references still meet.
            if (copy->m_nMsgId != 0) copy->m_nMsgId = tag(copy->m_nMsgId);
            if (copy->m_nImageId != 0) copy->m_nImageId = tag(copy->m_nImageId);
            for (CPropertyOption* option : copy->m_options)
                if (option->m_nImageId != 0) option->m_nImageId = tag(option->m_nImageId);
            // The index advances with each insertion to keep the source order: starting at 3, two
            // copies land at 3 and 4. A fixed index would reverse them.
            if (insertAt >= 0)
                m_properties.InsertAt(insertAt++, copy);
            else
                m_properties.Add(copy);
        }
    }

    // Sub-parts go behind the placeholder that stands for the sub-model.
    int subPartAt = -1;
    for (int i = 0; i < m_subParts.GetSize(); ++i) {
        const CProductSubPart* part = m_subParts[i];
        // On a placeholder the part id field holds a sub-model id, so the flag must be tested
        // along with the number.
        if ((part->m_dwFlags & SUBPART_FLAG_SUBMODEL_PLACEHOLDER) && part->m_nPartId == subModelId) {
            subPartAt = i + 1;
            break;
        }
    }
    // From here on the lists are merged whatever withProperties says.
    for (const CProductSubPart* part : source->m_subParts) {
        auto* copy = new CProductSubPart(*part, subModelId);
        if (subPartAt >= 0)
            m_subParts.InsertAt(subPartAt++, copy);
        else
            m_subParts.Add(copy);
    }

    for (const CEnvironmentRule* rule : source->m_environmentRules) {
        auto* copy = new CEnvironmentRule(*rule);
        copy->m_nRuleId = tag(copy->m_nRuleId);
        m_environmentRules.Add(copy);
    }

    // Inter-property rules go before the first own rule that refers to a
    // property of this sub-model.
    int interAt = -1;
    for (int i = 0; i < m_interPropertyRules.GetSize(); ++i) {
        const CInterPropertyRule* rule = m_interPropertyRules[i];
        // A zero high half marks a rule of the product itself; rules brought in by an earlier
        // merge are passed over as insertion points. If no own rule refers to this sub-model, the
        // copies are appended.
        if ((uint32_t(rule->m_nRuleId) >> 16) == 0 && RefersToSubModel(rule->m_strCondition, subModelId)) {
            interAt = i;
            break;
        }
    }
    for (const CInterPropertyRule* rule : source->m_interPropertyRules) {
        auto* copy = new CInterPropertyRule(*rule);
        copy->m_nRuleId = tag(copy->m_nRuleId);
        if (interAt >= 0)
            m_interPropertyRules.InsertAt(interAt++, copy);
        else
            m_interPropertyRules.Add(copy);
    }

    for (const CForwardOnlyRule* rule : source->m_forwardRules) {
        // Both fields are compared for equality, not tested as bits, so a rule with any further
        // bit set is not taken over.
        if (rule->m_dwBitField != FORWARDBIT_SUBMODEL_MERGED || rule->m_dwFlags != FORWARDFLAG_FLAGGED_PORTS) continue;
        auto* copy = new CForwardOnlyRule;
        copy->m_nRuleId = tag(rule->m_nRuleId);
        copy->m_strCondition = rule->m_strCondition;
        copy->m_nChngConn = rule->m_nChngConn;
        copy->m_dwBitField = FORWARDBIT_SUBMODEL_MERGED;
        copy->m_dwFlags = FORWARDFLAG_FLAGGED_PORTS;
        // Each copy goes to the very front, ahead of the product's own rules, so several copies
        // end up in the reverse of their source order.
        m_forwardRules.InsertAt(0, copy);
    }

    for (const CProductChild* child : source->m_children) {
        auto* copy = new CProductChild(*child);
        // Children are told apart by this separate field; their other ids are not tagged here.
        copy->m_nSubModelId = subModelId;
        m_children.Add(copy);
    }

    for (const CConfigurationTree* tree : source->m_configTrees) {
        auto* copy = new CConfigurationTree(*tree);
        copy->m_nTreeId = tag(copy->m_nTreeId);
        // The nodes are changed through a reference, in the copy's own list, and get the same tag
        // as the tree.
        for (int32_t& node : copy->m_nodes) node = tag(node);
        m_configTrees.Add(copy);
    }

    for (const CForwardReverseRule* rule : source->m_forwardReverseRules) {
        auto* copy = new CForwardReverseRule(*rule);
        copy->m_nRuleId = tag(copy->m_nRuleId);
        m_forwardReverseRules.Add(copy);
    }

    for (const CMetaRule* rule : source->m_metaRules) {
        auto* copy = new CMetaRule(*rule);
        for (CMetaAction* action : copy->m_actions) {
            // Actions aimed elsewhere keep their items. For product objects the first item is
            // redirected to this product and the second gets the tag, so that it names the merged
            // object instead of the one in the source.
            if (!(action->m_dwWhere & METAACTION_WHERE_PRODUCT_OBJECTS)) continue;
            action->m_nItem1 = m_nProductId;
            action->m_nItem2 = tag(action->m_nItem2);
        }
        copy->m_dwFlags |= METARULE_WITH_RULE_ID;
        copy->m_nRuleId = tag(copy->m_nRuleId);
        m_metaRules.Add(copy);
    }

    for (const CMessage* message : source->m_messages) {
        auto* copy = new CMessage(*message);
        copy->m_nMsgId = tag(copy->m_nMsgId);
        m_messages.Add(copy);
    }
    for (const CQuorvelImage* image : source->m_images) {
        auto* copy = new CQuorvelImage(*image);
        copy->m_nImageId = tag(copy->m_nImageId);
        m_images.Add(copy);
    }

    auto mergeAddons = [&](const CTypedPtrArray<CProductAddon>& from, CTypedPtrArray<CProductAddon>& to) {
        for (const CProductAddon* addon : from) {
            auto* copy = new CProductAddon(*addon);
            // Unlike message and image ids, a group id of 0 is tagged too, so a merged add-on does
            // not fall in with the product's own group 0.
            copy->m_nGroupId = tag(copy->m_nGroupId);
            copy->m_nProductId = m_nProductId;
            copy->m_nModelVer = m_nModelVer;
            to.Add(copy);
        }
    };
    mergeAddons(source->m_spares, m_spares);
    mergeAddons(source->m_accessories, m_accessories);

    for (const CProductDocument* document : source->m_documents) {
        auto* copy = new CProductDocument(*document);
        copy->m_nDocumentId = tag(copy->m_nDocumentId);
        m_documents.Add(copy);
    }
    for (const CMigrationRule* rule : source->m_migrationRules) {
        auto* copy = new CMigrationRule(*rule);
        // The tag in the rule id is what lets a forced migration pick this rule for the
        // sub-model's properties. The ids inside its EXTDATA stay untagged, which is why lookups
        // there use the low half.
        copy->m_nRuleId = tag(copy->m_nRuleId);
        m_migrationRules.Add(copy);
    }
    return true;
}

// --- CProduct: migration ---

void CProduct::MigratePropertyValue(CEquipment* item, CProperty* property, int32_t kind, bool forced) {
    if (property == nullptr) return;
    // A value already at the product's version has nothing to migrate; forced skips this test, and
    // the source version test in the loop as well.
    if (property->m_nModelVer == m_nModelVer && !forced) return;
    if (kind == MIGRATION_QUANTITY && ReadDecimalInt(property->m_strValue) <= 0) return;

    // For property 0x30019 (low half 25) with code 7 the key is "|25,7:", with a code that reads
    // as 0 it is "|25,0:", and for a quantity it is "|25:". The leading bar keeps 25 from matching
    // inside 125.
    const int32_t low = property->m_nPropertyId & 0xFFFF;
    CString key;
    if (kind == MIGRATION_QUANTITY)
        key = FormatString(L"|%d:", low);
    else if (ReadDecimalInt(property->m_strCode) != 0)
        key = FormatString(L"|%d,%s:", low, property->m_strCode);
    else
        key = FormatString(L"|%d,0:", low);

    const uint32_t propertyTag = uint32_t(property->m_nPropertyId) >> 16;
    for (const CMigrationRule* rule : m_migrationRules) {
        if (rule->m_nTyped != kind) continue;
        const uint32_t ruleTag = uint32_t(rule->m_nRuleId) >> 16;
        // A forced call uses sub-model rules only, an ordinary call the product's own rules only.
        // Together with the next test, a forced call on an untagged property, or an ordinary call
        // on a tagged one, changes nothing.
        if (forced ? ruleTag == 0 : ruleTag != 0) continue;
        if (ruleTag != propertyTag) continue;
        if (!forced && property->m_nModelVer != rule->m_nSourceVer) continue;
        const int at = rule->m_strExtData.Find(key);
        if (at < 0) continue;
        if (!MigrationConditionHolds(*rule, rule->m_nRuleId)) continue;
        if (kind != MIGRATION_LIST_VALUE && kind != MIGRATION_QUANTITY) continue;

        int32_t newLow = 0;
        CString newText;
        if (!ParseMigrationTarget(rule->m_strExtData, at + key.GetLength(), true, newLow, newText)) continue;
        // The high half is kept, so the property stays in its sub-model: 0x30019 sent to 40 (0x28)
        // becomes 0x30028.
        const int32_t newId = int32_t((uint32_t(property->m_nPropertyId) & 0xFFFF0000u) | (uint32_t(newLow) & 0xFFFFu));

        if (kind == MIGRATION_LIST_VALUE) {
            property->m_nPropertyId = newId;
            property->m_strCode = newText;
            property->m_nClientId = 1;
            // The loop goes on with the key built from the old id and code, so results do not
            // chain from rule to rule; if several rules match the old value, the last one wins.
            continue;
        }

        // A quantity becomes that many port-member properties set to the code.
        int32_t remaining = ReadDecimalInt(property->m_strValue);
        if (remaining == 0 || item == nullptr) return;
        bool started = false;
        for (CProperty* p : item->m_properties) {
            // A master property is put into quantity mode even when it lies before the target, so
            // this step must come ahead of the test for the start.
            const bool master = (p->m_dwFlags2 & PROPFLAG2_MODE_MASTER) != 0;
            if (master) p->m_dwPropFlagsDef |= PROPFLAG_QUANTITY_MODE;
            if (!started && p->m_nPropertyId != newId) continue;
            started = true;
            // The run begins at the property with the new id and ends at a master, which keeps the
            // values within one set of members.
            if (master) break;
            if (!(p->m_dwFlags2 & PROPFLAG2_PORT_MEMBER) || !p->IsAvailable(item, false)) continue;
            // A code that is neither empty nor the default is kept and does not use up the
            // quantity. With quantity 3 and members holding default, X, default, default, the
            // first, third and fourth are set.
            if (!p->m_strCode.IsEmpty() && p->m_strCode != p->m_strCodeDef) continue;
            p->SetValue(newText, true, 0, nullptr);
            p->m_nClientId = 1;
            if (--remaining == 0) break;
        }
        // The first quantity rule to get this far settles the matter, even if there were fewer
        // free members than the quantity asked for.
        return;
    }
}

int32_t CProduct::MigratePortId(int32_t portId) const {
    // Port ids are matched whole, without the split into halves and without a version test.
    const CString key = FormatString(L"|%d:", portId);
    for (const CMigrationRule* rule : m_migrationRules) {
        if (rule->m_nTyped != MIGRATION_PORT_ID) continue;
        const int at = rule->m_strExtData.Find(key);
        if (at < 0 || !MigrationConditionHolds(*rule, 0)) continue;
        int32_t newId = 0;
        CString unused;
        // The first rule with a holding condition and a well-formed entry decides; a malformed
        // entry lets the search continue, and with no match the id comes back unchanged.
        if (ParseMigrationTarget(rule->m_strExtData, at + key.GetLength(), false, newId, unused)) return newId;
    }
    return portId;
}
