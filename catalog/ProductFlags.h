#pragma once
// The bits of a catalog product's two flag words, PRODFLAG (CProduct::m_dwProdFlag)
// and MODFLAG (CProduct::m_dwModFlag): one name each, with its meaning.

#include <cstdint>

// PRODFLAG.
constexpr uint32_t PRODFLAG_RACK = 0x1;                 // a rack: drawn at a third, gets a default chassis view
constexpr uint32_t PRODFLAG_PASS_THROUGH = 0x2;         // its ports pass signals through
constexpr uint32_t PRODFLAG_PART_TEXT_FROM_CATALOG = 0x4;  // PARTNUMBER and DESCRIPTION follow the catalog part
constexpr uint32_t PRODFLAG_NO_LABEL_VALUES = 0x20;
constexpr uint32_t PRODFLAG_SELECTOR = 0x20;  // the same bit: a selector product, run by the advisor
constexpr uint32_t PRODFLAG_STANDALONE_PLUGIN = 0x40;
constexpr uint32_t PRODFLAG_CONFIGURED_PLUGIN = 0x80;   // a plug-in that needs no configuring
constexpr uint32_t PRODFLAG_IMAGE_MASK = 0x300;
constexpr uint32_t PRODFLAG_NO_PER_PARENT = 0x400;
constexpr uint32_t PRODFLAG_WIZARD = 0x400;  // the same bit: a solution-wizard model
constexpr uint32_t PRODFLAG_PLUGINS_OUT_POWER = 0x800;  // 0x800 << n leaves plug-ins out of key 0x10000 + n
constexpr uint32_t PRODFLAG_FACTORY_INTEGRATION = 0x8000;
constexpr uint32_t PRODFLAG_RELOAD_PART = 0x10000;
// An item of such a product is never quoted.
constexpr uint32_t PRODFLAG_NEVER_QUOTED_MASK = PRODFLAG_SELECTOR | PRODFLAG_WIZARD;

// MODFLAG.
constexpr uint32_t MODFLAG_HAS_ACCESSORIES = 0x1;
constexpr uint32_t MODFLAG_QUOTE_BONDED_CHILDREN = 0x8;  // bonded children are quoted under the item's line
constexpr uint32_t MODFLAG_REVALIDATE_ON_DISCONNECT = 0x20;
constexpr uint32_t MODFLAG_DIRECT_CONNECTIONS = 0x40;
constexpr uint32_t MODFLAG_OPTION_DOMAINS = 0x100;
constexpr uint32_t MODFLAG_LINKED_PROPERTIES = 0x200;     // properties follow their SYNCPROPID
constexpr uint32_t MODFLAG_PART_LINE_FIGURES = 0x400;       // power and weights come from the part lines
constexpr uint32_t MODFLAG_OUT_OF_CONTAINER_POWER = 0x800;  // 0x800 << n leaves the item out of its container's key 0x10000 + n
constexpr uint32_t MODFLAG_CONSUMABLE_RUNTIME = 0x10000;  // the model keeps a runtime total
constexpr uint32_t MODFLAG_NO_CONSUMABLE_PART = 0x40000;
constexpr uint32_t MODFLAG_RACK_MEMBER_RECHECK = 0x80000;
// The part is chosen by properties; a property pass over such a model always reports a change.
constexpr uint32_t MODFLAG_PART_BY_PROPERTIES = 0x800000;
constexpr uint32_t MODFLAG_BUNDLE_CONSUMES_MEMBERS = 0x1000000;
constexpr uint32_t MODFLAG_MEMBERS_ARE_PART_LINES = 0x2000000;
constexpr uint32_t MODFLAG_REUSABLE_BUNDLES = 0x4000000;
constexpr uint32_t MODFLAG_PART_PROPERTIES = 0x8000000;  // part-valued properties give part lines
// The bits a product takes from each of its sub-models.
constexpr uint32_t MODFLAG_FROM_SUBMODEL = 0x808015D;
