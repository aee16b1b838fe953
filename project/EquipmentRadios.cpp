// Equipment instances: the radios of an access point rebuilt from its part's
// wifi data sets, with their mode, channel width and channel.

#include <iterator>
#include <utility>
#include <vector>

#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "project/Equipment.h"

namespace {

// The low 16 bits of a data id tie sets to a radio and the high 16 tell its sets apart: 0x00000002
// is primary, 0x00010002 a further set for the same radio.
bool IsPrimaryDataSet(const CWifiData& set) { return (uint32_t(set.m_nDataId) >> 16) == 0; }
uint32_t DataSetBand(const CWifiData& set) { return set.m_dwParams & RADIOFLAG_BAND_MASK; }

// The modes a capability word allows, in the order of preference.
struct ModeBit {
    int32_t mode;
    int32_t band;  // 0: any band
    uint32_t bit;
};
constexpr ModeBit kModes[] = {
    {1, RADIOBAND_5, 0x10000}, {2, RADIOBAND_24, 0x20000}, {3, RADIOBAND_24, 0x40000}, {4, 0, 0x80000},
    {5, RADIOBAND_5, 0x100000}, {6, 0, 0x200000}, {7, 0, 0x400000}, {8, RADIOBAND_60, 0x800000},
};

// Keeps the current mode if band and capability allow it, else takes the last allowed row, so
// later rows win. On RADIOBAND_5 with capability 0x110000 and current mode 2, rows 1 and 5 fit and
// the result is 5. No fitting row gives 0.
int32_t ChooseMode(const CRadioData& radio, int32_t band) {
    const int32_t current = radio.GetMode();
    int32_t last = 0;
    for (const ModeBit& entry : kModes) {
        if (entry.band != 0 && entry.band != band) continue;
        if (!(radio.GetCapability() & entry.bit)) continue;
        if (entry.mode == current) return current;
        last = entry.mode;
    }
    return last;
}

// Keeps the current width while some channel supports it in this mode, else takes the first
// supported one in the band's list. The order of the lists is therefore the preference, with 9
// tried before 8. RADIOBAND_60 falls back to 6 without a channel test, and 0 means that no width
// fits.
int32_t ChooseWidth(const CRadioData& radio, int32_t mode, int32_t band) {
    const int32_t current = radio.GetWidth();
    if (radio.FindSupportingChannel(mode, band, current)) return current;
    if (band == RADIOBAND_60) return 6;
    static const int32_t k24[] = {1, 2};
    static const int32_t k5[] = {1, 2, 3, 4, 5, 7, 9, 8};
    const int32_t* first = band == RADIOBAND_24 ? std::begin(k24) : std::begin(k5);
    const int32_t* last = band == RADIOBAND_24 ? std::end(k24) : std::end(k5);
    for (const int32_t* width = first; width != last; ++width)
        if (radio.FindSupportingChannel(mode, band, *width)) return *width;
    return 0;
}

bool IsChannelInNumbering(int32_t band, int32_t channel) {
    if (channel < 0) return false;
    switch (band) {
    case RADIOBAND_24: return channel <= 14;
    // A range test only: 8, 12 and 36 pass and 10 fails, but 37 passes too. Channel 0 fails here,
    // which does no harm because the caller then sets it to 0.
    case RADIOBAND_5: return channel <= 196 && (channel >= 16 || channel == 8 || channel == 12);
    case RADIOBAND_60: return channel <= 6;
    case RADIOBAND_6: return channel <= 233;
    default: return true;
    }
}

}  // namespace

// A full rebuild matches the radios to the primary data sets, while a refresh keeps the radios and
// empties their channels. Both then go through the loop below, which picks the channels for the
// bound antenna and corrects mode, width and channel.
void CEquipment::RebuildRadios(bool refreshOnly) {
    if (refreshOnly) {
        for (CRadioData* radio : m_radios) {
            radio->m_channels.clear();
            ++radio->m_nRefreshCount;
        }
    } else {
        // The radios not taken again go with the list.
        CTypedPtrArray<CRadioData> setAside(std::move(m_radios));
        for (const CWifiData* set : m_wifiData) {
            if (set == nullptr || !IsPrimaryDataSet(*set)) continue;
            CRadioData* radio = nullptr;
            for (int i = 0; i < setAside.GetSize(); ++i) {
                const CRadioData* kept = setAside[i];
                if (kept && (uint32_t(kept->m_nDataId) & 0xFFFFu) == (uint32_t(set->m_nDataId) & 0xFFFFu) &&
                    (kept->m_dwFlags & RADIOFLAG_BAND_MASK) == DataSetBand(*set)) {
                    // Detached, the radio survives the old list and cannot be matched to a second
                    // data set.
                    radio = setAside.Detach(i);
                    break;
                }
            }
            if (radio == nullptr) radio = new CRadioData(this, set->m_nDataId, int32_t(DataSetBand(*set)));
            // Drops the earlier binding, so the loop below chooses the antenna set anew from the
            // capability word.
            radio->m_nBoundAntenna = 0;
            radio->m_nDataId = set->m_nDataId;
            radio->m_dwCapability = set->m_dwParams;
            radio->m_channels = set->m_specs;
            m_radios.Add(radio);
        }
        UpdateWirelessMarker();
    }

    for (CRadioData* radio : m_radios) {
        const uint32_t radioBand = radio->m_dwFlags & RADIOFLAG_BAND_MASK;
        // The value has several forms, tested in this order: 0 for none, a catalog part id, a data
        // id with its high half set, and a small index. Below the catalog range, 0x00010002 is
        // looked up as a data id, while 3 means m_wifiData[2].
        const uint32_t bound = uint32_t(radio->m_nBoundAntenna);
        if (bound == 0) {
            if (radio->m_dwCapability & RADIOCAP_BOUND_ANTENNA_MASK) {
                for (const CWifiData* set : m_wifiData) {
                    if (set && !IsPrimaryDataSet(*set) && DataSetBand(*set) == radioBand &&
                        (uint32_t(set->m_nDataId) & 0xFFFFu) == (uint32_t(radio->m_nDataId) & 0xFFFFu)) {
                        // A stored id has a nonzero high half, so a later refresh finds this set
                        // through the data id branch.
                        radio->m_nBoundAntenna = set->m_nDataId;
                        radio->m_channels = set->m_specs;
                        break;
                    }
                }
            }
        } else if (bound >= kFirstCatalogPartId) {
            CProductSpecSet* store = theApp.m_pProductSpecSet;
            const CPart* antenna = store ? store->GetPart(radio->m_nBoundAntenna) : nullptr;
            if (antenna && !(antenna->m_dwPartFlags & PARTFLAG_WIFI2)) {
                for (const CWifiData* set : antenna->m_wifiData) {
                    if (set && DataSetBand(*set) == radioBand) {
                        radio->m_channels = set->m_specs;
                        break;
                    }
                }
            }
        } else if ((bound >> 16) != 0) {
            for (const CWifiData* set : m_wifiData) {
                if (set && set->m_nDataId == radio->m_nBoundAntenna) {
                    radio->m_channels = set->m_specs;
                    break;
                }
            }
        } else if (int64_t(bound) <= m_wifiData.GetSize()) {
            // A small index counts from 1; 0 is handled above.
            if (const CWifiData* set = m_wifiData[int(bound) - 1]) radio->m_channels = set->m_specs;
        }

        radio->UpdateOrientation();

        const int32_t band = radio->m_nBand;
        if (band != RADIOBAND_24 && band != RADIOBAND_5 && band != RADIOBAND_60 && band != RADIOBAND_6) continue;
        const int32_t mode = ChooseMode(*radio, band);
        // The mode is settled first because the choice of width depends on it.
        radio->SetMode(mode);
        radio->SetWidth(ChooseWidth(*radio, mode, band));

        int32_t& channel = radio->m_nChannel;
        if (!IsChannelInNumbering(band, channel)) channel = 0;
        if (channel != 0) {
            const int32_t frequency = radio->GetFrequency(channel);
            // A limit of 0 is open: with a low limit of 5500 and a high one of 0, frequency 5180
            // resets the channel and 5600 keeps it.
            if ((radio->m_wFreqLow != 0 && frequency < radio->m_wFreqLow) ||
                (radio->m_wFreqHigh != 0 && frequency > radio->m_wFreqHigh))
                channel = 0;
        }
    }
}
