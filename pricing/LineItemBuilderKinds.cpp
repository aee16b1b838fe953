// The design set's line builder: lines of connections, misc parts,
// accessories, add-ons, factory integration, environment shares and bundles.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "catalog/Addon.h"
#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductStore.h"
#include "catalog/SystemPropertyId.h"
#include "foundation/AppState.h"
#include "foundation/NameTables.h"
#include "foundation/NumberUtil.h"
#include "pricing/LineItemBuilder.h"
#include "project/AddonSelection.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/EquipmentPart.h"
#include "project/MiscPart.h"
#include "project/SiteDesignSet.h"
#include "rules/ConnectionRule.h"

using namespace linebuilder;

namespace {

// With this bit the cable line takes its description from the connection itself and no catalog
// cable is looked up.
constexpr uint32_t kConnGenericCable = 0x20;
constexpr int32_t kGenericCablePartId = 3;
constexpr int32_t kGenericCableProductType = 100;
constexpr int32_t kMeasureLength = 1;
constexpr int32_t kRuleEntryFirstOnlyA = 1;
constexpr int32_t kRuleEntryFirstOnlyB = 2;


// An accessory entry with this bit has its quantity multiplied by the number in the item's
// quantity multiplier property.
constexpr uint32_t kAccessoryMultiplied = 0x10;

// An add-on part with this bit takes over the identity of the line it belongs to, so no separate
// add-on line appears unless builder option 0 is set.
constexpr uint32_t kAddonPartReplaces = 0x20;
constexpr uint32_t kAddonForHost = 0x1;
// The upper 16 bits of a selection's flags hold the term: 0x00240000 >> 16 gives 36. The same
// shift reaches the measure kind in a category's flags.
constexpr int kTermShift = 16;
// In the line flags the term starts at bit 20 and keeps its low eight bits, so 36 becomes
// 0x02400000. A term above 255 is cut there, while the part's measure value holds it in full.
constexpr int kLineTermShift = 20;
constexpr uint32_t kLineTermMask = 0xFF;

constexpr int32_t kFactoryIntegrationPartId = 4;
// This is the same bit as EQUIPFLAG2_NOT_COUNTED. AddEnvironmentLineItems borrows it for a single
// rule run and clears it afterwards.
constexpr uint32_t kEquip2EnvironmentShare = EQUIPFLAG2_NOT_COUNTED;

constexpr uint32_t kBundleMemberLine = LINEFLAG_REUSABLE | LINEFLAG_INCLUDED;  // 0x806

// Deeper than any parent chain a file can hold.
constexpr int kMaxChain = 64;

// May be null, so callers test the result before they look anything up.
CProductSpecSet* Store() { return theApp.m_pProductSpecSet; }

// Adds a half and truncates, so for quantities from zero up 2.4 gives 2 and 2.5 gives 3.
int32_t RoundedCount(double q) {
    const double r = std::trunc(q + 0.5);
    // The negated comparison also catches NaN, which compares false with everything, so NaN gives
    // 0 just as values at or below the int32 minimum do.
    if (!(r > double(std::numeric_limits<int32_t>::min()))) return 0;
    // Large values stop at the int32 maximum, because converting a double outside the integer's
    // range is undefined.
    return r >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(r);
}

// A line of connection material for the part.
CLineItem* ConnectionLine(int32_t partId, CConnection* connection, CEquipment* hostItem, double quantity,
                          uint32_t flags, const CSite* site) {
    // A part missing from the catalog gives a null line, which callers must test for before
    // placing it.
    CPart* part = CopyCatalogPart(partId, hostItem);
    if (!part) return nullptr;
    SetLineContext(*part, connection, nullptr, hostItem, quantity, LINEKIND_CONNECTION_MATERIAL, flags);
    return new CLineItem(part, site, 0);
}

// Sum of int(q + 0.1) over the line and its sub-lines of the part marked optional.
int32_t CountOptionalUnits(const CLineItem& line, int32_t partId) {
    // The 0.1 makes up for quantities that fall just short of a whole number: 2.95 counts as 3,
    // while 2.5 still counts as 2. Each line is cut to a whole number before the sum.
    int32_t n = 0;
    if (line.m_nPartId == partId && (line.m_dwFlags & LINEFLAG_OPTIONAL)) n += int32_t(line.m_fQuantity + 0.1);
    for (const CLineItem* sub : line.m_subLines) n += CountOptionalUnits(*sub, partId);
    return n;
}

// The replacement add-on part becomes the identity of the line.
void ReplaceIdentity(CLineItem& line, const CPart& addonPart, const CAddonSelection& selection) {
    // Each source part is overwritten before its kind, host part and ids are set, since a later
    // copy could wipe them. Price and cost serve as carriers for the add-on id and category id
    // here, not as amounts.
    for (CLineSourcePart& source : line.m_sourceParts) {
        source.m_pPart->CopyFrom(&addonPart);
        source.m_pPart->m_nLineKind = LINEKIND_ADDON;
        source.m_pPart->m_nLineHostPartId = selection.m_nPartId;
        source.m_pPart->m_fPrice = selection.m_nAddonId;
        source.m_pPart->m_fCost = selection.m_nCatId;
    }
    // The line holds its own copies of these fields, so they must change together with the source
    // parts. Quantity and line flags are not touched here and stay those of the replaced product.
    line.m_nPartId = addonPart.m_nPartId;
    line.m_strPartNumber = addonPart.m_strPartNumber;
    line.m_strDescription = addonPart.m_strDescription;
    line.m_nManufacturerId = addonPart.m_nManufacturerId;
    line.m_strManufacturerName = NameOrUnknown(addonPart.m_nManufacturerId);
    line.m_nProductTypeId = addonPart.m_nProductTypeId;
    line.m_nSubTypeId = addonPart.m_nSubTypeId;
    line.m_nTechTypeId = addonPart.m_nTechTypeId;
    line.m_nKind = LINEKIND_ADDON;
}

// Looks at sub-lines only; the caller has to test the top line itself. It goes on below a replaced
// sub-line too, so deeper matches are also replaced.
void ReplaceInTree(CLineItem& line, const CPart& addonPart, const CAddonSelection& selection) {
    for (CLineItem* sub : line.m_subLines) {
        if (sub->m_nPartId == selection.m_nPartId) ReplaceIdentity(*sub, addonPart, selection);
        ReplaceInTree(*sub, addonPart, selection);
    }
}

// Walks the whole tree and turns each line flagged as missing its add-on into a configuration
// error. The text goes to the line and its first source part, so that both show the same
// description.
void MarkServiceNeeded(CLineItem& line) {
    if (line.m_dwFlags & LINEFLAG_ADDON_MISSING) {
        line.m_strDescription = L"Product Requires Service Selection";
        if (CPart* part = line.GetFirstSourcePart()) part->m_strDescription = line.m_strDescription;
        AddLineFlags(line, LINEFLAG_CONFIG_ERROR);
    }
    for (CLineItem* sub : line.m_subLines) MarkServiceNeeded(*sub);
}

// Decides for the bundle code which lines count as a member. Misc parts, spares, accessories and
// included lines with the same part id are left alone, neither counted nor absorbed.
bool IsBundleMemberLine(const CLineItem& line, int32_t partId) {
    return line.m_nPartId == partId && line.m_nKind != LINEKIND_MISC_PART && line.m_nKind != LINEKIND_SPARE &&
           line.m_nKind != LINEKIND_ACCESSORY && !IsIncludedLine(line);
}

// Adds up in bundles rather than pieces: 6 pieces of a member that the bundle holds 2 of add 3.
// The top line is the caller's to test. The sub-lines of a line that does not match are still
// searched.
void CountMember(const CLineItem& line, int32_t partId, double memberQuantity, double& proposed, double& optional,
                 bool& found) {
    for (const CLineItem* sub : line.m_subLines) {
        if (IsBundleMemberLine(*sub, partId)) {
            found = true;
            ((sub->m_dwFlags & LINEFLAG_OPTIONAL) ? optional : proposed) += sub->m_fQuantity / memberQuantity;
        }
        CountMember(*sub, partId, memberQuantity, proposed, optional, found);
    }
}

// The first member sub-line at any depth of the line, with the array holding it.
bool FindMemberSubLine(CLineItem& line, int32_t partId, CLineItem*& parent, int& index) {
    // Parent and index are written only on success. The index is good until the array changes, so
    // the caller searches again after each removal.
    for (int i = 0; i < line.m_subLines.GetSize(); ++i) {
        if (IsBundleMemberLine(*line.m_subLines[i], partId)) {
            parent = &line;
            index = i;
            return true;
        }
        if (FindMemberSubLine(*line.m_subLines[i], partId, parent, index)) return true;
    }
    return false;
}

}  // namespace

// --- connections ---

void CSiteDesignSet::AddConnectionLineItems(CConnection* connection, CEquipment* hostItem, CLineItem* parentLine) {
    if (!connection) return;
    const int32_t status = connection->GetEffectiveStatus();
    // A status above optional gives no lines at all: no cable, no rule parts and no connectors.
    if (status > 1) return;
    const uint32_t flags = status == 1 ? LINEFLAG_OPTIONAL : 0;
    // A multiplier of zero or less counts as 1. It scales the cable, the rule parts and the
    // connectors alike: multiplier 3 with 2 cables gives a quantity of 6.
    const double multiplier = double(std::max(connection->m_nQtyMult, 1));

    // Stays null when the connection is neither generic nor has a catalog cable; the rule parts
    // and connectors below are still added then.
    CPart* cable = nullptr;
    if (connection->m_dwFlags & kConnGenericCable) {
        cable = new CPart;
        cable->m_nPartId = kGenericCablePartId;
        cable->m_strPartNumber = L"[generic]";
        cable->m_strDescription = connection->m_strCableDesc;
        cable->m_nProductTypeId = kGenericCableProductType;
    } else if (const CPart* catalogCable = connection->GetCablePart()) {
        cable = new CPart(*catalogCable);
        cable->ApplyMetaData(hostItem, nullptr, false);
    }
    if (cable) {
        SetLineContext(*cable, connection, nullptr, hostItem, multiplier * connection->m_nCableCount, LINEKIND_CABLE,
                       flags);
        // The length must be in the part and its description before the line is built from the
        // part.
        if (cable->GetMeasureKind() == kMeasureLength) {
            cable->m_fMeasureValue = connection->m_fLength;
            cable->AppendMeasureToDescription();
        }
        AddLineItem(new CLineItem(cable, m_pOwnerSite, 0), parentLine, nullptr, false);
    }

    // The connection rule's parts: the first entry of kinds 1 and 2, every other.
    const CConnectionRule* rule =
        connection->m_nRuleId > 0 && Store() ? Store()->FindConnectionRule(connection->m_nRuleId) : nullptr;
    if (rule) {
        bool seenA = false, seenB = false;
        for (const CConnectionRuleFragment* entry : rule->m_fragments) {
            // Tested before the first-only checks, so an entry without a part does not use up the
            // turn of its type.
            if (entry->m_nPartId == 0) continue;
            if (entry->m_nTypeId == kRuleEntryFirstOnlyA) {
                if (seenA) continue;
                // Set before the catalog is asked, so a first entry whose part is missing there
                // still keeps later entries of its type out.
                seenA = true;
            } else if (entry->m_nTypeId == kRuleEntryFirstOnlyB) {
                if (seenB) continue;
                seenB = true;
            }
            if (CLineItem* line = ConnectionLine(entry->m_nPartId, connection, hostItem, multiplier * entry->m_fPartQty,
                                                 flags, m_pOwnerSite))
                AddLineItem(line, parentLine, nullptr, false);
        }
    }

    // The connectors the traffic of each end asks for.
    for (const CPort* port : {connection->m_pPortA, connection->m_pPortB}) {
        // Each end is handled on its own: an end without a port, or without traffic for its active
        // id, adds nothing, and two ends asking for the same part each hand over a line.
        const CPortTraffic* traffic = port ? port->FindTraffic(port->m_nActiveId) : nullptr;
        if (!traffic || traffic->m_nReqPartId == 0) continue;
        if (CLineItem* line = ConnectionLine(traffic->m_nReqPartId, connection, hostItem,
                                             multiplier * traffic->m_fReqPartQty, flags, m_pOwnerSite))
            AddLineItem(line, parentLine, nullptr, false);
    }
}

// --- misc parts ---

void CSiteDesignSet::AddMiscPartLineItems(CMiscPart* miscPart, CEquipment* parentItem, CEquipment* topItem,
                                          CLineItem* parentLine, bool forQuote) {
    if (!miscPart) return;
    // Builder option 0 overrides the mode of the misc part: a no-line part gets its line, a
    // line-only part gets its add-ons, and an add-ons-only part keeps its own line.
    const bool unmerged = m_bBuilderOptions[0] != 0;
    const uint32_t mode = miscPart->m_dwFlags & MISCPART_MODE_MASK;
    if (!unmerged && mode == MISCPART_MODE_NO_LINE) return;
    CPart* part = CopyCatalogPart(miscPart->m_nPartId, parentItem);
    if (!part) return;
    // The parent's status decides when there is a parent; the misc part's own optional flag counts
    // only without one.
    const int32_t status = parentItem ? parentItem->GetEffectiveStatus() : (miscPart->m_dwFlags & MISCPART_FLAG_OPTIONAL) ? 1 : 0;
    SetLineContext(*part, miscPart, parentItem, topItem ? topItem : parentItem, miscPart->m_fMiscPartQty,
                   LINEKIND_MISC_PART, StatusLineFlags(status));
    // Two amounts are in play: m_fMiscPartQty is the line quantity, while m_fQuantity is the
    // measure shown in the description.
    part->m_fMeasureValue = miscPart->m_fQuantity;
    part->AppendMeasureToDescription();
    auto* line = new CLineItem(part, m_pOwnerSite, forQuote ? 0 : LINEFLAG_NOT_FOR_QUOTE);
    if (!parentLine) {
        // CountSelectedQuantities adds to this counter without clearing it, so a value left from
        // an earlier build would inflate the add-on quantities.
        for (CAddonSelection* selection : miscPart->m_addonSelections) selection->m_nRunTime1 = 0;
        if (unmerged || mode != MISCPART_MODE_LINE_ONLY) AddAddonLineItems(line, nullptr, forQuote);
    }
    // Relies on AddAddonLineItems having been called without a list, which hangs the add-on lines
    // under this line, where they can be taken out.
    if (mode == MISCPART_MODE_ADDONS_ONLY && !unmerged) {
        // The add-on lines go on without the misc line: out of it before it goes.
        for (CLineItem* sub : TakeSubLines(*line)) AddLineItem(sub, parentLine, nullptr, true);
        delete line;
        return;
    }
    AddLineItem(line, parentLine, nullptr, true);
}

// --- accessories ---

void CSiteDesignSet::AddAccessoryLineItems(CEquipment* item, CEquipment* parentItem, bool forQuote) {
    if (!item) return;
    for (CProductAddon* entry : item->m_accessories) {
        // The default status is judged against the parent when there is one, else against the item
        // itself; 2 and above leave the accessory out.
        const int32_t status = entry->GetDefaultStatus(parentItem ? parentItem : item);
        if (status >= 2) continue;
        // An accessory entry of the item's own product uses the model the item already holds; the
        // store is asked for other products.
        CProduct* product = entry->m_nProductId == item->m_nProductId ? item->m_pModel
                            : Store() ? Store()->GetProduct(entry->m_nProductId, entry->m_nModelVer)
                                      : nullptr;
        if (!product) continue;
        double quantity = double(entry->m_nQuantity);
        // A quantity of 2 with a property text of "4" gives 8.
        if (entry->m_dwFlags & kAccessoryMultiplied)
            quantity *= double(ReadDecimalInt(item->GetPropertyText(SYSPROP_QUANTITY_MULTIPLIER, false)));
        for (const CProductAddon* definition : product->m_accessories) {
            // The entry chooses a group, not a part: each definition of that group whose condition
            // is empty or allowed by the item makes a line of its own, with the full quantity.
            if (definition->m_nGroupId != entry->m_nGroupId) continue;
            if (!definition->m_strCondition.IsEmpty() && !item->AllowsAccessory(*definition)) continue;
            CPart* part = CopyCatalogPart(definition->m_nPartId, item);
            if (!part) continue;
            SetLineContext(*part, item, item, parentItem ? parentItem : item, quantity, LINEKIND_ACCESSORY,
                           status == 1 ? LINEFLAG_OPTIONAL : 0);
            AddLineItem(new CLineItem(part, m_pOwnerSite, forQuote ? 0 : LINEFLAG_NOT_FOR_QUOTE), nullptr, nullptr,
                        false);
        }
    }
}

// --- add-ons and services ---

void CSiteDesignSet::CountSelectedQuantities(CTypedPtrArray<CAddonSelection>& selections, const CLineItem* line) {
    // Adds to m_nRunTime1, so the counters must be zeroed before the first line is counted. Lines
    // are rounded one by one: two lines of 1.5 count as 4, not 3. An included sub-line is skipped
    // with everything below it.
    if (!line) return;
    for (CAddonSelection* selection : selections)
        if (selection->m_nPartId == line->m_nPartId) selection->m_nRunTime1 += RoundedCount(line->m_fQuantity);
    for (const CLineItem* sub : line->m_subLines)
        if (!IsIncludedLine(*sub)) CountSelectedQuantities(selections, sub);
}

// Offers the source parts of the line and its sub-lines to UpdateAddonSelections, leaving out
// included sub-lines and what hangs below them, just as the counting does.
void CSiteDesignSet::UpdateSelectionsOfTree(CEquipment* equipment, CMiscPart* miscPart, CLineItem& line) {
    for (const CLineSourcePart& source : line.m_sourceParts)
        UpdateAddonSelections(equipment, miscPart, source.m_pPart->m_nPartId, &line);
    for (int i = 0; i < line.m_subLines.GetSize(); ++i)
        if (!IsIncludedLine(*line.m_subLines[i])) UpdateSelectionsOfTree(equipment, miscPart, *line.m_subLines[i]);
}

// Updates the owner's selections, counts the units each one covers in the line tree, then makes
// add-on lines for those with a count. The lines go into the list when one is given, else under
// the line itself. Last, at a build, the owner's add-on flags are settled and selections without
// units may be dropped.
void CSiteDesignSet::AddAddonLineItems(CLineItem* line, CTypedPtrArray<CLineItem>* list, bool forQuote) {
    if (!line) return;
    const bool unmerged = m_bBuilderOptions[0] != 0;
    CPart* first = line->GetFirstSourcePart();
    // The selections belong to the equipment that is the part's secondary owner, and failing that
    // to a misc part that owns the line. A line with neither gets no add-ons.
    CEquipment* equipment = first ? first->m_pLineSecondaryOwner : nullptr;
    CMiscPart* misc = !equipment && first ? dynamic_cast<CMiscPart*>(first->m_pLineOwner) : nullptr;
    if (!equipment && !misc) return;
    CTypedPtrArray<CAddonSelection>& selections = equipment ? equipment->m_addonSelections : misc->m_addonSelections;
    CObject* owner = equipment ? static_cast<CObject*>(equipment) : misc;
    CProductSpecSet* store = Store();

    // The selections follow the catalog's add-ons for each part of the line
    // (a build's work: the sub-part rules' record leaves them as they are).
    if (!m_bSubPartEvaluation) UpdateSelectionsOfTree(equipment, misc, *line);
    // Must come after the update, so that selections it adds are counted too.
    CountSelectedQuantities(selections, line);

    for (int s = 0; s < selections.GetSize() && store; ++s) {
        const CAddonSelection& selection = *selections[s];
        const int32_t count = selection.m_nRunTime1;
        if (!selection.m_nPartId || !selection.m_nAddonId || !selection.m_nCatId || !count) continue;
        CAddon* addon = store->FindAddon(selection.m_nAddonId);
        CAddonGroup* group = addon ? addon->FindGroup(selection.m_nPartId, equipment) : nullptr;
        CAddonPart* addonPart = group ? group->FindPart(selection.m_nCatId, line->m_nKind) : nullptr;
        int position = -1;
        CString text;
        // Tries for a first part, so that a selection whose add-on part has none is passed over
        // before anything is replaced or made.
        CPart* firstPart = addonPart ? addonPart->GetPart(position, text) : nullptr;
        if (!firstPart) continue;
        // The cast to unsigned comes before the shift, so that a set top bit is not spread into
        // the term. Without a term there is no category, and so no term flags or measure text.
        const uint32_t termCount = uint32_t(selection.m_nFlags) >> kTermShift;
        CAddonCategory* category = termCount ? addon->FindCategory(selection.m_nCatId) : nullptr;

        // Replacing changes part ids at once. A later replacing selection for the same old part
        // finds no line left to take over, unless the new part has that id as well.
        if ((addonPart->m_dwFlags & kAddonPartReplaces) && !unmerged) {
            if (line->m_nPartId == selection.m_nPartId) ReplaceIdentity(*line, *firstPart, selection);
            ReplaceInTree(*line, *firstPart, selection);
            continue;
        }

        int32_t proposed = 0, optional = 0;
        if (selection.m_nStatus == -1) {
            if (equipment) {
                optional = CountOptionalUnits(*line, selection.m_nPartId);
            } else {
                proposed = count;
                if (misc->m_dwFlags & MISCPART_FLAG_OPTIONAL) optional = count;
            }
        } else if (selection.m_nStatus == 0) {
            proposed = count;
        } else if (selection.m_nStatus == 1) {
            optional = count;
        }
        // For sub-lines the proposed units are what the optional ones leave: a count of 5 with 2
        // optional gives 3 and 2, and a selection of status 1 gives 0 and 5.
        if (!list) proposed = count - optional;

        const std::pair<int32_t, uint32_t> passes[2] = {{proposed, 0}, {optional, LINEFLAG_OPTIONAL}};
        for (const auto& [units0, passFlags] : passes) {
            if (units0 == 0) continue;
            // The minimum quantity works as a factor: 3 units with a minimum of 5 give 15.
            const double units = double(units0) * double(addonPart->GetMinimumQuantity());
            // The probe above has moved the position, so it goes back to -1 or the first part
            // would be missed.
            position = -1;
            while (CPart* catalogPart = addonPart->GetPart(position, text)) {
                auto* part = new CPart(*catalogPart);
                part->ApplyMetaData(equipment, nullptr, false);
                uint32_t flags = passFlags;
                if (category) flags |= (termCount & kLineTermMask) << kLineTermShift;
                SetLineContext(*part, owner, equipment, equipment, units, LINEKIND_ADDON, flags);
                part->m_fMeasureValue = double(termCount);
                part->m_strDescription += text;
                // Ties the add-on line to the part it serves, since its own part id is that of the
                // add-on.
                part->m_nLineHostPartId = selection.m_nPartId;
                if (addon->m_dwFlags & kAddonForHost)
                    part->m_strDescription.AppendFormat(L"  [for %s]", store->GetPartNumber(selection.m_nPartId));
                if (category) {
                    // Bits 16 to 18 of the category's flags give the measure kind, which goes into
                    // the part flags from bit 1 up: kind 2 sets 0x4. Kind and measure value must
                    // both be in place before the measure is appended to the description.
                    const uint32_t measureKind = (uint32_t(category->m_nFlags) >> kTermShift) & 0x7;
                    part->m_dwPartFlags = (part->m_dwPartFlags & ~PARTFLAG_MEASURE_MASK) | (measureKind << 1);
                    part->AppendMeasureToDescription();
                }
                auto* addonLine = new CLineItem(part, m_pOwnerSite, forQuote ? 0 : LINEFLAG_NOT_FOR_QUOTE);
                // The add-on's ids ride on the part; the line carries no amount until it is priced.
                part->m_fPrice = selection.m_nAddonId;
                part->m_fCost = selection.m_nCatId;
                if (list)
                    list->Add(addonLine);
                else
                    line->AddSubLine(addonLine, LINEEQ_TEXTS_ONLY);
            }
        }
    }

    if (!unmerged) MarkServiceNeeded(*line);

    // The add-on state follows the selections, at a build: the sub-part
    // rules' line record of one item leaves the item's state alone.
    if (m_bSubPartEvaluation) return;
    bool purgeOwner = false;
    if (equipment) {
        // A declined item is settled anew: the decline mask is cleared, and add-ons are wanted
        // again if it has selections or its parent wants them. This reads the selections before
        // the purge below, so one without units still counts.
        if (equipment->m_dwEquipFlags & EQUIPFLAG_ADDON_DECLINED) {
            const CEquipment* parent = equipment->FindParent();
            const bool on = !selections.IsEmpty() || (parent && (parent->m_dwEquipFlags & EQUIPFLAG_ADDONS_WANTED));
            equipment->m_dwEquipFlags = (equipment->m_dwEquipFlags & ~EQUIPFLAG_ADDON_DECLINE_MASK) |
                                        (on ? EQUIPFLAG_ADDONS_WANTED : 0);
        }
        // Read after the flags were settled, so the purge follows the new state.
        purgeOwner = (equipment->m_dwEquipFlags & EQUIPFLAG_ADDONS_WANTED) != 0;
    } else {
        if (misc->m_dwFlags & MISCPART_FLAG_ADDONS_DECLINED)
            misc->m_dwFlags = (misc->m_dwFlags & ~(MISCPART_FLAG_ADDONS_WANTED | MISCPART_FLAG_ADDONS_DECLINED)) |
                              (selections.IsEmpty() ? 0 : MISCPART_FLAG_ADDONS_WANTED);
        purgeOwner = (misc->m_dwFlags & MISCPART_FLAG_ADDONS_WANTED) != 0;
    }
    // Drops the selections whose part was not counted in this line tree. It runs from the end,
    // because each removal shifts the entries behind it.
    if (m_bBuilderOptions[2] || purgeOwner)
        for (int s = selections.GetSize() - 1; s >= 0; --s)
            if (selections[s]->m_nRunTime1 == 0) selections.RemoveAt(s);
}

// --- factory integration ---

void CSiteDesignSet::AddFactoryIntegrationLine(CEquipment* item, const CPart* part, CLineItem* parentLine,
                                               bool forPlugin) {
    if (!item || !part || !parentLine || !(part->m_dwPartFlags & PARTFLAG_FACTORY_INTEGRATION)) return;
    CString value = item->GetPropertyText(SYSPROP_FACTORY_INTEGRATION, true);
    if (forPlugin) {
        // For a plugin call the item must be a standalone plugin or sit in a container, and its
        // own value must be "-1"; a plugin with a value of its own gets no line here.
        if (!item->IsStandalonePlugin() && item->m_nContainerId == 0) return;
        if (value != L"-1") return;
    }
    // "-1" inherits from the item above: its parent, else its container.
    const CEquipment* at = item;
    // An item at "-1" below a parent at "-1" in a container at "1" ends with "1" and gets the
    // line. The step limit ends the walk if the links form a loop. A value still at "-1"
    // afterwards makes no line.
    for (int step = 0; value == L"-1" && step < kMaxChain; ++step) {
        const int32_t up = at->m_nParent != 0 ? at->m_nParent : at->m_nContainerId;
        if (up == 0) break;
        at = FindEquipmentById(up, true);
        // An id that leads to no equipment ends the search without a line.
        if (!at) {
            value.Empty();
            break;
        }
        value = at->GetPropertyText(SYSPROP_FACTORY_INTEGRATION, true);
    }
    if (value != L"1") return;
    // The copy keeps the other data of the host part, while its id, kind and flags make it an
    // included line of its own.
    auto* integration = new CPart(*part);
    integration->m_nPartId = kFactoryIntegrationPartId;
    integration->m_nLineKind = LINEKIND_INCLUDED_PART;
    integration->m_dwLineFlags = LINEFLAG_INCLUDED;
    integration->m_strPartNumber += L"#0D1";
    integration->m_strDescription = L"Factory Integrated";
    auto* line = new CLineItem(integration, m_pOwnerSite, 0);
    line->m_strDescription = integration->m_strDescription;  // no included prefix
    parentLine->AddSubLine(line, LINEEQ_TEXTS_ONLY);
}

// --- environment shares ---

void CSiteDesignSet::AddEnvironmentLineItems(CEquipment* item, CEquipment* environmentItem, CLineItem* parentLine) {
    // Works out the item's share by running the environment item's rules without it: 5 of a part
    // before and 3 without the item give the item a line of 2.
    if (!item || !environmentItem || item == environmentItem) return;
    // Ids and quantities are copied out because the rule runs below change the part lines they
    // come from.
    std::vector<std::pair<int32_t, double>> before;
    for (const CEquipmentPart* line : environmentItem->m_partLines) before.emplace_back(line->m_nPartId, line->m_fQuantity);
    CSiteDesignSet* set = environmentItem->m_pDesignSet ? environmentItem->m_pDesignSet : this;
    const auto runRules = [&] {
        set->ApplyEnvironmentRules(environmentItem, false, false);
        set->ApplyRulesToEquipment(environmentItem, nullptr, 0);
    };
    {
        // The item is left out of the environment item's rules for one run.
        struct LeftOut {
            CEquipment* item;
            ~LeftOut() { item->m_dwEquipFlags2 &= ~kEquip2EnvironmentShare; }
        } leftOut{item};
        // The guard's destructor clears the bit when the block ends, even if a rule throws. The
        // second run below depends on that, as it has to count the item again.
        item->m_dwEquipFlags2 |= kEquip2EnvironmentShare;
        runRules();
    }
    std::vector<CLineItem*> shares;
    for (const auto& [partId, quantity] : before) {
        double now = 0;
        for (const CEquipmentPart* line : environmentItem->m_partLines)
            if (line->m_nPartId == partId) now += line->m_fQuantity;
        // Only a zero difference is dropped; a part the rules give more of without the item makes
        // a line with a negative quantity.
        const double difference = quantity - now;
        if (IsZero(difference)) continue;
        CPart* part = CopyCatalogPart(partId, item);
        if (!part) continue;
        SetLineContext(*part, item, item, item, difference, LINEKIND_PART_LINE, 0);
        shares.push_back(new CLineItem(part, m_pOwnerSite, 0));
    }
    // The environment item's own part lines come back before the lines are placed.
    runRules();
    for (CLineItem* share : shares) AddLineItem(share, parentLine, nullptr, false);
}

// --- bundles ---

void CSiteDesignSet::MergeBundleLineItems(CTypedPtrArray<CLineItem>& lines) {
    // Tries the bundles in the store's order. A finished bundle line goes into the same list, so
    // later bundles see it and may count it as a member of their own.
    CProductSpecSet* store = Store();
    if (lines.IsEmpty() || !store) return;
    for (const CPart* bundle : store->GetBundleParts()) {
        double proposedMax = 0, optionalMax = 0;
        const CPartMember* last = bundle->m_members.IsEmpty() ? nullptr : bundle->m_members[bundle->m_members.GetSize() - 1];
        std::vector<int32_t> absorbedIds;
        for (const CPartMember* member : bundle->m_members) {
            if (member->m_nQuantity <= 0) continue;  // counts nothing; no division by it
            const double memberQuantity = double(member->m_nQuantity);
            const CPart* memberPart = store->GetPart(member->m_nPartId);
            // Members whose part is not a catalog part lose their lines to the bundle; the lines
            // of other members stay beside it.
            if (memberPart && (memberPart->m_dwPartFlags & PARTFLAG_NOT_CATALOG)) absorbedIds.push_back(member->m_nPartId);
            double proposed = 0, optional = 0;
            bool found = false;
            for (const CLineItem* line : lines) {
                if (IsBundleMemberLine(*line, member->m_nPartId)) {
                    found = true;
                    ((line->m_dwFlags & LINEFLAG_OPTIONAL) ? optional : proposed) += line->m_fQuantity / memberQuantity;
                }
                CountMember(*line, member->m_nPartId, memberQuantity, proposed, optional, found);
            }
            // One missing required member rules the bundle out: zeroed totals fail the test after
            // the loop, so no line has been touched yet.
            if (!found && !(member->m_nFlags & PARTMEMBER_OPTIONAL)) {
                proposedMax = optionalMax = 0;
                break;
            }
            // The neediest member sets the number of bundles. With 2 of A and 1 of B in a bundle,
            // 5 of A and 2 of B ask for 2.5 and 2, so 2.5 is kept.
            proposedMax = std::max(proposedMax, proposed);
            optionalMax = std::max(optionalMax, optional);
        }
        if (!IsAbove0(proposedMax + optionalMax)) continue;
        // Absorbed members' lines go only when the bundle stands; their
        // sub-lines are taken out first and handed on.
        for (int32_t partId : absorbedIds)
            for (int i = 0; i < lines.GetSize();) {
                CLineItem* top = lines[i];
                CLineItem* parent = nullptr;
                int index = -1;
                // Sub-lines handed to the top line may be members as well, so the search starts
                // over until none is left.
                while (FindMemberSubLine(*top, partId, parent, index)) {
                    CLineItem* gone = parent->m_subLines.Detach(index);
                    std::vector<CLineItem*> handed = TakeSubLines(*gone);
                    delete gone;
                    for (CLineItem* sub : handed) top->AddSubLine(sub, LINEEQ_TEXTS_ONLY);
                }
                // The top line is tested after its depths are cleared, so what it hands on no
                // longer holds lines of this member.
                if (IsBundleMemberLine(*top, partId)) {
                    CLineItem* gone = lines.Detach(i);
                    std::vector<CLineItem*> handed = TakeSubLines(*gone);
                    delete gone;
                    for (CLineItem* sub : handed) AddLineItem(sub, nullptr, &lines, false);
                    // The next line has moved into this place, so the index stays.
                    continue;
                }
                ++i;
            }
        const double proposedCount = std::ceil(proposedMax);
        // Room left by rounding up the proposed bundles is used first: 2.5 proposed makes 3 and
        // leaves 0.5, so 1.2 optional needs 0.7 more and makes 1. An optional need of 0.3 fits in
        // the room and makes no line.
        const double optionalCount = std::ceil(optionalMax - (proposedCount - proposedMax));
        const CPart* lastPart = last ? store->GetPart(last->m_nPartId) : nullptr;
        const std::pair<double, uint32_t> passes[2] = {{proposedCount, 0}, {optionalCount, LINEFLAG_OPTIONAL}};
        for (const auto& [count, flags] : passes) {
            if (!IsAbove0(count)) continue;
            auto* part = new CPart(*bundle);
            part->ApplyMetaData(nullptr, nullptr, false);
            SetLineContext(*part, nullptr, nullptr, nullptr, count, LINEKIND_PART_LINE, flags);
            auto* bundleLine = new CLineItem(part, m_pOwnerSite, 0);
            // The last member is shown as an included sub-line when it is a catalog part. Its
            // quantity covers all bundles of the line: 2 per bundle and 3 bundles give 6.
            if (lastPart && !(lastPart->m_dwPartFlags & PARTFLAG_NOT_CATALOG))
                if (CPart* memberPart = CopyCatalogPart(last->m_nPartId, nullptr)) {
                    SetLineContext(*memberPart, nullptr, nullptr, nullptr, double(last->m_nQuantity) * count,
                                   LINEKIND_PART_LINE, kBundleMemberLine | flags);
                    bundleLine->AddSubLine(new CLineItem(memberPart, m_pOwnerSite, 0), LINEEQ_TEXTS_ONLY);
                }
            AddLineItem(bundleLine, nullptr, &lines, false);
        }
    }
}
