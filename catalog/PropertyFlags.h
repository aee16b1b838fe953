#pragma once
// The flag words of properties and their options, each bit named here: the
// PROPFLAGSDEF / PROPFLAGSCUR word, FLAGS2 and the options' FLAGS. A bit that
// one part of the system reads under another name is defined from the first.

#include <cstdint>

// PROPFLAGSDEF / PROPFLAGSCUR bits.
constexpr uint32_t PROPFLAG_HIDDEN = 0x1;
constexpr uint32_t PROPFLAG_READONLY = 0x2;
constexpr uint32_t PROPFLAG_REQUIRED = 0x4;
constexpr uint32_t PROPFLAG_FIXED_VALUE = 0x8;
// The slot counts read it in PROPFLAGSCUR: not below 0
constexpr uint32_t PROPFLAG_NOT_NEGATIVE = PROPFLAG_FIXED_VALUE;
constexpr uint32_t PROPFLAG_QUANTITY_MODE = 0x20;
// A slot group's header: expanded, mirrored on its slot lists
constexpr uint32_t PROPFLAGDEF_GROUP_EXPANDED = PROPFLAG_QUANTITY_MODE;
// The grid draws the label underlined instead of in a header band (with 0x4000: no label line).
constexpr uint32_t PROPFLAG_LABEL_LINE = 0x40;
constexpr uint32_t PROPFLAG_CONVERT_UNITS = 0x80;
constexpr uint32_t PROPFLAG_EXPANDED = 0x100;
constexpr uint32_t PROPFLAG_STATE_IMAGE = 0x400;
constexpr uint32_t PROPFLAGDEF_PART_VALUED = 0x2000;  // with MODFLAG_PART_PROPERTIES: its CODE gives a part line
constexpr uint32_t PROPFLAG_BUTTON_SECOND_KIND = 0x4000;
constexpr uint32_t PROPFLAG_SIDE_DESCRIPTION = 0x8000;  // the description goes in the side-text column
constexpr uint32_t PROPFLAG_OPTION_BUTTONS = 0x100000;   // a list shown as option buttons
constexpr uint32_t PROPFLAG_DROP_DOWN_LIST = 0x200000;   // a list shown as a drop-down list
constexpr uint32_t PROPFLAGDEF_MASK_SOURCE = 0x40000;  // masks the options of the property its VALUEMIN names
constexpr uint32_t PROPFLAG_PATH = 0x80000;
// Selector criteria (PROPFLAGSDEF of a selector product's properties).
constexpr uint32_t PROPFLAG_MULTI_CHOICE = 0x400000;          // a list criterion with several choices
constexpr uint32_t PROPFLAG_SELECTOR_CRITERION = 0x2000000;
constexpr uint32_t PROPFLAG_CRITERION_AT_LEAST = 0x10000000;  // the entry's VALMIN is compared
constexpr uint32_t PROPFLAG_CRITERION_AT_MOST = 0x20000000;   // the entry's VALMAX is compared
constexpr uint32_t PROPFLAG_CRITERION_ALL = 0x40000000;       // all chosen options must be present
// Bits the catalog refresh takes over from the definition.
constexpr uint32_t PROPFLAG_FROM_CATALOG_MASK =
    PROPFLAG_LABEL_LINE | PROPFLAG_SIDE_DESCRIPTION | PROPFLAG_OPTION_BUTTONS | PROPFLAG_DROP_DOWN_LIST;
// PROPFLAGSDEF of the generated count properties: numeric, and from a header option.
constexpr uint32_t PROPDEF_COUNT_NUMBER = PROPFLAG_LABEL_LINE | PROPFLAG_BUTTON_SECOND_KIND | PROPFLAG_SIDE_DESCRIPTION;
constexpr uint32_t PROPDEF_COUNT_HEADER = PROPFLAG_LABEL_LINE;

// FLAGS2 bits.
constexpr uint32_t PROPFLAG2_PART_LABEL = 0x1;
constexpr uint32_t PROPFLAG2_PART_PRICE = 0x2;
constexpr uint32_t PROPFLAG2_PART_ON_TOOLTIP = 0x4;
// A rule's change of PARTID is added to the item's part-change text
constexpr uint32_t PROPFLAG2_LOGS_PART_CHANGE = 0x8;
constexpr uint32_t PROPFLAG2_NEW = 0x10;
constexpr uint32_t PROPFLAG2_MODE_MASTER = 0x20;
constexpr uint32_t PROPFLAG2_PORT_MEMBER = 0x40;
// Slot-configuration groups read the mode bits as: a header, its slot lists
// (UNITS: the slot's port id), and members shown by the group's state.
constexpr uint32_t PROPFLAG2_GROUP_HEADER = PROPFLAG2_MODE_MASTER;  // a group runs to the next header
constexpr uint32_t PROPFLAG2_SLOT_LIST = PROPFLAG2_PORT_MEMBER;     // the first of a group sources the count properties
constexpr uint32_t PROPFLAG2_EXPANDED_ONLY = 0x80;   // shown only while the group is expanded
constexpr uint32_t PROPFLAG2_COLLAPSED_ONLY = 0x100; // shown only while the group is collapsed
constexpr uint32_t PROPFLAG2_GENERATED_COUNT = 0x200;  // rebuilt from its slot list, never stored
constexpr uint32_t PROPFLAG2_CLEAR_TO_DEFAULT = 0x800;
constexpr uint32_t PROPFLAG2_EXPANDABLE = 0x2000;
constexpr uint32_t PROPFLAG2_SYNC_BUTTON = 0x8000;
constexpr uint32_t PROPFLAG2_EVEN = 0x10000;
constexpr uint32_t PROPFLAG2_ODD = 0x20000;
constexpr uint32_t PROPFLAG2_MIN = 0x40000;
constexpr uint32_t PROPFLAG2_MAX = 0x80000;
constexpr uint32_t PROPFLAG2_CLEAR_TO_FIRST = 0x100000;
constexpr uint32_t PROPFLAG2_SELECTS_PART = 0x200000;         // the part-choosing properties
constexpr uint32_t PROPFLAG2_SELECTS_SECOND_PART = 0x400000;
constexpr uint32_t PROPFLAG2_FROM_CATALOG = 0x800000;
constexpr uint32_t PROPFLAG2_REORDER_OPTIONS = 0x4000000;
constexpr uint32_t PROPFLAG2_FROM_CATALOG_MASK =
    PROPFLAG2_FROM_CATALOG | PROPFLAG2_PART_LABEL | PROPFLAG2_PART_PRICE | PROPFLAG2_PART_ON_TOOLTIP;

// Option FLAGS bits.
constexpr uint32_t OPTFLAG_END_OF_SALE = 0x1;
constexpr uint32_t OPTFLAG_GROUP_HEADER = 0x2;
constexpr uint32_t OPTFLAG_NO_TOOLTIP = 0x100;
constexpr uint32_t OPTFLAG_LISTING_LABEL = 0x200;
constexpr uint32_t OPTFLAG_MARK_ROOM = 0x400;
constexpr uint32_t OPTFLAG_PART_LABEL = 0x10000;
constexpr uint32_t OPTFLAG_PART_PRICE = 0x20000;
constexpr uint32_t OPTFLAG_PART_ON_TOOLTIP = 0x40000;
// As PROPFLAG2_LOGS_PART_CHANGE, for a rule's change of the option's PARTID
constexpr uint32_t OPTFLAG_LOGS_PART_CHANGE = 0x80000;
constexpr uint32_t OPTFLAG_FROM_CATALOG_MASK = OPTFLAG_PART_LABEL | OPTFLAG_PART_PRICE | OPTFLAG_PART_ON_TOOLTIP;
