#pragma once
// An application protocol of a catalog product; equipment instances copy them.

#include <cstdint>

#include "platform/base/Object.h"

class CFileXML;

class CApplicationProtocol : public CObject {
    DECLARE_DYNAMIC(CApplicationProtocol)
public:
    CApplicationProtocol() = default;
    CApplicationProtocol(const CApplicationProtocol&) = default;
    ~CApplicationProtocol() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    int32_t m_nAppProtId = 0;
    int32_t m_nProtocolId = 0;
    int32_t m_nTargetType = 0;
    int32_t m_nParam1 = 0;
    int32_t m_nParam2 = 0;
    int32_t m_nParam3 = 0;
    int32_t m_nFlags = 0;
    uint8_t m_bMark = 0;  // run-time mark, copied with the record
};
