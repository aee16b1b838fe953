// The built-in property definitions: equipment items, connections and paths.

#include <initializer_list>

#include "catalog/Airflow.h"
#include "catalog/EquipmentFlags.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"

namespace {

// One choice of a list property. The id ends up as the option's m_nOptionId and is a value, not a
// position: it can be negative, as -1 for Per Parent, or a flag bit, as with the label options.
struct OptionDef {
    int32_t id;
    const wchar_t* label;  // null: the airflow text of the id, as preference
};

// One row of the definition table. A list property with a default names it twice: valueDef is the
// option's label and codeDef is the option's id as text, as 100% and 100 for Utilization. Nothing
// compares the two, so a changed default has to be changed in both.
struct SystemPropertyDef {
    // Must be unique in the table, because the search stops at the first row that has the id.
    int32_t id;
    const wchar_t* label;
    const wchar_t* tooltip;
    // Options go with PROPTYPE_LIST; rows of the other types leave the options empty.
    int32_t dataType;
    const wchar_t* valueDef;
    const wchar_t* codeDef;
    // When false, the two limits below are not read and the property keeps the limits it came
    // with. The zeros in such rows are fillers, not a range from 0 to 0.
    bool hasRange;
    double valueMin;
    double valueMax;
    // An initializer_list does not own its elements. These stay valid because the rows are written
    // directly in the braces of a static table, which keeps the arrays behind them alive; a row
    // built inside a function would be left pointing at dead elements.
    std::initializer_list<OptionDef> options;
};

// The order of the rows does not matter to the lookup, but the order of the options in a row does:
// they are added as written, so Factory Integration offers -1, 1, 0. The table holds more than
// CreateSystemProperties asks for; the connection rows, for instance, are used when
// InitSystemProperty is called with their id.
const SystemPropertyDef kDefinitions[] = {
    // Equipment items.
    {SYSPROP_STATUS, L"Status", L"Specify the item's status (include, exclude, or reuse in the quotation)",
     PROPTYPE_LIST, L"Proposed", L"0", false, 0, 0,
     {{-1, L"Per Parent"}, {0, L"Proposed"}, {1, L"Optional"}, {2, L"Existing"}, {3, L"Future"}, {4, L"3rd Party"}, {5, L"Reuse"}}},
    {SYSPROP_ID_NUMBER, L"ID #", L"Automatically generated unique ID number for similar items", PROPTYPE_INTEGER,
     L"", L"", true, -1.0, 2147483647.0, {}},
    {SYSPROP_EXTENDED_LABEL, L"Extended Label", L"Enter a descriptive label (optional)", PROPTYPE_TEXT, L"", L"",
     false, 0, 0, {}},
    {SYSPROP_LABEL_OPTION, L"Label Option", L"Specify the equipment label type/visibility", PROPTYPE_LIST,
     L"Default", L"0", false, 0, 0,
     {{0, L"Default"}, {EQUIPFLAG_HIDE_LABEL, L"Hide Label"}, {EQUIPFLAG_EXTENDED_LABEL_ONLY, L"Extended Label only"},
      {EQUIPFLAG_HIDE_IN_WIRELESS, L"Hide in Wireless View"}, {EQUIPFLAG_HIDE_WHEN_RACKED, L"Hide when racked"}}},
    {SYSPROP_LABEL_LOCATION, L"Label Location", L"Specify the Block View label location", PROPTYPE_LIST, L"Default",
     L"0", false, 0, 0, {{0, L"Default"},
      {EQUIPFLAG_LABEL_TOP, L"Top"},
      {EQUIPFLAG_LABEL_LEFT, L"Left"},
      {EQUIPFLAG_LABEL_RIGHT, L"Right"}}},
    {SYSPROP_REUSABLE_PARTS, L"Reusable Parts Handling", L"Specify how reusable parts are handled.", PROPTYPE_LIST,
     L"Reuse within site", L"0", false, 0, 0,
     {{0, L"Reuse within site"}, {1, L"Reuse within unit"}, {2, L"Do not reuse"}}},
    {SYSPROP_CREATE_SYNCED_SET, L"       Create Synced Set",
     L"Select TRUE to convert quantity multiplier into a synchronized set of items that are connectable, rackable, "
     L"and have discrete physical attributes.",
     PROPTYPE_BOOLEAN, L"FALSE", L"2", false, 0, 0, {}},
    {SYSPROP_QUANTITY_MULTIPLIER, L"Quantity Multiplier", L"", PROPTYPE_INTEGER, L"1", L"", true, 1.0, 100000.0, {}},
    {SYSPROP_MOUNTING, L"Mounting", L"Specify how the equipment is mounted", PROPTYPE_LIST, L"", L"", false, 0, 0,
     {{0, L"Unknown"}, {1, L"Racked (auto)"}, {2, L"Racked (edge)"}, {3, L"Racked (center)"}, {4, L"Desktop"},
      {5, L"Floor"}, {6, L"Wall"}, {7, L"Outdoor"}, {8, L"Ceiling"}}},
    {SYSPROP_FACTORY_INTEGRATION, L"Factory Integration", L"", PROPTYPE_LIST, L"No", L"0", false, 0, 0,
     {{-1, L"Per Parent"}, {1, L"Box Level"}, {0, L"No"}}},
    {SYSPROP_DESIGN_GROUP, L"Design Group", L"", PROPTYPE_LIST, L"", L"", false, 0, 0, {}},
    {SYSPROP_UTILIZATION, L"Utilization", L"", PROPTYPE_LIST, L"100%", L"100", false, 0, 0,
     {{100, L"100%"}, {90, L"90%"}, {75, L"75%"}, {65, L"65%"}, {50, L"50%"}, {35, L"35%"}, {25, L"25%"},
      {10, L"10%"}, {0, L"0% (idle)"}, {-1, L"Powered Off"}}},
    {SYSPROP_PREFERRED_AIRFLOW, L"Preferred Airflow",
     L"Set the preferred rack airflow or select [ignore] to disable airflow checks. The Default selection sets the "
     L"rack airflow based on the dominant airflow of racked equipment.",
     PROPTYPE_LIST, L"", L"", false, 0, 0,
     {{0, nullptr}, {4032, nullptr}, {66, nullptr}, {129, nullptr}, {264, nullptr}, {516, nullptr}}},
    {SYSPROP_BLOCK_VIEW_SIZE, L"Block View Size",
     L"Sets the preferred rack size in Block View. The default size for racks in Block View is 1/3 scale.",
     PROPTYPE_LIST, L"", L"", false, 0, 0, {{0, L"Default"}, {1, L"Full Size"}}},
    {SYSPROP_LAYER_MEMBERSHIP, L"Layer Membership", L"", PROPTYPE_LIST, L"", L"", false, 0, 0, {}},
    {SYSPROP_WORKSPACE, L"Workspace", L"", PROPTYPE_LIST, L"", L"", false, 0, 0, {}},

    // Connections.
    {SYSPROP_CONN_STATUS, L"Status", L"Specify the connection's status (include or exclude in the quotation)",
     PROPTYPE_LIST, L"Auto", L"-1", false, 0, 0,
     {{-1, L"Auto"}, {0, L"Proposed"}, {1, L"Optional"}, {2, L"Existing"}, {3, L"Future"}, {4, L"3rd Party"}}},
    {SYSPROP_CONN_LENGTH, L"Length (?)",
     L"Displays the connection length which may be different than the cable length. Note: when changing this "
     L"length, Dulo will maintain the current signal type but may change the cable type or part number.",
     PROPTYPE_DECIMAL, L"", L"", false, 0, 0, {}},
    {SYSPROP_CONN_BLOCK_VIEW_LABEL, L"Block View Label", L"Specify the connection label type/visibility",
     PROPTYPE_LIST, L"", L"", false, 0, 0, {{0, L"Signal"}, {8, L"None"}, {16, L"Custom"}}},
    {SYSPROP_CONN_CUSTOM_LABEL, L"Custom Label", L"", PROPTYPE_TEXT, L"", L"", false, 0, 0, {}},
    {SYSPROP_CONN_EXPAND_BUNDLE, L"Expand Bundle",
     L"Expand or collapse individual connections in bundle. Applies to Block View only. Ctrl+M toggles this setting.",
     PROPTYPE_LIST, L"", L"", false, 0, 0, {{1, L"Yes"}, {0, L"No"}}},
    {SYSPROP_CONN_LINE_COLOR, L"Line Color", L"", PROPTYPE_LIST, L"", L"", false, 0, 0,
     {{1, L"Custom Color"}, {0, L"Default Color"}, {2, L"[select color]"}}},
    {SYSPROP_CONN_ROUTING_TYPE, L"Routing Type", L"", PROPTYPE_LIST, L"", L"", false, 0, 0,
     {{0, L"Right Angled"}, {1, L"Straight Line"}, {2, L"Curved Line"}, {3, L"Reset Routing"}}},
    {SYSPROP_CONN_LABEL_LOCATION, L"Label Location", L"Specify the connection label location", PROPTYPE_LIST, L"",
     L"", false, 0, 0, {{0, L"Default"}, {0x400, L"Side 1"}, {0x800, L"Side 2"}, {0x1000, L"Middle"}}},
    {SYSPROP_CONN_DISPLAY_CABLE_LENGTH, L"Display Cable Length", L"Adds cable length to the connection label",
     PROPTYPE_LIST, L"", L"", false, 0, 0, {{0x2000, L"Yes"}, {0, L"No"}}},
    {SYSPROP_CONN_THICKNESS, L"Thickness", L"", PROPTYPE_LIST, L"", L"", false, 0, 0,
     {{0, L"Default"}, {1, L"2x"}, {2, L"3x"}, {3, L"4x"}}},
    {SYSPROP_CONN_LINE_STYLE, L"Line Style",
     L"Select line style. * Note: dash and dot styles are also used to specify connection status.", PROPTYPE_LIST,
     L"", L"", false, 0, 0,
     {{0, L"Default"}, {1, L"Solid"}, {2, L"Dash*"}, {3, L"Dot*"}, {4, L"Dash Dot"}, {5, L"Dash Dot Dot"}}},
    {SYSPROP_CONN_LABEL_BACKGROUND, L"Label Background", L"Set the label background to transparent or opaque",
     PROPTYPE_LIST, L"", L"", false, 0, 0, {{0, L"Opaque"}, {0x800000, L"Transparent"}}},
    {SYSPROP_CONN_OVERALL_LENGTH, L"Overall Length (?)",
     L"Displays the overall connection length between two active endpoints: includes any segments through passive "
     L"items and paths.",
     PROPTYPE_DECIMAL, L"", L"", false, 0, 0, {}},

    // Paths.
    {SYSPROP_PATH_ID, L"PathID", L"", PROPTYPE_TEXT, L"", L"", false, 0, 0, {}},
    {SYSPROP_PATH_REMOTE_SITE, L"Remote Site", L"", PROPTYPE_TEXT, L"", L"", false, 0, 0, {}},
};

// Picks a row of kDefinitions by id and adds the flags, which the definition row itself does not
// carry.
struct StoreProperty {
    int32_t id;
    uint32_t flags;
};

// The store's own definitions, in the order products receive them.
const StoreProperty kStoreProperties[] = {
    {SYSPROP_STATUS, PROPFLAG_REQUIRED},
    {SYSPROP_FACTORY_INTEGRATION, 0},
    {SYSPROP_QUANTITY_MULTIPLIER, 0},
    {SYSPROP_CREATE_SYNCED_SET, 0},
    {SYSPROP_ID_NUMBER, 0},
    {SYSPROP_LABEL_OPTION, 0},
    {SYSPROP_EXTENDED_LABEL, 0},
    {SYSPROP_LABEL_LOCATION, 0},
    {SYSPROP_MOUNTING, 0},
    {SYSPROP_REUSABLE_PARTS, 0},
    {SYSPROP_PATH_ID, PROPFLAG_PATH | PROPFLAG_READONLY},
    {SYSPROP_PATH_REMOTE_SITE, PROPFLAG_PATH | PROPFLAG_READONLY},
};

}  // namespace

// Fills the property in place from the table row with the given id and returns the same object.
// Pass a newly made property: options are added without emptying the list first, so a second call
// on the same object would repeat them. An id without a row is not reported; the id, flags and
// sequence are set and the definition fields stay as they were.
CProperty& CProductSpecSet::InitSystemProperty(CProperty& property, int32_t id, uint32_t flags) {
    property.m_nPropertyId = id;
    // The default and the current flags start out equal.
    property.m_dwPropFlagsDef = flags;
    property.m_dwPropFlagsCur = flags;
    property.m_nSequence = 0;
    for (const SystemPropertyDef& def : kDefinitions) {
        if (def.id != id) continue;
        property.m_strLabel = def.label;
        property.m_strTooltip = def.tooltip;
        property.m_nDataType = def.dataType;
        property.m_strValueDef = def.valueDef;
        property.m_strCodeDef = def.codeDef;
        // Only ID # and Quantity Multiplier have a range; the latter runs from 1 to 100000.
        if (def.hasRange) {
            property.m_fValueMin = def.valueMin;
            property.m_fValueMax = def.valueMax;
        }
        for (const OptionDef& optionDef : def.options) {
            auto* option = new CPropertyOption;
            option->m_nOptionId = optionDef.id;
            // Preferred Airflow leaves its labels null, so its option 66 gets the text
            // FormatAirflowText makes for 66. The cast is needed because ids are kept signed to
            // allow -1.
            option->m_strLabel = optionDef.label ? CString(optionDef.label) : FormatAirflowText(uint32_t(optionDef.id), true);
            property.m_options.Add(option);
        }
        break;
    }
    // Has to follow the search, which supplies the defaults. Utilization thus starts with the
    // value 100% and the code 100.
    property.m_strValue = property.m_strValueDef;
    property.m_strCode = property.m_strCodeDef;
    return property;
}

// Builds the store's own properties, one for each entry of kStoreProperties and in that order.
// Later calls return at once, so the set is not added twice.
void CProductSpecSet::CreateSystemProperties() {
    if (m_bSystemPropertiesCreated) return;
    // Set before the loop, so a call made while the properties are being built also returns
    // without adding more.
    m_bSystemPropertiesCreated = 1;
    for (const StoreProperty& entry : kStoreProperties) {
        auto* property = new CProperty;
        // The array holds the pointer, so filling the object after adding it changes the same
        // property the array refers to.
        m_systemProperties.Add(property);
        InitSystemProperty(*property, entry.id, entry.flags);
    }
}
