// Radios of access points: settings, the RADIO record, frequencies, channel
// support and the mounting orientation.

#include "project/RadioData.h"

#include "foundation/FileXML.h"
#include "project/Equipment.h"

namespace {

struct BandRange {
    int32_t firstChannel;
    int32_t lastChannel;
    int32_t base;  // frequency of channel 0
    int32_t step;
    int32_t low;   // the band's frequency range
    int32_t high;
};

// False for bands without channel numbering; the range then stays as the caller set it.
bool GetBandRange(int32_t band, BandRange& range) {
    switch (band) {
    case RADIOBAND_24: range = {1, 13, 2407, 5, 2412, 2484}; return true;
    case RADIOBAND_5: range = {7, 196, 5000, 5, 5035, 5980}; return true;
    case RADIOBAND_60: range = {1, 6, 58160, 160, 58320, 69120}; return true;
    case RADIOBAND_6: range = {1, 233, 5950, 5, 5955, 7115}; return true;
    default: return false;
    }
}

// One cell of the channel-support table: the bit (0-63) of a channel's
// capability mask that supports the mode on the band at the width.
struct ChannelSupport {
    uint8_t mode;
    uint8_t band;
    uint8_t width;
    uint8_t bit;
};

// Mode, band and width together pick one bit: {5, 2, 3, 10} reads mode 5 on RADIOBAND_5 at width 3
// as bit 10. Bits 1 to 44 appear once each; bit 0 is RADIOCHANNEL_UNUSABLE, so a new cell must not
// use it.
constexpr ChannelSupport kChannelSupport[] = {
    {0, 3, 0, 20},
    {1, 2, 1, 1},
    {2, 1, 1, 2},
    {3, 1, 1, 3},
    {4, 1, 1, 6}, {4, 1, 2, 7},
    {4, 2, 1, 4}, {4, 2, 2, 5},
    {5, 2, 1, 8}, {5, 2, 2, 9}, {5, 2, 3, 10}, {5, 2, 4, 11}, {5, 2, 5, 12},
    {6, 1, 1, 18}, {6, 1, 2, 19},
    {6, 2, 1, 13}, {6, 2, 2, 14}, {6, 2, 3, 15}, {6, 2, 4, 16}, {6, 2, 5, 17},
    {6, 5, 1, 22}, {6, 5, 2, 23}, {6, 5, 3, 24}, {6, 5, 4, 25}, {6, 5, 5, 26},
    {7, 1, 1, 27}, {7, 1, 2, 28},
    {7, 2, 1, 29}, {7, 2, 2, 30}, {7, 2, 3, 31}, {7, 2, 4, 32}, {7, 2, 5, 33}, {7, 2, 7, 34}, {7, 2, 8, 35},
    {7, 2, 9, 36},
    {7, 5, 1, 37}, {7, 5, 2, 38}, {7, 5, 3, 39}, {7, 5, 4, 40}, {7, 5, 5, 41}, {7, 5, 7, 42}, {7, 5, 8, 43},
    {7, 5, 9, 44},
    {8, 4, 6, 21},
};

}  // namespace

// Owner, channel list and other run-time values stay as they are. The orientation bits come along
// in the flags and reflect the source's mounting until UpdateOrientation runs.
void CRadioData::CopySettings(const CRadioData& s) {
    m_nBand = s.m_nBand;
    m_nDataId = s.m_nDataId;
    m_nChannel = s.m_nChannel;
    m_fPowerModifier = s.m_fPowerModifier;
    m_fLoss = s.m_fLoss;
    m_fHeight = s.m_fHeight;
    m_fRotate = s.m_fRotate;
    m_fTilt = s.m_fTilt;
    m_nShiftX = s.m_nShiftX;
    m_nShiftY = s.m_nShiftY;
    m_dwFlags = s.m_dwFlags;
}

bool CRadioData::Exchange(CFileXML& file) {
    // HEIGHT is written also when 0: the reader starts from the user's height.
    return file.ExchangeInt("BAND", m_nBand) ||
           file.ExchangeInt("DATAID", m_nDataId) ||
           file.ExchangeInt("CHANNEL", m_nChannel) ||
           file.ExchangeDouble("PWRMOD", m_fPowerModifier, true) ||
           file.ExchangeDouble("LOSS", m_fLoss, true) ||
           file.ExchangeDouble("HEIGHT", m_fHeight) ||
           file.ExchangeDouble("ROTATE", m_fRotate, true) ||
           file.ExchangeDouble("TILT", m_fTilt, true) ||
           file.ExchangeInt("SHIFTX", m_nShiftX, true) ||
           file.ExchangeInt("SHIFTY", m_nShiftY, true) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}

void CRadioData::Read(CFileXML& file) {
    while (file.NextTag("/RADIO")) Exchange(file);
}

void CRadioData::Write(CFileXML& file) {
    file.WriteTag("RADIO");
    Exchange(file);
    file.WriteTag("/RADIO");
}

// Channel 6 on RADIOBAND_24 gives 2407 + 5 * 6 = 2437. Channel 0 on RADIOBAND_5 is outside the
// numbering and, without limits, gives 5035 + 945 / 2 = 5507.
int32_t CRadioData::GetFrequency(int32_t channel) const {
    if (m_nBand == RADIOBAND_FIXED_24) return 2441;
    BandRange range{};
    if (GetBandRange(m_nBand, range)) {
        if (channel >= range.firstChannel && channel <= range.lastChannel) return range.base + range.step * channel;
        // Channel 14 lies off the 5 MHz raster, which would give 2477.
        if (m_nBand == RADIOBAND_24 && channel == 14) return 2484;
    }
    // The limits can only narrow the band, and 0 means no limit. On an unknown band the range is
    // all zero, so without limits the result is 0.
    int32_t low = range.low;
    int32_t high = range.high;
    if (m_wFreqLow != 0 && m_wFreqLow > low) low = m_wFreqLow;
    if (m_wFreqHigh != 0 && m_wFreqHigh < high) high = m_wFreqHigh;
    // Signed: limits that cross the band give a middle between them, not a wrap.
    return low + (high - low) / 2;
}

bool CRadioData::IsShown(int32_t bandFilter) const {
    if ((m_dwFlags & RADIOFLAG_SWITCHED_OFF) || m_nBand == RADIOBAND_60) return false;
    if (bandFilter == -1) return true;
    // The filter only separates RADIOBAND_FIXED_24 from the rest: under filter 1 a radio on band 2
    // or 5 is shown as well.
    return (m_nBand == RADIOBAND_FIXED_24) == (bandFilter == RADIOBAND_FIXED_24);
}

// Code 0 stands for a part mounted as designed, and for a radio without an owner. A floor part on
// a wall gets 3, stored as 3 << 22 = 0xC00000.
void CRadioData::UpdateOrientation() {
    int32_t orientation = 0;
    if (m_pOwner) {
        const int32_t mounting = m_pOwner->m_nMounting;
        const uint32_t partFlags = m_pOwner->m_dwPartFlags;
        // The floor flag wins when both are set. A part with neither flag is handled as a ceiling
        // part.
        if (partFlags & PARTFLAG_DESIGNED_FLOOR)
            orientation = mounting == MOUNTING_WALL ? 3 : mounting == MOUNTING_CEILING ? 6 : 0;
        else if (partFlags & PARTFLAG_DESIGNED_WALL)
            orientation = mounting == MOUNTING_FLOOR ? 5 : mounting == MOUNTING_CEILING ? 3 : 0;
        else
            orientation = mounting == MOUNTING_FLOOR ? 6 : mounting == MOUNTING_WALL ? 3 : 0;
    }
    m_dwFlags = (m_dwFlags & ~RADIOFLAG_ORIENTATION_MASK) | (uint32_t(orientation) << RADIOFLAG_ORIENTATION_SHIFT);
}

void CRadioData::RefreshFromDataSets(const CTypedPtrArray<CWifiData>* dataSets) {
    // Has to come before the reset below, which clears the bound antenna. When no data set
    // matches, the old channel list stays.
    if (m_nBoundAntenna != 0 && dataSets) {
        for (const CWifiData* set : *dataSets) {
            if (set && set->m_nDataId == m_nDataId) {
                m_channels = set->m_specs;
                break;
            }
        }
    }
    // A radio that was switched off comes back on here, and its frequency limits are dropped.
    m_dwFlags &= ~(RADIOFLAG_REFRESH_MARK | RADIOFLAG_SWITCHED_OFF);
    m_strText.Empty();
    m_wFreqLow = m_wFreqHigh = 0;
    m_nBoundAntenna = 0;
    ++m_nRefreshCount;
}

// Only four bits are kept, so a larger mode cannot spill into the width: 5 is stored as 0x50,
// while 17 wraps to 1.
void CRadioData::SetMode(int32_t mode) {
    m_dwFlags = (m_dwFlags & ~RADIOFLAG_MODE_MASK) | ((uint32_t(mode) << RADIOFLAG_MODE_SHIFT) & RADIOFLAG_MODE_MASK);
}

void CRadioData::SetWidth(int32_t width) {
    m_dwFlags = (m_dwFlags & ~RADIOFLAG_WIDTH_MASK) | ((uint32_t(width) << RADIOFLAG_WIDTH_SHIFT) & RADIOFLAG_WIDTH_MASK);
}

// The unusable bit overrules all others. A combination that is not in the table is unsupported,
// whatever the mask holds.
bool CRadioData::ChannelSupports(uint64_t mask, int32_t mode, int32_t band, int32_t width) {
    if (mask & RADIOCHANNEL_UNUSABLE) return false;
    for (const ChannelSupport& cell : kChannelSupport) {
        if (cell.mode == mode && cell.band == band && cell.width == width) return (mask >> cell.bit) & 1;
    }
    return false;
}

// The pointer goes into m_channels, so it must not be kept across a RefreshFromDataSets that
// replaces the list.
const CWifiSpec* CRadioData::FindSupportingChannel(int32_t mode, int32_t band, int32_t width) const {
    for (const CWifiSpec& entry : m_channels)
        if (ChannelSupports(entry.m_qwTargets, mode, band, width)) return &entry;
    return nullptr;
}
