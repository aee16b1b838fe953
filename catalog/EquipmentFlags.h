#pragma once
// The flag words of an equipment instance (EQUIPFLAGS, EQUIPFLAGS2), each bit
// named once. Here in catalog/ because the catalog's built-in Label Option and
// Label Location properties carry the label bits as their option ids.

#include <cstdint>

// EQUIPFLAGS.
// The child-object flags (0x1-0x8, 0x800-0x2000) come from the FORWARD rule
// that made the child; the line builder reads 0x1, 0x2, 0x4 and 0x800.
constexpr uint32_t EQUIPFLAG_NO_OWN_LINE = 0x1;     // a plug-in without a quote line of its own
constexpr uint32_t EQUIPFLAG_PRICE_INCLUDED = 0x2;  // a plug-in's line is included in price (line flag 0x2)
constexpr uint32_t EQUIPFLAG_COST_INCLUDED = 0x4;   // and in cost (line flag 0x4)
constexpr uint32_t EQUIPFLAG_INCLUDED_MASK = EQUIPFLAG_PRICE_INCLUDED | EQUIPFLAG_COST_INCLUDED;
constexpr uint32_t EQUIPFLAG_CHILD_STANDARD_PROPS = 0x8;  // the child keeps its standard properties visible
constexpr uint32_t EQUIPFLAG_PLUGIN_LINE_APART = 0x800;   // a plug-in's line is kept on its own
constexpr uint32_t EQUIPFLAG_CHILD_MASK = 0x380F;          // the child-object flags, cleared together
constexpr uint32_t EQUIPFLAG_GROUPED_PORTS = 0x10;
constexpr uint32_t EQUIPFLAG_ASPECT_MASK = 0x20 | 0x80 | 0x100 | 0x40000 | 0x80000;  // copied together
// Copied by CopyAspects option 0x200; nothing here reads it.
constexpr uint32_t EQUIPFLAG_ASPECT_200 = 0x200;
constexpr uint32_t EQUIPFLAG_ADDED = 0x400;  // added by the design set or as a child product
// A user-defined item whose views (property 7) are not "All Views"; a
// FORWARD rule may set it too.
constexpr uint32_t EQUIPFLAG_NOT_ALL_VIEWS = 0x10000;
// Set by a FORWARD rule (BITFIELD 0x40000); nothing here reads it.
constexpr uint32_t EQUIPFLAG_RULE_20000 = 0x20000;
constexpr uint32_t EQUIPFLAG_DRAW_IMAGE = 0x200000;     // an item with an image draws it
constexpr uint32_t EQUIPFLAG_RULE_MASK = 0x230000;      // cleared together by the revalidation
constexpr uint32_t EQUIPFLAG_PART_DEFAULTED = 0x100000;  // the part came from the model
constexpr uint32_t EQUIPFLAG_EXTENDED_LABEL_ONLY = 0x400000;
constexpr uint32_t EQUIPFLAG_HIDE_WHEN_RACKED = 0x800000;
constexpr uint32_t EQUIPFLAG_HIDE_IN_WIRELESS = 0x4000000;
constexpr uint32_t EQUIPFLAG_HIDE_LABEL = 0x8000000;
constexpr uint32_t EQUIPFLAG_LABEL_OPTION_MASK = 0x0CC00000;
constexpr uint32_t EQUIPFLAG_LABEL_TOP = 0x10000000;
constexpr uint32_t EQUIPFLAG_LABEL_LEFT = 0x20000000;
constexpr uint32_t EQUIPFLAG_LABEL_RIGHT = 0x40000000;
constexpr uint32_t EQUIPFLAG_LABEL_LOCATION_MASK = 0x70000000;
// The add-on decline bits; a new item has both. WANTED: the quote's add-on
// upkeep gives the item its default add-ons anew (a rule's $ITEMSTATE( sets it
// when it drops the item's selections).
constexpr uint32_t EQUIPFLAG_ADDONS_WANTED = 0x1000000;
constexpr uint32_t EQUIPFLAG_ADDON_DECLINED = 0x2000000;  // add-ons declined for the item
constexpr uint32_t EQUIPFLAG_ADDON_DECLINE_MASK = EQUIPFLAG_ADDONS_WANTED | EQUIPFLAG_ADDON_DECLINED;
constexpr uint32_t EQUIPFLAG_FULL_SIZE_RACK = 0x80000000u;  // a rack drawn at full size in the block view
constexpr uint32_t EQUIPFLAG_LABEL_BITS = 0x7CC00000;  // label option and location
constexpr uint32_t EQUIPFLAG_COPY_KEEP = 0x7FCC03A0;   // CopyAspects option 0x8 copies the bits outside these

// EQUIPFLAGS2.
constexpr uint32_t EQUIPFLAG2_FROM_FILE = 0x1;
constexpr uint32_t EQUIPFLAG2_FIXED_MARKER = 0x4;
constexpr uint32_t EQUIPFLAG2_RECHECK_CONNECTIONS = 0x10;  // a connection-relevant property changed
constexpr uint32_t EQUIPFLAG2_RULE_CHILD = 0x20;
constexpr uint32_t EQUIPFLAG2_GATHER_SLOT_PORTS = 0x40;
constexpr uint32_t EQUIPFLAG2_NOT_COUNTED = 0x80;  // $COUNT( passes the item over
constexpr uint32_t EQUIPFLAG2_REORDER_PROPERTIES = 0x100;  // a conditional rule moved properties: reorder them
