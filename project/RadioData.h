#pragma once
// A radio of a wireless access point: one per primary antenna data set of the
// item's part.

#include <cstdint>
#include <vector>

#include "catalog/Part.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CEquipment;
class CFileXML;

constexpr uint32_t RADIOFLAG_BAND_MASK = 0xF;
constexpr int RADIOFLAG_MODE_SHIFT = 4;
constexpr uint32_t RADIOFLAG_MODE_MASK = 0xF0;
constexpr int RADIOFLAG_WIDTH_SHIFT = 8;
constexpr uint32_t RADIOFLAG_WIDTH_MASK = 0xF00;
constexpr uint32_t RADIOFLAG_REFRESH_MARK = 0x10000;
constexpr uint32_t RADIOFLAG_SWITCHED_OFF = 0x40000;
constexpr int RADIOFLAG_ORIENTATION_SHIFT = 22;
constexpr uint32_t RADIOFLAG_ORIENTATION_MASK = 0x7u << RADIOFLAG_ORIENTATION_SHIFT;

// Capability words (PARAMS of a wifi data set) asking for bound antenna data.
constexpr uint32_t RADIOCAP_BOUND_ANTENNA_MASK = 0x1F80;
// A channel-list entry with this bit is never used.
constexpr uint64_t RADIOCHANNEL_UNUSABLE = 0x1;

// Radio bands.
constexpr int32_t RADIOBAND_24 = 1;
constexpr int32_t RADIOBAND_5 = 2;
constexpr int32_t RADIOBAND_FIXED_24 = 3;
constexpr int32_t RADIOBAND_60 = 4;
constexpr int32_t RADIOBAND_6 = 5;
constexpr int32_t RADIOBAND_MONITOR = 9;  // the rule language's "MON"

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

    // The stored settings of another radio (BAND to FLAGS).
    void CopySettings(const CRadioData& source);

    bool Exchange(CFileXML& file);
    // Entered on RADIO, reads to /RADIO.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    // Centre frequency in MHz of the channel on the radio's band; outside the
    // band's numbering the middle of the band within the frequency limits.
    int32_t GetFrequency(int32_t channel) const;
    // Whether the radio is shown under a band filter (-1: any band).
    bool IsShown(int32_t bandFilter) const;
    // FLAGS bits 22-24 from the owner's mounting and designed mounting.
    void UpdateOrientation();
    // The channel list again from the data set of DATAID when bound antenna
    // data is set; then the run-time state is cleared.
    void RefreshFromDataSets(const CTypedPtrArray<CWifiData>* dataSets);

    // Capability word (PARAMS of the data set), filled by the radio rebuild.
    uint32_t GetCapability() const { return m_dwCapability; }
    int32_t GetMode() const { return int32_t((m_dwFlags & RADIOFLAG_MODE_MASK) >> RADIOFLAG_MODE_SHIFT); }
    int32_t GetWidth() const { return int32_t((m_dwFlags & RADIOFLAG_WIDTH_MASK) >> RADIOFLAG_WIDTH_SHIFT); }
    int32_t GetOrientation() const {
        return int32_t((m_dwFlags & RADIOFLAG_ORIENTATION_MASK) >> RADIOFLAG_ORIENTATION_SHIFT);
    }
    void SetMode(int32_t mode);
    void SetWidth(int32_t width);

    // Whether a channel-list entry supports the mode, band and width.
    static bool ChannelSupports(uint64_t mask, int32_t mode, int32_t band, int32_t width);
    // The first entry of the channel list that does; none when none does.
    const CWifiSpec* FindSupportingChannel(int32_t mode, int32_t band, int32_t width) const;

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

    // ---- refs: run-time values a rule's RADIO write sets ----
    double m_fTransmit = 0;
    double m_fReceive = 0;
    double m_fGain = 0;
    // ---- end refs ----
};
