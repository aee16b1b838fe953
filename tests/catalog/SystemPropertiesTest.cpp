// The built-in property definitions, the store's twelve, and the airflow texts
// their Preferred Airflow options use.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/Airflow.h"
#include "catalog/ProductStore.h"
#include "catalog/Property.h"
#include "catalog/SystemPropertyId.h"
#include "support/Support.h"

namespace {

// Pins the exact built-in property definitions, the set of them that a new store creates, and the
// airflow texts. The golden table drives InitSystemProperty one id at a time and compares each
// field and option, so a changed label, code or option order shows up here. The store test then
// checks which twelve ids are created, in what order and with which flags. The airflow test covers
// the formatter that turns a packed code into text, including the codes offered by the Preferred
// Airflow options.
struct Golden {
    int32_t id;
    const wchar_t* label;
    const wchar_t* tooltip;
    int32_t type;
    // The value and code defaults belong together where a row has both and a list: for id 1000001,
    // "Proposed" with "0" is the option {0, "Proposed"}. Some rows with options, such as Mounting,
    // leave both empty.
    const wchar_t* valueDef;
    const wchar_t* codeDef;
    // Both limits are 0 except in two rows: ID # runs from -1 to 2147483647, the largest int32_t,
    // and Quantity Multiplier from 1 to 100000.
    double min;
    double max;
    // Pairs of option id and label in the expected order. The ids are not sorted: Factory
    // Integration has -1, 1, 0.
    std::vector<std::pair<int32_t, std::wstring>> options;
};

// The table is a function-local static, built on the first call and returned by reference. Its
// last three ids have no definition of their own, so they show what any other id in the range
// receives: id and flags set, texts and options empty.
const std::vector<Golden>& GoldenTable() {
    static const std::vector<Golden> table = {
        {1000001, L"Status", L"Specify the item's status (include, exclude, or reuse in the quotation)", 1, L"Proposed",
         L"0", 0, 0,
         {{-1, L"Per Parent"}, {0, L"Proposed"}, {1, L"Optional"}, {2, L"Existing"}, {3, L"Future"}, {4, L"3rd Party"},
          {5, L"Reuse"}}},
        {1000002, L"ID #", L"Automatically generated unique ID number for similar items", 3, L"", L"", -1.0,
         2147483647.0, {}},
        {1000003, L"Extended Label", L"Enter a descriptive label (optional)", 0, L"", L"", 0, 0, {}},
        {1000004, L"Label Option", L"Specify the equipment label type/visibility", 1, L"Default", L"0", 0, 0,
         {{0, L"Default"}, {0x8000000, L"Hide Label"}, {0x400000, L"Extended Label only"},
          {0x4000000, L"Hide in Wireless View"}, {0x800000, L"Hide when racked"}}},
        {1000005, L"Label Location", L"Specify the Block View label location", 1, L"Default", L"0", 0, 0,
         {{0, L"Default"}, {0x10000000, L"Top"}, {0x20000000, L"Left"}, {0x40000000, L"Right"}}},
        {1000006, L"Reusable Parts Handling", L"Specify how reusable parts are handled.", 1, L"Reuse within site", L"0",
         0, 0, {{0, L"Reuse within site"}, {1, L"Reuse within unit"}, {2, L"Do not reuse"}}},
        {1000007, L"       Create Synced Set",
         L"Select TRUE to convert quantity multiplier into a synchronized set of items that are connectable, "
         L"rackable, and have discrete physical attributes.",
         9, L"FALSE", L"2", 0, 0, {}},
        {1000008, L"Quantity Multiplier", L"", 3, L"1", L"", 1.0, 100000.0, {}},
        {1000009, L"Mounting", L"Specify how the equipment is mounted", 1, L"", L"", 0, 0,
         {{0, L"Unknown"}, {1, L"Racked (auto)"}, {2, L"Racked (edge)"}, {3, L"Racked (center)"}, {4, L"Desktop"},
          {5, L"Floor"}, {6, L"Wall"}, {7, L"Outdoor"}, {8, L"Ceiling"}}},
        {1000012, L"Factory Integration", L"", 1, L"No", L"0", 0, 0, {{-1, L"Per Parent"}, {1, L"Box Level"}, {0, L"No"}}},
        {1000013, L"Design Group", L"", 1, L"", L"", 0, 0, {}},
        {1000014, L"Utilization", L"", 1, L"100%", L"100", 0, 0,
         {{100, L"100%"}, {90, L"90%"}, {75, L"75%"}, {65, L"65%"}, {50, L"50%"}, {35, L"35%"}, {25, L"25%"},
          {10, L"10%"}, {0, L"0% (idle)"}, {-1, L"Powered Off"}}},
        {1000015, L"Preferred Airflow",
         L"Set the preferred rack airflow or select [ignore] to disable airflow checks. The Default selection sets "
         L"the rack airflow based on the dominant airflow of racked equipment.",
         1, L"", L"", 0, 0,
         {{0, L"Default"}, {4032, L"[ignore]"}, {66, L"Front to Back"}, {129, L"Back to Front"},
          {264, L"Right to Left"}, {516, L"Left to Right"}}},
        {1000016, L"Block View Size",
         L"Sets the preferred rack size in Block View. The default size for racks in Block View is 1/3 scale.", 1, L"",
         L"", 0, 0, {{0, L"Default"}, {1, L"Full Size"}}},
        {1000017, L"Layer Membership", L"", 1, L"", L"", 0, 0, {}},
        {1000018, L"Workspace", L"", 1, L"", L"", 0, 0, {}},
        {1002001, L"Status", L"Specify the connection's status (include or exclude in the quotation)", 1, L"Auto", L"-1",
         0, 0,
         {{-1, L"Auto"}, {0, L"Proposed"}, {1, L"Optional"}, {2, L"Existing"}, {3, L"Future"}, {4, L"3rd Party"}}},
        {1002002, L"Length (?)",
         L"Displays the connection length which may be different than the cable length. Note: when changing this "
         L"length, Dulo will maintain the current signal type but may change the cable type or part number.",
         4, L"", L"", 0, 0, {}},
        {1002003, L"Block View Label", L"Specify the connection label type/visibility", 1, L"", L"", 0, 0,
         {{0, L"Signal"}, {8, L"None"}, {16, L"Custom"}}},
        {1002004, L"Custom Label", L"", 0, L"", L"", 0, 0, {}},
        {1002007, L"Expand Bundle",
         L"Expand or collapse individual connections in bundle. Applies to Block View only. Ctrl+M toggles this "
         L"setting.",
         1, L"", L"", 0, 0, {{1, L"Yes"}, {0, L"No"}}},
        {1002008, L"Line Color", L"", 1, L"", L"", 0, 0, {{1, L"Custom Color"}, {0, L"Default Color"}, {2, L"[select color]"}}},
        {1002009, L"Routing Type", L"", 1, L"", L"", 0, 0,
         {{0, L"Right Angled"}, {1, L"Straight Line"}, {2, L"Curved Line"}, {3, L"Reset Routing"}}},
        {1002010, L"Label Location", L"Specify the connection label location", 1, L"", L"", 0, 0,
         {{0, L"Default"}, {0x400, L"Side 1"}, {0x800, L"Side 2"}, {0x1000, L"Middle"}}},
        {1002011, L"Display Cable Length", L"Adds cable length to the connection label", 1, L"", L"", 0, 0,
         {{0x2000, L"Yes"}, {0, L"No"}}},
        {1002012, L"Thickness", L"", 1, L"", L"", 0, 0, {{0, L"Default"}, {1, L"2x"}, {2, L"3x"}, {3, L"4x"}}},
        {1002013, L"Line Style", L"Select line style. * Note: dash and dot styles are also used to specify connection status.",
         1, L"", L"", 0, 0,
         {{0, L"Default"}, {1, L"Solid"}, {2, L"Dash*"}, {3, L"Dot*"}, {4, L"Dash Dot"}, {5, L"Dash Dot Dot"}}},
        {1002014, L"Label Background", L"Set the label background to transparent or opaque", 1, L"", L"", 0, 0,
         {{0, L"Opaque"}, {0x800000, L"Transparent"}}},
        {1002015, L"Overall Length (?)",
         L"Displays the overall connection length between two active endpoints: includes any segments through "
         L"passive items and paths.",
         4, L"", L"", 0, 0, {}},
        {1003001, L"PathID", L"", 0, L"", L"", 0, 0, {}},
        {1003002, L"Remote Site", L"", 0, L"", L"", 0, 0, {}},
        {1000010, L"", L"", 0, L"", L"", 0, 0, {}},  // common fields only
        {1000011, L"", L"", 0, L"", L"", 0, 0, {}},
        {1048575, L"", L"", 0, L"", L"", 0, 0, {}},
    };
    return table;
}

TEST(SystemProperties, GoldenTable) {
    for (const Golden& g : GoldenTable()) {
        CProperty p;
        // The property is filled in place and returned, which the address check confirms. The flag
        // value 0x20 is passed only to see it arrive unchanged in both the default and the current
        // flags.
        CProperty& same = CProductSpecSet::InitSystemProperty(p, g.id, 0x20);
        EXPECT_EQ(&same, &p);
        // Adds the property id to the failure messages below, since all rows share the same lines.
        SCOPED_TRACE(g.id);
        EXPECT_EQ(p.m_nPropertyId, g.id);
        EXPECT_EQ(p.m_strLabel, g.label);
        EXPECT_EQ(p.m_strTooltip, g.tooltip);
        EXPECT_EQ(p.m_nDataType, g.type);
        EXPECT_EQ(p.m_strValueDef, g.valueDef);
        EXPECT_EQ(p.m_strCodeDef, g.codeDef);
        // The current value and code must start equal to the defaults, so a new property reads as
        // unchanged.
        EXPECT_EQ(p.m_strValue, g.valueDef);
        EXPECT_EQ(p.m_strCode, g.codeDef);
        EXPECT_EQ(p.m_fValueMin, g.min);
        EXPECT_EQ(p.m_fValueMax, g.max);
        EXPECT_EQ(p.m_dwPropFlagsDef, 0x20u);
        EXPECT_EQ(p.m_dwPropFlagsCur, 0x20u);
        EXPECT_EQ(p.m_nSequence, 0);
        EXPECT_EQ(p.m_nUnits, 0);
        // Asserted rather than expected, because the loop indexes the options by the table's size
        // and would run past the end of a shorter list.
        ASSERT_EQ(size_t(p.m_options.GetSize()), g.options.size());
        for (size_t i = 0; i < g.options.size(); ++i) {
            const CPropertyOption& o = *p.m_options[int(i)];
            EXPECT_EQ(o.m_nOptionId, g.options[i].first);
            EXPECT_EQ(o.m_strLabel, CString(g.options[i].second));
            EXPECT_TRUE(o.m_strTooltip.IsEmpty());
            EXPECT_EQ(o.m_dwFlags, 0u);
        }
    }
}

TEST(SystemProperties, StoreHoldsTwelveOnce) {
    // Pairs of id and flags in creation order, which is not the order of the ids. Nine entries
    // have no flags, Status has 4, and the two 1003xxx ids have 0x80002.
    const std::pair<int32_t, uint32_t> expected[] = {
        {1000001, 4}, {1000012, 0}, {1000008, 0}, {1000007, 0}, {1000002, 0},       {1000004, 0},
        {1000003, 0}, {1000005, 0}, {1000009, 0}, {1000006, 0}, {1003001, 0x80002}, {1003002, 0x80002},
    };
    CProductSpecSet store;
    // The constructor has already created the properties; nothing was called in between.
    EXPECT_EQ(store.m_bSystemPropertiesCreated, 1);
    ASSERT_EQ(store.m_systemProperties.GetSize(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(store.m_systemProperties[i]->m_nPropertyId, expected[i].first) << i;
        EXPECT_EQ(store.m_systemProperties[i]->m_dwPropFlagsDef, expected[i].second) << i;
        EXPECT_EQ(store.m_systemProperties[i]->m_dwPropFlagsCur, expected[i].second) << i;
    }
    EXPECT_EQ(store.m_systemProperties[0]->m_strValue, L"Proposed");
    // Index 8 is id 1000009, whose default is empty although it has nine options, so no option is
    // picked in advance.
    EXPECT_TRUE(store.m_systemProperties[8]->m_strValue.IsEmpty());  // Mounting
    // A second call must add nothing. Otherwise the list would hold 24 entries, and each id twice.
    store.CreateSystemProperties();
    EXPECT_EQ(store.m_systemProperties.GetSize(), 12);
    // Both ends of the range belong to it: 1000000 and 1048575 (0xFFFFF) are system ids, their
    // outer neighbours are not. Completion depends on this range, because ids in it that come from
    // a product file are dropped.
    EXPECT_TRUE(IsSystemPropertyId(1000000));
    EXPECT_TRUE(IsSystemPropertyId(1048575));
    EXPECT_FALSE(IsSystemPropertyId(1048576));
    EXPECT_FALSE(IsSystemPropertyId(999999));
}

TEST(Airflow, Texts) {
    struct Row {
        // In each 16-bit half, bits 0 to 5 name where the air goes and bits 6 to 11 where it comes
        // from, in the order front, back, right, left, bottom, top. 0x42 is bit 6 plus bit 1, so
        // front to back. Bits 12 and 13 choose the slanted arrows, and bit 12 wins when both are
        // set. A nonzero upper half adds a second flow after the comma, as in 0x00420081, where
        // 0x0081 comes first and 0x0042 second.
        uint32_t code;
        // True gives the wording of the property's options: other texts for 0 and 4032, and "to"
        // in place of the plain arrow.
        bool preference;
        // 0, 63 and 4032 have fixed texts and are not spelled out from their bits; 4032 with 0x10
        // added is spelled out again. Otherwise a single direction is written in full, while
        // several on one side, or two flows, use the short forms.
        const wchar_t* text;
    } rows[] = {
        {0, false, L"Fanless"},
        {0, true, L"Default"},
        {4032, false, L"[no data]"},
        {4032, true, L"[ignore]"},
        {63, false, L"Internal Fan"},
        {63, true, L"Internal Fan"},
        {0x42, false, L"Front \u2192 Back"},
        {0x42, true, L"Front to Back"},
        {0x81, false, L"Back \u2192 Front"},
        {0x108, false, L"Right \u2192 Left"},
        {0x204, true, L"Left to Right"},
        {0x00420081, false, L"B \u2192 F, F \u2192 B"},
        {0x00420081, true, L"B to F, F to B"},
        {0x0003, false, L" \u2192 F/B"},
        {0x1042, false, L"Front \u2197 Back"},
        {0x1042, true, L"Front \u2197 Back"},  // only the plain arrow reads "to"
        {0x2081, false, L"Back \u2198 Front"},
        {0x3042, false, L"Front \u2197 Back"},
        {0x0FC0 | 0x10, false, L"F/B/R/L/T/Bt \u2192 Bottom"},
        {0x0820, false, L"Top \u2192 Top"},
        {0x0400, false, L"Bottom \u2192 "},
        {0x00010042, false, L"F \u2192 B,  \u2192 F"},
    };
    // The message prints the code in hex, the form in which its bits can be read off, followed by
    // the preference flag.
    for (const Row& r : rows)
        EXPECT_EQ(FormatAirflowText(r.code, r.preference), r.text) << std::hex << r.code << " " << r.preference;
    // Formats one flow by itself. The second argument selects full names or the short letters that
    // a two-flow text needs.
    EXPECT_EQ(FormatAirflowSide(0x42, true), L"Front \u2192 Back");
    EXPECT_EQ(FormatAirflowSide(0x42, false), L"F \u2192 B");
}

}  // namespace
