#pragma once
// A tag id with a text value and flags, kept with catalog parts.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CTagVal : public CObject {
    DECLARE_DYNAMIC(CTagVal)
public:
    CTagVal() = default;
    CTagVal(const CTagVal& other) = default;
    CTagVal& operator=(const CTagVal& other) = default;
    ~CTagVal() override = default;

    // TAGID and VALUE always, FLAGS when not 0; reading consumes one of them.
    bool Serialize(CFileXML& file);

    uint32_t m_nTagId = 0;
    CString m_strValue;
    uint32_t m_dwFlags = 0;
};
