#pragma once
// An add-in's data carried in a project (PLUGINDATA). Nothing here makes or
// changes one: a project read and written again carries it unchanged.

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"

class CFileXML;

class CPluginData : public CObject {
    DECLARE_DYNAMIC(CPluginData)
public:
    CPluginData() = default;
    ~CPluginData() override = default;

    // Writing: all six fields. Reading: the field of the current tag; true when
    // one took it (unknown tags are left to the caller to pass over).
    bool ReadField(CFileXML& file);

    int32_t m_nCaller = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nReference = 0;
    int32_t m_nDataId = 0;
    int32_t m_nSize = 0;
    std::vector<uint8_t> m_data;
};
