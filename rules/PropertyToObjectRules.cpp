// The property-to-object rules (step 12 of the pipeline): the user-defined
// items' fixed properties, the FORWARD rules' effects on the item and its
// ports, option plug-ins and the kept plug-in and child rules; the guard for
// disabling an occupied slot, and the generic ports of a user-defined item.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "catalog/Port.h"
#include "catalog/Product.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductIds.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "foundation/AppState.h"
#include "foundation/NumberUtil.h"
#include "foundation/Tolerance.h"
#include "foundation/Units.h"
#include "foundation/WindowHelpers.h"
#include "project/Connection.h"
#include "project/Equipment.h"
#include "project/SiteDesignSet.h"
#include "rules/ForwardOnlyRule.h"
#include "rules/PipelineFlags.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

namespace {

const wchar_t kPropertyToObjectRuleKind[] = L"Property To Object Rule";

// FORWARD FLAGS read here.
constexpr uint32_t FWDFLAG_LABEL_EXPRESSION = 0x80;
// Decides how step 4 reads m_strPluginQty of a kept rule. With the bit set the text is a slot
// number and the count stays 1; with it clear the text is an expression that gives the count, and
// the slot stays 0.
constexpr uint32_t FWDFLAG_PLUGIN_SLOT = 0x40;
constexpr uint32_t FWDFLAG_IMAGE_NONE = 0x100;
constexpr uint32_t FWDFLAG_IMAGE_100 = 0x200;
constexpr uint32_t FWDFLAG_IMAGE_200 = 0x400;
constexpr uint32_t FWDFLAG_PART_FROM_PROPERTY = 0x20000;
// Each of the three ANY bits switches off one comparison in TrafficClass, so with all three set
// every traffic entry of an applicable port is disabled. EveryPortTraffic does not read them and
// compares all three values.
constexpr uint32_t FWDFLAG_ANY_PAYLOAD = 0x100000;
constexpr uint32_t FWDFLAG_ANY_PROTOCOL = 0x200000;
constexpr uint32_t FWDFLAG_ANY_SIGNAL = 0x400000;

// BITFIELD bits that keep the rule for the plug-in step.
constexpr uint32_t FWDBIT_SLOT_PLUGINS = 0x1000;
constexpr uint32_t FWDBIT_CHILD_OBJECTS = 0x10000;

// Option FLAGS of the option plug-ins.
constexpr uint32_t OPTIONFLAG_PLACES_PLUGIN = 0x100;

// Generic ports: ids are g, then g x 100 + (n - 1), so a group keeps at most
// 100 ports apart from the next; a typed count beyond that is clamped.
constexpr int kMaxGenericGroups = 10;
// Ids of neighbouring groups stay apart only up to this count. Port 100 of group 1 gets 1 x 100 +
// 99 = 199, and one more would get 200, which is the sequence number of the first port of group 2.
constexpr int kMaxGenericPortsPerGroup = 100;

// A rule whose condition held in step 2 but whose work waits for step 4. A rule carrying both bits
// is kept twice, once per bit, and the bit then selects SlotPlugins or EnsureChildObjects.
struct KeptRule {
    const CForwardOnlyRule* rule;
    uint32_t bit;  // FWDBIT_SLOT_PLUGINS or FWDBIT_CHILD_OBJECTS
};

// What one rule's effects share.
struct RuleRun {
    // Apart from stop, the members are references, so a run is valid only while its one rule
    // passes through kEffects. The list behind kept is shared by the runs of all rules and
    // outlives them.
    CSiteDesignSet& set;
    CEquipment& item;
    const CForwardOnlyRule& rule;
    // Set from VALIDATE_STOP_ON_FAILURE. Without it a refused port is passed over and the
    // remaining effects still run.
    bool stop;
    std::vector<KeptRule>& kept;
};

// Calls f for the ports that the rule's own filter accepts. OnePortTraffic and EveryPortTraffic
// walk the port list themselves and so do not apply this filter.
template <class F>
void ForEachApplicablePort(RuleRun& run, F&& f) {
    // The list is copied: an effect may mark connections, never change the ports.
    const std::vector<CPort*> ports = run.item.m_ports.Items();
    for (CPort* port : ports)
        if (port && run.rule.AppliesToPort(*port)) f(*port);
}

// The connection end of a port connected over the traffic is marked for a new choice.
void DisableTraffic(CSiteDesignSet& set, CPort& port, CPortTraffic& traffic) {
    // The entry is disabled first and the connection dropped second, so the disabled traffic is
    // already out of use when RemoveConnection runs. A connection that runs over another traffic
    // id of the same port is left alone.
    traffic.m_bEnabled = 0;
    if (port.m_pConnection && port.m_nActiveId == traffic.m_nTrafficId) set.RemoveConnection(port.m_pConnection, &port);
}

bool Label(RuleRun& run) {
    const CForwardOnlyRule& rule = run.rule;
    // With the expression bit the label text is evaluated against the item; otherwise it is taken
    // literally. Both view labels receive the same result.
    run.item.m_strSVLabel = (rule.m_dwFlags & FWDFLAG_LABEL_EXPRESSION)
                                ? run.set.m_ruleLogic.EvaluateToText(rule.m_strLabel, &run.item, 0, false, false)
                                : rule.m_strLabel;
    run.item.m_strBVLabel = run.item.m_strSVLabel;
    return true;
}

// The only effect that can return false. That takes both a port DisableSlotPort refuses and the
// stop flag, and it makes ApplyPropertyToObjectRules return RULE_RESULT_FAILED. Ports disabled
// before the refusal stay disabled.
bool DisablePorts(RuleRun& run) {
    bool refused = false;
    ForEachApplicablePort(run, [&](CPort& port) {
        // ForEachApplicablePort has no early exit, so the lambda itself ignores the ports that
        // follow the first refusal.
        if (refused) return;
        if (!run.set.DisableSlotPort(&port) && run.stop) refused = true;
    });
    return !refused;
}

bool PortPart(RuleRun&) {
    // Ports carry no part of their own yet; the line items that would read it are not built.
    return true;
}

bool CableLength(RuleRun& run) {
    ForEachApplicablePort(run, [&](CPort& port) {
        // A length that already matches within tolerance is not rewritten, and the port is not
        // flagged as changed from the model either.
        if (IsEqual(port.m_fCableLength, run.rule.m_fIncLen)) return;
        port.m_fCableLength = run.rule.m_fIncLen;
        port.m_dwFlags |= PORTFLAG_FROM_MODEL;
    });
    return true;
}

bool Connectors(RuleRun& run) {
    ForEachApplicablePort(run, [&](CPort& port) {
        for (CPortConnector* connector : port.m_connectors) {
            // Flags are set only when a connector id really changes, so running the rule a second
            // time leaves the port untouched.
            if (connector == nullptr || connector->m_nConnectorId == run.rule.m_nChngConn) continue;
            connector->m_nConnectorId = run.rule.m_nChngConn;
            port.m_dwFlags |= PORTFLAG_FROM_MODEL | PORTFLAG_CONNECTOR_CHANGED;
        }
    });
    return true;
}

bool TrafficClass(RuleRun& run) {
    const CForwardOnlyRule& rule = run.rule;
    ForEachApplicablePort(run, [&](CPort& port) {
        for (CPortTraffic* traffic : port.m_traffic) {
            if (traffic == nullptr) continue;
            // Payload, protocol and signal must all match, unless the matching ANY bit waives one.
            // A rule with payload 5 and the ANY_PROTOCOL and ANY_SIGNAL bits disables every
            // traffic with payload 5, whatever its other two values.
            if (!(rule.m_dwFlags & FWDFLAG_ANY_PAYLOAD) && traffic->m_nPayload != rule.m_nTtcPayload) continue;
            if (!(rule.m_dwFlags & FWDFLAG_ANY_PROTOCOL) && traffic->m_nProtocol != rule.m_nTtcProtocol) continue;
            if (!(rule.m_dwFlags & FWDFLAG_ANY_SIGNAL)) {
                // FORWARDFLAG_TRAFFIC_FROM_PORT compares the signal stored on the traffic entry
                // itself instead of the core signal it resolves to.
                const int32_t signal = (rule.m_dwFlags & FORWARDFLAG_TRAFFIC_FROM_PORT) ? traffic->m_nPortSig
                                                                                         : traffic->GetCoreSignalId(true);
                if (signal != rule.m_nTtcSignal) continue;
            }
            DisableTraffic(run.set, port, *traffic);
        }
    });
    return true;
}

bool PortDescriptionFlags(RuleRun& run) {
    // This effect reads m_strPortDesc as a number, while PortTooltip uses the same field as text.
    const int32_t bits = ReadDecimalInt(run.rule.m_strPortDesc);
    ForEachApplicablePort(run, [&](CPort& port) {
        // Clearing comes before setting, so a value of 3, which has both bits, ends with
        // PORTFLAG_SLOT_CABLES set. A value of 0 changes only the FROM_MODEL flag.
        if (bits & 0x2) port.m_dwFlags &= ~PORTFLAG_SLOT_CABLES;
        if (bits & 0x1) port.m_dwFlags |= PORTFLAG_SLOT_CABLES;
        port.m_dwFlags |= PORTFLAG_FROM_MODEL;
    });
    return true;
}

// "label?+n" adds n to PORTNUM, "label?-n" subtracts it, "label?n" replaces it.
void SetPortLabel(CPort& port, const CString& portLabel) {
    // The first question mark splits the text. With PORTNUM 5, "Gi?+3" gives label "Gi" and
    // PORTNUM 8, "Gi?-3" gives 2 and "Gi?3" gives 3. Without a mark, or with nothing after it,
    // PORTNUM stays as it was.
    const int mark = portLabel.Find(L'?');
    if (mark < 0) {
        port.m_strLabel = portLabel;
        return;
    }
    port.m_strLabel = portLabel.Left(mark);
    const CString rest = portLabel.Mid(mark + 1);
    if (rest.IsEmpty()) return;
    const wchar_t sign = rest[0];
    const int64_t number = ReadDecimalInt(sign == L'+' || sign == L'-' ? rest.Mid(1) : rest);
    // The sum is formed in 64 bits and clamped afterwards, because adding two 32-bit values could
    // overflow int32_t, which is undefined behaviour for signed integers.
    int64_t result = number;
    if (sign == L'+') result = int64_t(port.m_nPortNum) + number;
    if (sign == L'-') result = int64_t(port.m_nPortNum) - number;
    port.m_nPortNum = int32_t(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

bool PortLabel(RuleRun& run) {
    ForEachApplicablePort(run, [&](CPort& port) {
        SetPortLabel(port, run.rule.m_strPortLabel);
        port.m_dwFlags |= PORTFLAG_FROM_MODEL;
    });
    return true;
}

bool PortTooltip(RuleRun& run) {
    ForEachApplicablePort(run, [&](CPort& port) {
        port.m_strTooltip = run.rule.m_strPortDesc;
        port.m_dwFlags |= PORTFLAG_FROM_MODEL;
    });
    return true;
}

bool OnePortTraffic(RuleRun& run) {
    for (CPort* port : run.item.m_ports) {
        // The rule names one port by id, so the loop ends at the first match whether or not that
        // port has the wanted traffic.
        if (port == nullptr || port->m_nPortId != run.rule.m_nTcPortId) continue;
        if (CPortTraffic* traffic = port->FindTraffic(run.rule.m_nTcTrafficId)) DisableTraffic(run.set, *port, *traffic);
        break;
    }
    return true;
}

bool EveryPortTraffic(RuleRun& run) {
    const CForwardOnlyRule& rule = run.rule;
    // Works on every port of the item, without the port filter and without the ANY bits. The
    // signal compared here is always the core signal.
    for (CPort* port : run.item.m_ports) {
        if (port == nullptr) continue;
        for (CPortTraffic* traffic : port->m_traffic)
            if (traffic && traffic->m_nPayload == rule.m_nTtcPayload && traffic->m_nProtocol == rule.m_nTtcProtocol &&
                traffic->GetCoreSignalId(true) == rule.m_nTtcSignal)
                DisableTraffic(run.set, *port, *traffic);
    }
    return true;
}

bool Protocol(RuleRun& run) {
    auto* protocol = new CApplicationProtocol();
    protocol->m_nAppProtId = run.rule.m_nAppProtId;
    protocol->m_nTargetType = run.rule.m_nAppProtScope;
    protocol->m_nParam1 = run.rule.m_nAppProtParam1;
    protocol->m_nParam2 = run.rule.m_nAppProtParam2;
    protocol->m_nParam3 = run.rule.m_nAppProtParam3;
    run.item.m_protocols.Add(protocol);
    return true;
}

bool ImageFlags(RuleRun& run) {
    const uint32_t flags = run.rule.m_dwFlags;
    // The later test wins when several bits are set: NONE with IMAGE_200 ends as IMAGEFLAG_200.
    // With none of the three set the item's image flags keep their value.
    uint32_t& image = run.item.m_dwImageFlags;
    if (flags & FWDFLAG_IMAGE_NONE) image = 0;
    if (flags & FWDFLAG_IMAGE_100) image = IMAGEFLAG_100;
    if (flags & FWDFLAG_IMAGE_200) image = IMAGEFLAG_200;
    return true;
}

bool Height(RuleRun& run) { run.item.m_fHeight = RoundFloat6(run.rule.m_fHeight); return true; }
bool Width(RuleRun& run) { run.item.m_fWidth = RoundFloat6(run.rule.m_fWidth); return true; }
bool Depth(RuleRun& run) { run.item.m_fDepth = RoundFloat6(run.rule.m_fDepth); return true; }
bool BuffAbove(RuleRun& run) { run.item.m_fBuffAbove = RoundFloat6(run.rule.m_fBuffA); return true; }
bool BuffBelow(RuleRun& run) { run.item.m_fBuffBelow = RoundFloat6(run.rule.m_fBuffB); return true; }
bool Airflow(RuleRun& run) { run.item.m_dwAirflow = run.rule.m_dwAirflow; return true; }
bool SubModelImage(RuleRun& run) { run.item.SelectViewImage(run.rule.m_nImage, false); return true; }
bool SubModelChild(RuleRun& run) {
    // The chassis id goes into the upper 16 bits of the image selector, so id 3 becomes 0x30000.
    // Shifting as unsigned keeps an id with high bits from overflowing a signed shift.
    run.item.SelectViewImage(int32_t(uint32_t(run.rule.m_nChassisId) << 16), false);
    return true;
}
bool BasePart(RuleRun& run) { run.item.SetPart(run.rule.m_nBasePart, true); return true; }
bool MarkNotAllViews(RuleRun& run) { run.item.m_dwEquipFlags |= EQUIPFLAG_NOT_ALL_VIEWS; return true; }
bool Flag20000(RuleRun& run) { run.item.m_dwEquipFlags |= EQUIPFLAG_RULE_20000; return true; }
bool MarkDrawImage(RuleRun& run) { run.item.m_dwEquipFlags |= EQUIPFLAG_DRAW_IMAGE; return true; }
// Plug-ins are not placed while the effects are still running. The rule is only noted here, so
// step 4 slots it after every rule has had its effects and after the option plug-ins of step 3.
bool KeepForPlugins(RuleRun& run) { run.kept.push_back({&run.rule, FWDBIT_SLOT_PLUGINS}); return true; }
bool KeepForChildren(RuleRun& run) { run.kept.push_back({&run.rule, FWDBIT_CHILD_OBJECTS}); return true; }
bool Trims(RuleRun& run) {
    const CForwardOnlyRule& rule = run.rule;
    CEquipment& item = run.item;
    item.m_fTrimLeft = rule.m_fTrimL;
    item.m_fTrimRight = rule.m_fTrimR;
    item.m_fTrimTop = rule.m_fTrimT;
    item.m_fTrimBottom = rule.m_fTrimB;
    item.m_fTrimFront = rule.m_fTrimFt;
    item.m_fTrimBack = rule.m_fTrimBk;
    return true;
}
bool RuleObject(RuleRun& run) {
    // The item stores a pointer to the model's own rule, not a copy, so the entry is valid only as
    // long as that rule exists. The cast is needed because the list holds non-const pointers.
    run.item.m_ruleObjects.push_back(const_cast<CForwardOnlyRule*>(&run.rule));
    return true;
}

// The BITFIELD bits in the order they are applied; false ends the rules (-1).
struct Effect {
    // The BITFIELD bit that switches the effect on; one rule may carry several.
    uint32_t bit;
    bool (*apply)(RuleRun&);
};
// The order of this table, not the numeric order of the bits, decides the sequence within one
// rule. All effects of a rule finish before the next rule's condition is evaluated, so a later
// condition can depend on what an earlier rule changed. Reordering entries changes results where
// two effects write the same thing, as the two SelectViewImage calls do.
const Effect kEffects[] = {
    {0x1, Label},
    {0x1000000, DisablePorts},
    {0x20000000, PortPart},
    {0x40000000, CableLength},
    {0x400000, Connectors},
    {0x2000000, TrafficClass},
    {0x80000000, PortDescriptionFlags},
    {0x4000000, PortLabel},
    {0x8000000, PortTooltip},
    {0x200, OnePortTraffic},
    {0x400, EveryPortTraffic},
    {0x8000, Protocol},
    {0x80000, ImageFlags},
    {0x8, Height},
    {0x10, Width},
    {0x20, Depth},
    {0x2, BuffAbove},
    {0x4, BuffBelow},
    {0x10000000, Airflow},
    {0x800, SubModelImage},
    {0x4000, SubModelChild},
    {0x2000, BasePart},
    {0x20000, MarkNotAllViews},
    {0x40000, Flag20000},
    {0x100000, MarkDrawImage},
    {FWDBIT_SLOT_PLUGINS, KeepForPlugins},
    {FWDBIT_CHILD_OBJECTS, KeepForChildren},
    {0x200000, Trims},
    {0x800000, RuleObject},
};

double PropertyMeters(const CEquipment& item, int32_t propertyId, int32_t unit) {
    return ToMeters(unit, item.GetPropertyNumber(propertyId));
}

void SetText(CEquipment& item, int32_t propertyId, const CString& value) {
    // A missing property is skipped, so callers need not check whether the item's product has it.
    if (CProperty* property = item.FindProperty(propertyId)) item.SetPropertyValue(property, value, CString());
}

// Products 9 and 10 take their attributes from fixed properties.
void ApplyUserItemProperties(CSiteDesignSet& set, CEquipment& item) {
    // The units property picks the unit code for every length read below, so it has to be read
    // first.
    const int32_t unit = item.GetPropertyText(PROPERTYID_UNITS, true) == L"2" ? 4 : 2;
    item.m_strBVLabel = item.m_strSVLabel = item.GetPropertyText(1, false);
    item.m_fHeight = PropertyMeters(item, 3, unit);
    item.m_fWidth = PropertyMeters(item, 4, unit);
    item.m_fDepth = PropertyMeters(item, 49, unit);

    // Any kind other than 2 has its part property emptied here. This must come before the part id
    // is read just below, or the old id would still be set on the item.
    if (item.GetPropertyText(PROPERTYID_USER_ITEM_KIND, true) != L"2")
        if (CProperty* partProperty = item.FindProperty(PROPERTYID_USER_ITEM_PART))
            item.SetPropertyValue(partProperty, CString(), CString());
    const int32_t partId = ReadDecimalInt(item.GetPropertyText(PROPERTYID_USER_ITEM_PART, false));
    const CPart* part = nullptr;
    if (partId != 0) {
        item.SetPart(partId, false);
        CProductSpecSet* store = theApp.m_pProductSpecSet;
        part = store ? store->GetPart(partId) : nullptr;
    } else {
        item.m_dwEquipFlags |= EQUIPFLAG_PART_DEFAULTED;
    }
    // The three texts are written on every run, also when no part was found, so that the number,
    // description and maker of an earlier part do not remain on the item.
    SetText(item, PROPERTYID_USER_ITEM_NUMBER, part ? part->m_strPartNumber : CString());
    SetText(item, PROPERTYID_USER_ITEM_DESCRIPTION, part ? part->m_strDescription : CString());
    SetText(item, PROPERTYID_USER_ITEM_MAKER, part ? part->GetManufacturerName() : CString());

    // From here the two products give the same property ids different meanings. For the user item,
    // 5 is the port direction mode, 7 the view choice and 8 the number of port groups in use; for
    // the enclosure, 5 to 8 are the trims.
    if (item.m_nProductId == PRODUCTID_USER_ITEM) {
        const CString image = item.GetPropertyText(58, true);
        item.m_dwImageFlags = image == L"3" ? IMAGEFLAG_200 : image == L"2" ? IMAGEFLAG_100 : 0;
        // An item whose image choice is not 1 cannot stay in a container: property 53 is set to 2
        // and the item is taken out.
        if (image != L"1") {
            if (CProperty* mounted = item.FindProperty(53)) item.SetPropertyValue(mounted, CString(), L"2");
            item.SetContainer(nullptr, 0);
        }
        // The property counts images from 1 and the selector from 0, so a stored 1 selects image
        // 0.
        item.SelectViewImage(ReadDecimalInt(item.GetPropertyText(2, true)) - 1, false);
        item.UpdateViewRects();
        if (item.GetPropertyText(7, false) != L"All Views")
            item.m_dwEquipFlags |= EQUIPFLAG_NOT_ALL_VIEWS;
        else
            item.m_dwEquipFlags &= ~EQUIPFLAG_NOT_ALL_VIEWS;
        // Passing false rebuilds the ports even when the item has some, so a changed count or mode
        // reaches an existing item.
        set.BuildGenericPorts(&item, false);
    } else {
        item.m_fTrimLeft = PropertyMeters(item, 5, unit);
        item.m_fTrimRight = PropertyMeters(item, 6, unit);
        item.m_fTrimTop = PropertyMeters(item, 7, unit);
        item.m_fTrimBottom = PropertyMeters(item, 8, unit);
    }
}

// The list property's current option, or none.
CPropertyOption* CurrentOption(CProperty& property) {
    // The property's code text is the number of the chosen option. A property that is not a list
    // has no option, and callers must handle the null.
    return property.IsList() ? property.FindOption(ReadDecimalInt(property.m_strCode)) : nullptr;
}

}  // namespace

// Runs four steps that build on each other: the fixed properties, the rule effects, the list
// options' plug-ins, then the kept rules. A failure returns at once and nothing done so far is
// undone. Effects from step 2 do not by themselves turn the result into CHANGED; the other three
// steps do.
int CSiteDesignSet::ApplyPropertyToObjectRules(CEquipment* item, uint32_t flags) {
    if (item == nullptr) return RULE_RESULT_UNCHANGED;
    m_ruleLogic.m_strRuleKind = kPropertyToObjectRuleKind;
    const bool stop = (flags & VALIDATE_STOP_ON_FAILURE) != 0;
    int result = RULE_RESULT_UNCHANGED;

    // 1. The user-defined items.
    if (item->m_nProductId == PRODUCTID_USER_ITEM || item->m_nProductId == PRODUCTID_USER_ENCLOSURE) {
        ApplyUserItemProperties(*this, *item);
        result = RULE_RESULT_CHANGED;
    }
    // Everything after step 1 reads the model, so an item without one ends here with whatever step
    // 1 reported.
    CProduct* model = item->m_pModel;
    if (model == nullptr) return result;

    // 2. The rules' effects, bit by bit in the table's order.
    std::vector<KeptRule> kept;
    for (const CForwardOnlyRule* rule : model->m_forwardRules) {
        if (rule == nullptr || (rule->m_dwFlags & FORWARDFLAG_MACRO)) continue;
        if (!m_ruleLogic.EvaluateCondition(rule->m_strCondition, item, rule->m_nRuleId)) continue;
        RuleRun run{*this, *item, *rule, stop, kept};
        for (const Effect& effect : kEffects)
            if ((rule->m_dwBitField & effect.bit) && !effect.apply(run)) return RULE_RESULT_FAILED;
    }

    // 3. Plug-ins chosen by list options, on every validation.
    if (model->m_dwModFlag & MODFLAG_DIRECT_CONNECTIONS) {
        std::vector<int32_t> groupKeys;
        int groupStart = -1, groupEnd = -1;
        CProperty* changed = m_ruleLogic.m_pChangedProperty;
        // Finds the property group that the changed count property controls. Its m_nClientId names
        // the group's header property, and the group runs from the entry after the header to the
        // one before the next header. Headers at 4 and 9 give groupStart 4 and groupEnd 8. When
        // nothing follows the header, groupEnd stays -1 and no property counts as in the group.
        if (changed && (changed->m_dwFlags2 & PROPFLAG2_GENERATED_COUNT) && !(flags & VALIDATE_NO_SLOT_GROUP_PLUGINS)) {
            for (int i = 0; i < item->m_properties.GetSize(); ++i) {
                CProperty* property = item->m_properties[i];
                if (groupStart < 0) {
                    if (property && property->m_nPropertyId == changed->m_nClientId &&
                        (property->m_dwFlags2 & PROPFLAG2_GROUP_HEADER))
                        groupStart = i;
                    continue;
                }
                if (property && (property->m_dwFlags2 & PROPFLAG2_GROUP_HEADER)) break;
                groupEnd = i;
                // For these list properties m_nUnits holds a port id, as the FindPort call below
                // shows. The keys let one SlotPlugins call choose among all ports of the group.
                if (property && property->IsList() && property->m_nUnits != 0) groupKeys.push_back(property->m_nUnits);
            }
        }
        // The list is copied: slotting runs effects that may change the properties.
        const std::vector<CProperty*> properties = item->m_properties.Items();
        // The index i refers to the copied list, which was taken after the group bounds were
        // found, so groupStart and groupEnd still fit it even if slotting alters the item's own
        // list.
        for (size_t i = 0; i < properties.size(); ++i) {
            CProperty* property = properties[i];
            if (property == nullptr || !property->IsList() || property->m_nUnits == 0) continue;
            // An earlier pass may have removed this property from the item. The pointer is looked
            // up by value before use, so a removed one is skipped.
            if (item->m_properties.Find(property) < 0) continue;
            if (item->FindPort(uint32_t(property->m_nUnits), true) == nullptr) continue;
            const CPropertyOption* option = CurrentOption(*property);
            if (option == nullptr || option->m_nMsgId == 0 || !(option->m_dwFlags & OPTIONFLAG_PLACES_PLUGIN)) continue;
            // A property in the group offers its plug-in to the whole group: slot 0 plus the key
            // list. One outside it names its own port as the slot.
            const bool inGroup = groupStart >= 0 && int(i) > groupStart && int(i) <= groupEnd;
            const uint32_t options = (flags & SLOTPLUGINS_QUIET) | (inGroup ? SLOTPLUGINS_OFFERED_BY_LIST : 0);
            const bool placed = item->SlotPlugins(option->m_nMsgId, option->m_dwFlags, 1, inGroup ? 0 : property->m_nUnits,
                                                  option->m_strTooltip, options, inGroup ? &groupKeys : nullptr);
            if (!placed && stop) return RULE_RESULT_FAILED;
            result = RULE_RESULT_CHANGED;
        }
    }

    // 4. The plug-in and child rules kept in step 2.
    for (const KeptRule& keep : kept) {
        const CForwardOnlyRule& rule = *keep.rule;
        int count = 1;
        int32_t slot = 0;
        if (rule.m_dwFlags & FWDFLAG_PLUGIN_SLOT)
            slot = ReadDecimalInt(rule.m_strPluginQty);
        else
            count = std::max(0, ReadDecimalInt(
                                    m_ruleLogic.EvaluateToText(rule.m_strPluginQty, item, rule.m_nRuleId, false, false)));
        // The child branch gets neither the slot nor the validation flags. The slot branch drops
        // OFFERED_BY_LIST, because no key list goes with it.
        bool placed;
        if (keep.bit == FWDBIT_CHILD_OBJECTS)
            placed = item->EnsureChildObjects(rule.m_nPluginId, rule.m_dwFlags, count, rule.m_strInitConfig);
        else
            placed = item->SlotPlugins(rule.m_nPluginId, rule.m_dwFlags, count, slot, rule.m_strInitConfig,
                                       flags & ~SLOTPLUGINS_OFFERED_BY_LIST, nullptr);
        if (!placed && stop) return RULE_RESULT_FAILED;
        result = RULE_RESULT_CHANGED;
    }
    return result;
}

// Returns true when the port ends up disabled, and also for a null port. A free port is disabled
// directly, an occupied connectable one is refused, and an occupied one that is not connectable
// loses its connection first.
bool CSiteDesignSet::DisableSlotPort(CPort* port) {
    if (port == nullptr) return true;
    if (!port->m_bConnected && port->m_pConnection == nullptr) {
        port->m_bEnabled = 0;
        return true;
    }
    if (port->IsConnectable()) {
        if (m_bSlotWarningArmed) {
            // Disarmed before the box opens, since a modal message box keeps dispatching messages
            // and a second refusal in that time would open another box. Further refusals return
            // false silently until the flag is armed again elsewhere.
            m_bSlotWarningArmed = false;
            ShowMessageBox(nullptr,
                           FormatString(L"Cannot remove \"%s\" slot because it is occupied.\nPlease delete the "
                                        L"respective connections first.",
                                        port->GetDisplayLabel(0)),
                           MB_OK);
        }
        return false;
    }
    // A port can be marked connected without having a connection object, so the pointer is tested
    // separately.
    if (port->m_pConnection) RemoveConnection(port->m_pConnection, port);
    port->m_bEnabled = 0;
    return true;
}

// Brings the ports of up to ten groups in line with the counts typed in properties 38 to 47, then
// sorts and relabels them. Existing ports are kept where possible, so their connections survive a
// change of count.
void CSiteDesignSet::BuildGenericPorts(CEquipment* item, bool onlyWithoutPorts) {
    if (item == nullptr || (onlyWithoutPorts && !item->m_ports.IsEmpty())) return;
    const int groupsInUse = ReadDecimalInt(item->GetPropertyText(8, false));
    const int32_t mode = ReadDecimalInt(item->GetPropertyText(5, true));
    const int32_t uplink = mode == 1 ? 1 : mode == 2 ? 3 : 0;
    const bool grouped = (item->m_dwEquipFlags & EQUIPFLAG_GROUPED_PORTS) != 0;
    auto setDirection = [&](CPort& port) {
        // Only port id 1, the first port of group 1, can get direction code 1, and not in mode 3.
        // Its uplink state is 1 in mode 1 and 3 in mode 2; all other ports get 0.
        const bool first = port.m_nPortId == 1 && mode != 3;
        port.m_nDirCode = first ? 1 : 0;
        port.m_nUplinkState = first ? uplink : 0;
    };

    bool changed = false;
    for (int g = 1; g <= kMaxGenericGroups; ++g) {
        CProperty* countProperty = item->FindProperty(37 + g);
        if (countProperty == nullptr) continue;
        // Groups above the number in use want 0 ports, so lowering that number deletes their ports
        // below. A group whose count property is missing was skipped before this and keeps its
        // ports.
        const int64_t typed = g <= groupsInUse ? ReadDecimalInt(countProperty->GetDisplayValue(false)) : 0;
        const int wanted = int(std::clamp<int64_t>(typed, 0, kMaxGenericPortsPerGroup));
        int have = 0;
        for (CPort* port : item->m_ports) {
            // Existing ports are updated too, so a change of mode takes effect even when no count
            // has changed.
            setDirection(*port);
            if (port->m_nTypeId == g) ++have;
        }
        // The number of ports present is also the index of the next one, which holds because
        // surplus ports are removed from the end. Group 2 with a count of 3 gets ids 2, 201 and
        // 202, sequences 200 to 202 and port numbers 1 to 3.
        for (; have < wanted; ++have) {
            auto* port = new CPort();
            port->m_nProductId = PRODUCTID_USER_ITEM;
            port->m_nTypeId = g;
            port->m_nGroupId = 1;
            port->m_nPortNum = have + 1;
            port->m_nSequence = g * 100 + have;
            port->m_nPortId = have == 0 ? g : g * 100 + have;
            port->m_nEquipId = item->m_nEquipmentId;
            port->m_bGrouped = grouped ? 1 : 0;
            setDirection(*port);
            port->m_traffic.Add(new CPortTraffic());
            port->m_connectors.Add(new CPortConnector());
            item->m_ports.Add(port);
            changed = true;
        }
        // Walking backwards removes the last ports of the group first and keeps the indices still
        // to be visited valid.
        for (int i = item->m_ports.GetSize() - 1; i >= 0 && have > wanted; --i) {
            CPort* port = item->m_ports[i];
            if (port->m_nTypeId != g) continue;
            // Connections must let go of the port before it leaves the list, or they would keep
            // pointing at it.
            ForgetPort(port);
            item->m_ports.RemoveAt(i);
            --have;
            changed = true;
        }
    }
    if (changed) {
        // New ports were appended at the end, so growing group 1 may leave sequences 100, 200,
        // 101. Sorting restores 100, 101, 200.
        std::vector<CPort*> ports = item->m_ports.DetachAll();
        std::stable_sort(ports.begin(), ports.end(),
                         [](const CPort* a, const CPort* b) { return a->m_nSequence < b->m_nSequence; });
        for (CPort* port : ports) item->m_ports.Add(port);
    }

    const bool passThrough = item->IsPassThrough();
    const bool crossover = item->GetPropertyText(66, false) == L"TRUE";
    const int32_t firstGroupConnector = ReadDecimalInt(item->GetPropertyText(62, true));
    const int32_t otherConnector = ReadDecimalInt(item->GetPropertyText(63, true));
    const int32_t signal = ReadDecimalInt(item->GetPropertyText(64, true));
    for (CPort* port : item->m_ports) {
        port->m_strLabel = port->m_strTooltip = item->GetPropertyText(port->m_nTypeId + 8, false);
        if (!passThrough) continue;
        // Pairs the ports of groups 1 and 2 for a pass-through item. The first ports have ids 1
        // and 2, and 3 - id swaps them; later ones differ by 100, so 101 pairs with 201 and 201
        // with 101.
        const int32_t id = port->m_nPortId;
        if (id == 1 || id == 2)
            port->m_nPassId = 3 - id;
        else
            port->m_nPassId = port->m_nTypeId == 1 ? id + 100 : id - 100;
        CPortTraffic* traffic = port->FindTraffic(0, true);
        CPortConnector* connector = port->GetConnectorForTraffic(traffic);
        if (connector == nullptr && !port->m_connectors.IsEmpty()) connector = port->m_connectors[0];
        if (connector) {
            int32_t connectorId = port->m_nTypeId == 1 ? firstGroupConnector : otherConnector;
            connector->m_nGender = 0;
            // Both bits are cleared before they are set again, so a choice made earlier does not
            // linger when the properties change.
            connector->m_dwFlags &= ~uint32_t(0x1 | 0x4);
            // Choices 1 and 2 are not stored as connector ids: they set flag 0x1 and leave the id
            // at 0.
            if (connectorId == 1 || connectorId == 2) {
                connector->m_dwFlags |= 0x1;
                connectorId = 0;
            }
            if (crossover) connector->m_dwFlags |= 0x4;
            connector->m_nConnectorId = connectorId;
        }
        if (traffic) {
            traffic->m_nPortSig = signal;
            traffic->m_pLinkedPort = nullptr;
        }
    }
    if (changed) item->UpdatePortUsageCounts();
}

void CSiteDesignSet::ForgetPort(CPort* port) {
    // The connections stay in the list and only lose the end that was on this port, item pointer
    // included. Both ends are tested separately, so a connection with the port at both ends is
    // cleared on both.
    for (CConnection* connection : m_connections.m_stored) {
        if (connection->m_pPortA != port && connection->m_pPortB != port) continue;
        if (port->m_pConnection == connection) port->ClearConnection();
        if (connection->m_pPortA == port) {
            connection->m_pItemA = nullptr;
            connection->m_pPortA = nullptr;
        }
        if (connection->m_pPortB == port) {
            connection->m_pItemB = nullptr;
            connection->m_pPortB = nullptr;
        }
    }
}
