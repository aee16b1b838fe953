#pragma once
// Property ids that the project code names: the properties of user-defined
// items (products 9 and 10) and ids that only old files carry. The catalog's
// system properties (1000000-1048575) are in catalog/SystemPropertyId.h.

#include <cstdint>

// User-defined items.
constexpr int32_t PROPERTYID_USER_ITEM_KIND = 19;  // CODE "2": an item with its own part text
constexpr int32_t PROPERTYID_USER_ITEM_NUMBER = 20;
constexpr int32_t PROPERTYID_USER_ITEM_DESCRIPTION = 21;
constexpr int32_t PROPERTYID_USER_ITEM_MAKER = 22;
constexpr int32_t PROPERTYID_USER_ITEM_PRICE = 23;
constexpr int32_t PROPERTYID_USER_ITEM_COST = 24;
constexpr int32_t PROPERTYID_USER_ITEM_PART = 54;  // a part id in VALUE; not asked for availability on a copy
constexpr int32_t PROPERTYID_UNITS = 55;           // CODE "2": metric dimensions
// Where the heat output comes from: CODE "2" the power (property 6), "3"
// property 57 in BTU/hr; "1" (the default of files without it) the model's.
constexpr int32_t PROPERTYID_USER_ITEM_HEAT_SOURCE = 56;
constexpr int32_t PROPERTYID_USER_ITEM_UNITS = 58;  // the unit code of the item's part text

// The maximum-load attribute as a property.
constexpr int32_t PROPERTYID_MAX_LOAD = 65540;

// Read from old files only.
constexpr int32_t PROPERTYID_OLD_STATUS = 1001001;  // becomes the Status property
// A property the model gained after projects were stored with it: a stored
// item without it takes CODE "2".
constexpr int32_t PROPERTYID_ADDED_TO_STORED_MODEL = 83;
constexpr int32_t PRODUCTID_WITH_ADDED_PROPERTY = 211812410;
