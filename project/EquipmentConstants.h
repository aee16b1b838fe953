#pragma once
// Flag bits, codes and keys of equipment instances, each named once.

#include <cstdint>

#include "catalog/EquipmentFlags.h"
#include "catalog/ProductFlags.h"
#include "catalog/PropertyFlags.h"
#include "project/PropertyIds.h"

// EQUIPFLAGS and EQUIPFLAGS2: catalog/EquipmentFlags.h.

// The user option word: item defaults.
// New equipment starts without the add-on decline bits, new misc parts with FLAGS 0.
constexpr uint32_t USEROPT_PLAIN_NEW_ITEMS = 0x100;
constexpr int USEROPT_LABEL_OPTION_SHIFT = 24;    // 2 bits
constexpr int USEROPT_LABEL_LOCATION_SHIFT = 26;  // 2 bits
constexpr int USEROPT_MOUNTING_SHIFT = 28;        // 3 bits
// The unit option word.
constexpr uint32_t USERUNIT_HEAT_BTU = 0x4;

// MOUNTING codes.
enum EquipmentMounting : int32_t {
    MOUNTING_UNKNOWN = 0,
    MOUNTING_RACKED_AUTO = 1,
    MOUNTING_RACKED_EDGE = 2,
    MOUNTING_RACKED_CENTER = 3,
    MOUNTING_DESKTOP = 4,
    MOUNTING_FLOOR = 5,
    MOUNTING_WALL = 6,
    MOUNTING_OUTDOOR = 7,
    MOUNTING_CEILING = 8,
};

// PARTFLAGS: catalog/Part.h.

// The image flags (CEquipment::m_dwImageFlags): PRODFLAG & 0x300 of the model,
// or chosen by the part, a rule or a user-defined item's image property. With
// either bit an item that has an image draws it; nothing tells the two apart.
constexpr uint32_t IMAGEFLAG_100 = 0x100;
constexpr uint32_t IMAGEFLAG_200 = 0x200;

// Product flags (PRODFLAG_, MODFLAG_): catalog/ProductFlags.h.

// Property flag words (PROPFLAG_, PROPFLAG2_, OPTFLAG_): catalog/PropertyFlags.h.
constexpr int32_t kSlotOptionFixed = 32768;  // a slot list option that is never distributed
// Generated ids keep clear of this range of the PROPERTYIDs.
constexpr uint32_t kReservedPropertyIdFirst = 0xE0000;
constexpr uint32_t kReservedPropertyIdLast = 0xFFFFF;

// SlotPlugins options.
constexpr uint32_t SLOTPLUGINS_QUIET = 0x200000;
constexpr uint32_t SLOTPLUGINS_OFFERED_BY_LIST = 0x400000;  // the slot's bound list must accept the plug-in
// A plug-in's option is accepted when its option is available under this reason mask.
constexpr uint32_t OPTION_AVAILABLE_FOR_ITEM = 0x200;

// CopyAspects options (the low 16 bits; the rest is passed on to validations).
constexpr uint32_t COPYASPECT_POSITIONS = 0x1;
constexpr uint32_t COPYASPECT_GROUPED_PORTS = 0x2;
constexpr uint32_t COPYASPECT_PROPERTIES = 0x4;
constexpr uint32_t COPYASPECT_FLAGS = 0x8;
constexpr uint32_t COPYASPECT_FLAG_GROUP = 0x10;
constexpr uint32_t COPYASPECT_LABEL = 0x20;
constexpr uint32_t COPYASPECT_STATUS = 0x40;
constexpr uint32_t COPYASPECT_STATUS_LABEL_MOUNTING = 0x80;
constexpr uint32_t COPYASPECT_ADDONS = 0x100;
constexpr uint32_t COPYASPECT_FLAG_200 = 0x200;
constexpr uint32_t COPYASPECT_NONUTILPER = 0x400;
constexpr uint32_t COPYASPECT_RADIOS = 0x800;
constexpr uint32_t COPYASPECT_PLUGINS = 0x1000;
constexpr uint32_t COPYASPECT_CHILDREN = 0x2000;
constexpr uint32_t COPYASPECT_OTHER_PRODUCT = 0x4000;
constexpr uint32_t COPYASPECT_MASK = 0xFFFF;
constexpr uint32_t COPYASPECT_SPECIAL_MODE = 0x63A;  // a source of another product: flags and special properties
constexpr uint32_t COPYASPECT_LINKED_PLUGIN = 0x1004;  // properties and plug-ins of a linked slot's card
constexpr uint32_t COPYASPECT_SYNCED_COPY = 0x107F;    // a new copy of a synced set
constexpr int kMaxCopyPasses = 5;

// Part ids from here on are the catalog's; lower ones are the project's own.
constexpr uint32_t kFirstCatalogPartId = 0x200000;

// Attribute keys.
constexpr uint32_t ATTR_POWER = 0x10000;
constexpr uint32_t ATTR_HEAT = 0x10001;
constexpr uint32_t ATTR_WEIGHT_SHIP = 0x10002;
constexpr uint32_t ATTR_WEIGHT_INSTALLED = 0x10003;
constexpr uint32_t ATTR_MAX_LOAD = 0x10004;
constexpr double kWattsToBtuPerHour = 3.41214163313;
constexpr double kKilogramsPerPound = 0.45359237;

// Options of BuildLabel.
constexpr uint32_t LABEL_VIEW_MASK = 0xFF;
constexpr uint32_t LABEL_NO_EXTENDED = 0x100;
constexpr uint32_t LABEL_PARENT_CONTEXT = 0x200;
constexpr uint32_t LABEL_LINE_BREAK = 0x400;
constexpr uint32_t LABEL_SET_MEMBER = 0x800;
constexpr uint32_t LABEL_NO_NUMBER = 0x1000;
constexpr uint32_t LABEL_NUMBER_PLUS_MILLION = 0x2000;
constexpr uint32_t LABEL_SECOND_LINE = 0x4000;
constexpr uint32_t LABEL_DISPLAY_QUERY = 0x8000;
constexpr uint32_t LABEL_PLUGIN_CONTEXT_ONLY = 0x10000;

// View kinds.
constexpr int VIEW_BLOCK = 1;
constexpr int VIEW_WIRELESS = 2;
constexpr int VIEW_PLAN = 3;
constexpr int VIEW_RACK = 4;
constexpr int kPixelsPerUnit = 236;

// Port keys: EQUIPMENTID in the high 16 bits, the port id in the low 16.
constexpr uint32_t PORTKEY_NONE_MARKER = 0x4A4D4120;  // never reported when missing
inline uint32_t MakePortKey(int32_t equipmentId, int32_t portId) {
    return (uint32_t(equipmentId) << 16) | (uint32_t(portId) & 0xFFFFu);
}
inline uint32_t PortKeyOwner(uint32_t key) { return key >> 16; }
inline uint32_t PortKeyPort(uint32_t key) { return key & 0xFFFFu; }
// Ids compare by their low 16 bits, as a key holds them (path endpoints are negative).
inline uint32_t PortKeyIdBits(int32_t id) { return uint32_t(id) & 0xFFFFu; }
