#pragma once
// A radio of a wireless access point: one per primary antenna data set of the
// item's part.

#include <cstdint>
#include <vector>

#include "base/Object.h"
#include "base/String.h"
#include "catalog/Part.h"

class CEquipment;
class CFileXML;

constexpr uint32_t RADIOFLAG_BAND_MASK = 0xF;
constexpr int RADIOFLAG_WIDTH_SHIFT = 8;
constexpr uint32_t RADIOFLAG_REFRESH_MARK = 0x10000;
constexpr uint32_t RADIOFLAG_SWITCHED_OFF = 0x40000;
constexpr double kDefaultAntennaHeight = 2.7;

class CRadioData : public CObject {
    DECLARE_DYNAMIC(CRadioData)
public:
    CRadioData(CEquipment* owner, int32_t dataId, int32_t band);
    // Stored fields of the source; run-time fields start afresh.
    CRadioData(CEquipment* owner, const CRadioData& source);
    CRadioData(const CRadioData&) = delete;
    CRadioData& operator=(const CRadioData&) = delete;
    ~CRadioData() override = default;
    virtual void Serialize(CFileXML&) {}

    // Capability word (PARAMS of the data set), filled by the radio rebuild.
    uint32_t GetCapability() const { return m_dwCapability; }

    // Stored.
    int32_t m_nBand;
    int32_t m_nDataId;
    int32_t m_nChannel = 0;
    double m_fPowerModifier = 0;
    double m_fLoss = 0;
    double m_fRotate = 0;
    double m_fTilt = 0;
    double m_fHeight;
    int32_t m_nShiftX = 0;
    int32_t m_nShiftY = 0;
    uint32_t m_dwFlags;

    // Run time.
    CString m_strText;
    uint16_t m_wFreqLow = 0;
    uint16_t m_wFreqHigh = 0;
    uint32_t m_dwCapability = 0;
    std::vector<CWifiSpec> m_channels;
    int32_t m_nBoundAntenna = 0;
    int32_t m_nRefreshCount = 0;
    CEquipment* m_pOwner;  // not owned
};
