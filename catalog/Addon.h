#pragma once
// An add-on definition of the add-on file: begun with its id, which the store's
// lookup needs; the record's fields and reader join it with the add-on work.

#include <cstdint>

#include "platform/base/Object.h"

class CAddon : public CObject {
public:
    CAddon() = default;
    ~CAddon() override = default;

    int32_t m_nAddonId = 0;
};
