// Radios of access points: frequencies, the rebuild from the part's wifi data
// sets with its mode, width and channel rules, orientations, the RADIO record.

#include "EquiprecordFixture.h"
#include "project/RadioData.h"

using namespace equiprecordtest;

namespace {

// Builds CWifiData sets on an access point, runs RebuildRadios and reads back the mode, width,
// channel and channel list the radios end up with. Tests that need known data first empty
// m_wifiData, then add their own sets, rebuild once to get the radio, change it by hand and
// rebuild again to see the change corrected. RebuildRadios(false) makes the radio list match the
// data sets, while RebuildRadios(true) works on the radios already there. Frequencies, band
// filter, orientation and the RADIO record are checked on radios built directly.
class RadioTest : public EquiprecordFixture {
protected:
    CEquipment* AccessPoint() {
        CEquipment* ap = Add(kAccessPoint, 1);
        EXPECT_TRUE(ap->IsAccessPoint());
        return ap;
    }
    // The low bits of params hold the band and the higher bits the capabilities: 0x200002 is band
    // 2 with bit 0x200000. A radio made from the set later returns the whole value from
    // GetCapability. A spec pairs a channel value with a 64-bit mask of supported widths.
    static CWifiData* DataSet(CEquipment* item, int32_t dataId, uint32_t params,
                              std::initializer_list<CWifiSpec> channels) {
        auto* set = new CWifiData;
        set->m_nDataId = dataId;
        set->m_dwParams = params;
        set->m_specs = channels;
        item->m_wifiData.Add(set);
        return set;
    }
};

// A numbered channel has a fixed frequency, so channel 6 of band 1 gives 2437. Channel 0, or a
// number the band does not have such as 15 on band 1, gives the middle of the usable range
// instead.
TEST_F(RadioTest, ChannelToFrequency) {
    struct Case {
        int32_t band;
        int32_t channel;
        // A limit of 0 means none is set. The band 1 results fit a range of 2412 to 2484: without
        // limits the middle is 2448, and with 2400 to 2450 the low end stays at 2412, so (2412 +
        // 2450) / 2 = 2431.
        uint16_t low, high;
        int32_t frequency;
    } cases[] = {
        {1, 6, 0, 0, 2437},     {1, 14, 0, 0, 2484},     {1, 0, 2400, 2450, 2431}, {1, 15, 0, 0, 2448},
        {2, 36, 0, 0, 5180},    {2, 0, 0, 0, 5507},      {5, 1, 0, 0, 5955},       {5, 0, 6000, 0, 6557},
        {3, 11, 0, 0, 2441},    {4, 2, 0, 0, 58480},     {4, 0, 0, 0, 63720},
        // Crossed limits (a low limit above the band's top) stay between them.
        {1, 0, 2500, 0, 2492},
    };
    for (const Case& c : cases) {
        CRadioData radio(nullptr, 1, c.band);
        radio.m_wFreqLow = c.low;
        radio.m_wFreqHigh = c.high;
        EXPECT_EQ(radio.GetFrequency(c.channel), c.frequency) << c.band << "/" << c.channel;
    }
}

TEST_F(RadioTest, NewRadiosTakeTheUsersDefaults) {
    m_user->m_fAntennaHeight = 3.25;
    // The width goes into bits 8 to 11 above the band number: 0x12 keeps its low 4 bits, 2, so a
    // band 1 radio starts with 0x200 | 1 = 0x201. Bands 2 and 5 share the other default, and band
    // 4 takes no width.
    m_user->m_wChannelWidth24 = 0x12;  // low 4 bits: 2
    m_user->m_wChannelWidth5 = 0x3;
    // The radios must be constructed after the user's fields are set, because the constructor is
    // what reads them.
    CRadioData b1(nullptr, 1, 1), b2(nullptr, 1, 2), b5(nullptr, 1, 5), b4(nullptr, 1, 4);
    EXPECT_EQ(b1.m_dwFlags, 0x201u);
    EXPECT_EQ(b2.m_dwFlags, 0x302u);
    EXPECT_EQ(b5.m_dwFlags, 0x305u);
    EXPECT_EQ(b4.m_dwFlags, 0x4u);
    EXPECT_EQ(b1.m_fHeight, 3.25);
}

// The argument is a filter and not a band number: 2 lets a band 1 radio through, 3 lets band 3
// through and keeps band 1 out. Even -1 does not show a band 4 radio or one that is switched off.
TEST_F(RadioTest, BandFilter) {
    CRadioData b1(nullptr, 1, 1), b3(nullptr, 1, 3), b4(nullptr, 1, 4);
    EXPECT_TRUE(b1.IsShown(-1));
    EXPECT_TRUE(b1.IsShown(2));
    EXPECT_FALSE(b1.IsShown(3));
    EXPECT_TRUE(b3.IsShown(3));
    EXPECT_FALSE(b3.IsShown(1));
    EXPECT_FALSE(b4.IsShown(-1));
    b1.m_dwFlags |= RADIOFLAG_SWITCHED_OFF;
    EXPECT_FALSE(b1.IsShown(-1));
}

TEST_F(RadioTest, MountingOrientation) {
    struct Case {
        // A part mounted the way it was designed for gets orientation 0. Without a designed flag
        // the part behaves as one made for the ceiling, so ceiling gives 0, wall 3 and floor 6.
        uint32_t designed;
        int32_t mounting;
        int32_t orientation;
    } cases[] = {
        {0, MOUNTING_WALL, 3},  {0, MOUNTING_FLOOR, 6},  {0, MOUNTING_CEILING, 0},  {0, MOUNTING_DESKTOP, 0},
        {PARTFLAG_DESIGNED_WALL, MOUNTING_FLOOR, 5},  {PARTFLAG_DESIGNED_WALL, MOUNTING_CEILING, 3},
        {PARTFLAG_DESIGNED_WALL, MOUNTING_WALL, 0},   {PARTFLAG_DESIGNED_FLOOR, MOUNTING_WALL, 3},
        {PARTFLAG_DESIGNED_FLOOR, MOUNTING_CEILING, 6}, {PARTFLAG_DESIGNED_FLOOR, MOUNTING_FLOOR, 0},
    };
    CEquipment* ap = AccessPoint();
    CRadioData radio(ap, 1, 1);
    // Fills the orientation bits with 7, a value no case expects, so an update that merely added
    // the new bits without clearing the old ones would fail.
    radio.m_dwFlags |= 0x7u << 22;
    for (const Case& c : cases) {
        // Assigns the flags whole, so the designed flag of the previous case does not carry over.
        ap->m_dwPartFlags = PARTFLAG_WIFI | c.designed;
        ap->m_nMounting = c.mounting;
        radio.UpdateOrientation();
        EXPECT_EQ(radio.GetOrientation(), c.orientation) << c.designed << " " << c.mounting;
        // The low byte is the band, which shares the word with the orientation and must survive
        // the update.
        EXPECT_EQ(radio.m_dwFlags & 0xFF, 0x1u);
    }
}

TEST_F(RadioTest, RebuildKeepsMatchingRadiosAndDeletesTheRest) {
    CEquipment* ap = AccessPoint();
    ap->m_wifiData.RemoveAll();
    DataSet(ap, 1, 0x200001, {{1, 0x40000}, {6, 0x40000}});
    DataSet(ap, 2, 0x200002, {{36, 0x2000}});
    DataSet(ap, 0x10002, 0x2, {{40, 0x2000}});  // not primary: no radio of its own
    // Data id 2 and band 2 match the second data set, so this object itself is expected to stay.
    // The other radio names data id 7, for which there is no set.
    auto* kept = new CRadioData(ap, 2, 2);
    kept->m_nChannel = 40;
    kept->m_fTilt = 5;
    auto* dropped = new CRadioData(ap, 7, 1);
    ap->m_radios.Add(dropped);
    ap->m_radios.Add(kept);
    ap->RebuildRadios(false);

    // The result follows the order of the data sets, not of the old radios: a new radio for id 1
    // comes first and the kept one second.
    ASSERT_EQ(ap->m_radios.GetSize(), 2);
    EXPECT_EQ(ap->m_radios[0]->m_nDataId, 1);
    EXPECT_EQ(ap->m_radios[0]->m_nBand, 1);
    EXPECT_EQ(ap->m_radios[1], kept);
    EXPECT_EQ(kept->m_nChannel, 40);
    EXPECT_EQ(kept->m_fTilt, 5);
    EXPECT_EQ(kept->GetCapability(), 0x200002u);
    EXPECT_EQ(kept->m_channels.size(), 1u);
    // Bit 0x200000 allows mode 6, and for that mode on band 2 the channel mask 0x2000 stands for
    // width 1.
    EXPECT_EQ(kept->GetMode(), 6);
    EXPECT_EQ(kept->GetWidth(), 1);

    // A part without data sets leaves no radios.
    ap->m_wifiData.RemoveAll();
    ap->RebuildRadios(false);
    EXPECT_TRUE(ap->m_radios.IsEmpty());
}

TEST_F(RadioTest, ModeFollowsWhatTheDataSetAllows) {
    struct Case {
        int32_t band;
        // In these cases mode m is allowed by bit 0x8000 << m: 0x80000 is mode 4, 0x200000 mode 6
        // and 0x800000 mode 8. With 4 and 6 allowed, a current mode of 5 moves to 6.
        uint32_t capability;
        int32_t current;
        int32_t mode;
    } cases[] = {
        {2, 0x80000 | 0x200000, 5, 6},   // 4 and 6 allowed, 5 not: the last allowed
        {2, 0x80000 | 0x200000, 4, 4},   // the current one stays
        {2, 0, 3, 0},                    // none allowed
        {1, 0x10000 | 0x100000, 0, 0},   // modes 1 and 5 are band-2 modes
        {4, 0x800000 | 0x200000, 8, 8},  // 8 stays on band 4
        {4, 0x800000 | 0x200000, 0, 8},
    };
    for (const Case& c : cases) {
        CEquipment* ap = AccessPoint();
        ap->m_wifiData.RemoveAll();
        DataSet(ap, 1, c.capability | uint32_t(c.band), {});
        ap->RebuildRadios(false);
        ASSERT_EQ(ap->m_radios.GetSize(), 1);
        CRadioData* radio = ap->m_radios[0];
        // The radio exists only after the first rebuild, which has already chosen a mode, so the
        // mode under test is set here and judged by the second rebuild.
        radio->SetMode(c.current);
        ap->RebuildRadios(false);
        EXPECT_EQ(radio->GetMode(), c.mode) << c.band << " " << c.capability << " " << c.current;
    }
}

TEST_F(RadioTest, WidthFallsBackToTheFirstSupportedOne) {
    struct Case {
        int32_t band;
        uint32_t modeBit;
        // The masks need 64 bits because widths 8 and 9 lie in the upper half. The table widens
        // the value before shifting, as shifting a 32-bit integer by 32 is undefined.
        uint64_t channelMask;
        int32_t current;
        int32_t width;
    } cases[] = {
        {2, 0x200000, 0x8000, 1, 3},             // mode 6 band 2: width 3 only
        {2, 0x200000, 0x4000 | 0x1, 1, 0},       // an unusable entry supports nothing
        {2, 0x400000, uint64_t(0x8) << 32, 1, 8},// mode 7 band 2 width 8 (high 0x8), tried after 9
        {2, 0x400000, uint64_t(0x18) << 32, 1, 9},
        {1, 0x200000, 0x80000, 1, 2},            // band 1 tries 1 and 2
        {1, 0x200000, 0, 2, 0},
        {5, 0x200000, 0x1000000, 5, 3},
        {4, 0x800000, 0, 1, 6},                  // band 4 takes 6
        {2, 0x200000, 0x2000, 1, 1},             // the current one is supported
    };
    for (const Case& c : cases) {
        CEquipment* ap = AccessPoint();
        ap->m_wifiData.RemoveAll();
        // The first channel supports nothing, so the width has to be found by looking on to
        // channel 36. If no channel supports a width the result is 0, except on band 4, which
        // takes 6 even with an empty mask.
        DataSet(ap, 1, c.modeBit | uint32_t(c.band), {{100, 0}, {36, c.channelMask}});
        ap->RebuildRadios(false);
        CRadioData* radio = ap->m_radios[0];
        radio->SetWidth(c.current);
        ap->RebuildRadios(false);
        EXPECT_EQ(radio->GetWidth(), c.width) << c.band << " " << c.channelMask;
    }
}

TEST_F(RadioTest, ChannelsOutsideTheNumberingOrTheLimitsBecomeAutomatic) {
    struct Case {
        int32_t band;
        int32_t channel;
        // Channel 6 of band 1 lies at 2437, so a low limit of 2440 or a high limit of 2430 resets
        // it to 0, while 2400 to 2450 keeps it.
        uint16_t low, high;
        int32_t result;
    } cases[] = {
        {2, 12, 0, 0, 12},  {2, 8, 0, 0, 8},   {2, 10, 0, 0, 0},   {2, 197, 0, 0, 0},  {2, 36, 0, 0, 36},
        {1, 14, 0, 0, 14},  {1, 15, 0, 0, 0},  {4, 6, 0, 0, 6},    {4, 7, 0, 0, 0},    {5, 233, 0, 0, 233},
        {5, 234, 0, 0, 0},  {1, 6, 2440, 0, 0}, {1, 6, 0, 2430, 0}, {1, 6, 2400, 2450, 6}, {1, -3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CEquipment* ap = AccessPoint();
        ap->m_wifiData.RemoveAll();
        // The set lists no channels, yet channel 36 stays: the number is checked against the
        // band's numbering and the limits, not against the list.
        DataSet(ap, 1, uint32_t(c.band), {});
        ap->RebuildRadios(false);
        CRadioData* radio = ap->m_radios[0];
        radio->m_nChannel = c.channel;
        radio->m_wFreqLow = c.low;
        radio->m_wFreqHigh = c.high;
        ap->RebuildRadios(true);
        EXPECT_EQ(radio->m_nChannel, c.result) << c.band << "/" << c.channel;
    }
}

TEST_F(RadioTest, BoundAntennaData) {
    CEquipment* ap = AccessPoint();
    ap->m_wifiData.RemoveAll();
    // Capability 0x1F80 binds the secondary set of the same id and band.
    DataSet(ap, 1, 0x200000 | 0x80 | 1, {{1, 0x40000}});
    // Shares the low half of its id, 1, with the radio's set but is band 2, so the band 1 radio
    // must pass it over although it comes first.
    DataSet(ap, 0x30001, 2, {{36, 0x2000}});
    DataSet(ap, 0x20001, 1, {{11, 0x80000}});
    ap->RebuildRadios(false);
    ASSERT_EQ(ap->m_radios.GetSize(), 1);
    CRadioData* radio = ap->m_radios[0];
    EXPECT_EQ(radio->m_nBoundAntenna, 0x20001);
    ASSERT_EQ(radio->m_channels.size(), 1u);
    EXPECT_EQ(radio->m_channels[0].m_dwValues, 11u);
    // The radio's own set has mask 0x40000, while the bound one has 0x80000, which is width 2 on
    // band 1.
    EXPECT_EQ(radio->GetWidth(), 2);  // what the bound set supports

    // A small index counts from 1; 0 binds nothing, also with no data set.
    radio->m_dwCapability = 0;
    // With the capability cleared above, the rebuild no longer picks a set itself and uses the
    // index given here: 1 is the first set, whose channel is 1.
    radio->m_nBoundAntenna = 1;
    ap->RebuildRadios(true);
    ASSERT_EQ(radio->m_channels.size(), 1u);
    EXPECT_EQ(radio->m_channels[0].m_dwValues, 1u);
    radio->m_nBoundAntenna = 0;
    ap->RebuildRadios(true);
    EXPECT_TRUE(radio->m_channels.empty());
    ap->m_wifiData.RemoveAll();
    // The radio is still there without data sets because of the true argument; false would have
    // removed it. Index 1 then points past the end of an empty list and must yield no channels.
    for (int32_t k : {0, 1}) {
        radio->m_nBoundAntenna = k;
        ap->RebuildRadios(true);
        EXPECT_TRUE(radio->m_channels.empty()) << k;
    }

    // A catalog part supplies its first set of the radio's band.
    auto* antenna = new CPart;
    antenna->m_nPartId = 2097195;
    auto* set = new CWifiData;
    set->m_nDataId = 5;
    set->m_dwParams = 1;
    set->m_specs = {{13, 0x40}};
    antenna->m_wifiData.Add(set);
    // The rebuild looks the id up in the store, so the part has to be added before the call. Its
    // set has id 5, unlike the radio's, since the band alone has to match.
    m_store->m_parts.Add(antenna);
    radio->m_nBoundAntenna = 2097195;
    ap->RebuildRadios(true);
    ASSERT_EQ(radio->m_channels.size(), 1u);
    EXPECT_EQ(radio->m_channels[0].m_dwValues, 13u);
    // With this flag the part supplies nothing, and the rebuild empties the list instead of
    // leaving channel 13 in it.
    antenna->m_dwPartFlags = PARTFLAG_WIFI2;
    ap->RebuildRadios(true);
    EXPECT_TRUE(radio->m_channels.empty());
}

TEST_F(RadioTest, RefreshFromDataSetsClearsTheRunTimeState) {
    CEquipment* ap = AccessPoint();
    CWifiData* set = DataSet(ap, 0x20001, 1, {{11, 0x80000}});
    CRadioData radio(ap, 0x20001, 1);
    radio.m_dwFlags |= RADIOFLAG_REFRESH_MARK | RADIOFLAG_SWITCHED_OFF;
    radio.m_strText = L"x";
    radio.m_wFreqLow = 2400;
    radio.RefreshFromDataSets(&ap->m_wifiData);
    EXPECT_TRUE(radio.m_channels.empty());  // no bound data: the list stays
    // The bound antenna is used first and reset afterwards: the refresh fills the channels from it
    // and leaves 0 behind.
    radio.m_nBoundAntenna = 3;
    radio.RefreshFromDataSets(&ap->m_wifiData);
    EXPECT_EQ(radio.m_channels, set->m_specs);
    // Of the flags just the band number remains.
    EXPECT_EQ(radio.m_dwFlags, 0x1u);
    EXPECT_EQ(U(radio.m_strText), "");
    EXPECT_EQ(radio.m_wFreqLow, 0);
    EXPECT_EQ(radio.m_nBoundAntenna, 0);
    EXPECT_EQ(radio.m_nRefreshCount, 2);
}

TEST_F(RadioTest, WirelessMarkerCountsTheShownRadios) {
    CEquipment* ap = AccessPoint();
    ap->m_wifiData.RemoveAll();
    DataSet(ap, 1, 0x40 | 1, {});
    DataSet(ap, 2, 3, {});
    ap->RebuildRadios(false);
    ASSERT_EQ(ap->m_radios.GetSize(), 2);
    // Taken before the updates, because the marker is resized around its centre.
    const CPoint centre = ap->m_rcWirelessView.CenterPoint();
    // Filter 0: the 2.4 GHz radio (capability 0x40: 4) is shown, the fixed one not.
    ap->UpdateWirelessMarker();
    EXPECT_EQ(ap->m_rcWirelessView.Width(), 2 * (5 + 4));
    EXPECT_EQ(ap->m_rcWirelessView.CenterPoint(), centre);
    // The band 3 radio counts 8 where the other counted 4, so the marker grows from 18 to 2 * (5 +
    // 8) = 26.
    m_site->m_dwHmFlags = 3;  // only band 3
    ap->UpdateWirelessMarker();
    EXPECT_EQ(ap->m_rcWirelessView.Width(), 2 * (5 + 8));
    ap->m_radios[1]->m_dwFlags |= RADIOFLAG_SWITCHED_OFF;
    ap->UpdateWirelessMarker();
    EXPECT_EQ(ap->m_rcWirelessView.Width(), 2 * 9);  // none under the filter, one at all
}

TEST_F(RadioTest, RadioRecordAndCopies) {
    CEquipment* ap = AccessPoint();
    CRadioData radio(ap, 3, 2);
    radio.m_nChannel = 44;
    radio.m_fPowerModifier = -1.5;
    radio.m_fRotate = 90;
    radio.m_nShiftY = -4;
    // A height of 0 is still written, whereas the untouched fields leave no tag. Capability and
    // channels are run-time values and do not reach the record.
    radio.m_fHeight = 0;
    radio.m_dwCapability = 7;
    radio.m_channels = {{1, 2}};
    const std::string text = recordtext::Write([&](CFileXML& file) { radio.Write(file); });
    EXPECT_EQ(text, "<RADIO>\n<BAND>2</BAND>\n<DATAID>3</DATAID>\n<CHANNEL>44</CHANNEL>\n<PWRMOD>-1.5</PWRMOD>\n"
                    "<HEIGHT>0</HEIGHT>\n<ROTATE>90</ROTATE>\n<SHIFTY>-4</SHIFTY>\n<FLAGS>2</FLAGS>\n</RADIO>\n");
    // Starts with id and band 0, so both must come from the text. Writing the result again
    // compares all the stored fields at once.
    CRadioData read(ap, 0, 0);
    auto file = recordtext::Open(text, "RADIO");
    read.Read(*file);
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { read.Write(out); }), text);

    CRadioData copy(nullptr, radio);
    EXPECT_EQ(copy.m_nChannel, 44);
    EXPECT_EQ(copy.m_dwCapability, 0u);  // run time starts afresh
    EXPECT_TRUE(copy.m_channels.empty());
    // Starts as data id 1 on band 1, and the equal text shows that CopySettings takes over id and
    // band too, but not the owner.
    CRadioData settings(ap, 1, 1);
    settings.CopySettings(radio);
    EXPECT_EQ(recordtext::Write([&](CFileXML& out) { settings.Write(out); }), text);
    EXPECT_EQ(settings.m_pOwner, ap);
}

}  // namespace
