#pragma once
// Built-in products with handling of their own.

#include <cstdint>

constexpr int32_t PRODUCTID_USER_ITEM = 9;          // user-defined item
constexpr int32_t PRODUCTID_USER_ENCLOSURE = 10;    // user-defined enclosure
constexpr int32_t PRODUCTID_PATH_ENDPOINT = 13;     // path endpoint: negative EQUIPMENTID, ports by id alone
constexpr int32_t PRODUCTID_CONNECTOR_VIEWS = 14;   // holds the connector pictures; no label or mounting values
