// The project header: defaults from the signed-in user, the DETAIL record and
// its five lists, the reading fix-ups, the upload-log entry, and the custom
// parts with their ids and manufacturer ids.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/Part.h"
#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "foundation/NatImg.h"
#include "foundation/Support.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"
#include "project/IntegrationData.h"
#include "project/System.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

// A fixed value in place of a random one lets whole header texts be compared.
const wchar_t kFixedGuid[] = L"0f8fad5b-d9cb-469f-a165-70867728950e";

class Header : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The source is shared by all CSystem objects and outlives the test, so the previous one
        // is kept for TearDown to put back. It must be replaced before a header is constructed,
        // since the constructor already asks for a GUID.
        m_previousGuid = CSystem::SetGuidSource([](CString& text) {
            text = kFixedGuid;
            return true;
        });
    }
    void TearDown() override {
        CSystem::SetGuidSource(m_previousGuid);
        // The application holds plain pointers to objects that belong to the fixture. They are
        // cleared before those objects are destroyed, so that nothing later reaches them through
        // theApp.
        theApp.m_pUser = nullptr;
        theApp.m_pSupport = nullptr;
        AppFixture::TearDown();
    }
    // Has to be called before the header is constructed, because the constructor copies the user's
    // settings. Headers made earlier do not follow.
    void UseUser(uint32_t preferences, uint32_t options) {
        m_user = std::make_unique<CUser>();
        m_user->m_dwPreferences = preferences;
        m_user->m_dwUserOptions = options;
        theApp.m_pUser = m_user.get();
    }
    static std::string WriteHeader(CSystem& header) {
        return recordtext::Write([&](CFileXML& out) { header.Write(out); });
    }
    // The new header starts with the defaults of the current user, fixed GUID and clock included.
    // A tag missing from the text therefore leaves such a default in place.
    static std::unique_ptr<CSystem> ReadHeader(const std::string& text) {
        auto header = std::make_unique<CSystem>();
        auto in = recordtext::Open(text, "DETAIL");
        header->Read(*in);
        return header;
    }

    // The clock stands still during the test, so create and modify dates can be compared with
    // constants.
    testsupport::FixedClock m_clock{UtcToTime(2026, 3, 4, 5, 6, 7)};
    CSystem::GuidSource m_previousGuid;
    std::unique_ptr<CUser> m_user;
};

struct FlagRow {
    uint32_t preferences;
    uint32_t options;
    uint32_t flags;
    int32_t distUnit;
    int32_t coordType;
};

// The flags start from 0x120. Preference 0x200 adds 0x10000, and with 0x80 as well another 0x8,
// giving 0x10128; 0x80 alone adds nothing. The option bits 0x800 to 0x4000 move down two places,
// so 0x800 adds 0x200. For the distance unit 0x10 wins over 0x20, and without 0x40 the coordinate
// type is -1.
TEST_F(Header, DefaultsFromTheUserWords) {
    // A bit is added when the word has every bit of its mask.
    const FlagRow rows[] = {
        {0, 0, 0x120, 0, -1},
        {0x200, 0, 0x10120, 0, -1},
        {0x280, 0, 0x10128, 0, -1},
        {0x300, 0, 0x10130, 0, -1},
        {0x400200, 0, 0x12120, 0, -1},
        {0x1000200, 0, 0x30120, 0, -1},
        {0x800200, 0, 0x14120, 0, -1},
        {0x80, 0, 0x120, 0, -1},
        {0x400000, 0, 0x120, 0, -1},
        {0x1F00380, 0, 0x36138, 0, -1},
        {0x10, 0, 0x120, 1, -1},
        {0x20, 0, 0x120, 2, -1},
        {0x30, 0, 0x120, 1, -1},
        {0x40, 0, 0x120, 0, 0},
        {0x2040, 4, 0x120, 0, 0},
        {0, 0x800, 0x320, 0, -1},
        {0, 0x1000, 0x520, 0, -1},
        {0, 0x2000, 0x920, 0, -1},
        {0, 0x4000, 0x1120, 0, -1},
        {0, 0x7804, 0x1F20, 0, -1},
    };
    for (const FlagRow& row : rows) {
        UseUser(row.preferences, row.options);
        CSystem header;
        EXPECT_EQ(header.m_dwFlags, row.flags) << std::hex << row.preferences << " " << row.options;
        EXPECT_EQ(header.m_nDistUnit, row.distUnit) << std::hex << row.preferences;
        EXPECT_EQ(header.m_nCoordType, row.coordType) << std::hex << row.preferences;
    }
}

TEST_F(Header, TakesTheUsersCountryAndMapView) {
    UseUser(0, 4);
    m_user->m_nDefaultCountry = 826;
    m_user->m_nLastZoom = 12;
    m_user->m_fLastLat = 51.5;
    m_user->m_fLastLong = -0.125;
    m_user->m_nMapSource = 1;
    m_user->m_nMapFade = 30;
    m_user->m_strMapPath = L"tiles";
    CSystem header;
    EXPECT_EQ(header.m_nCountry, 826);
    EXPECT_EQ(header.m_nLastZoom, 12);
    // 51.5 and -0.125 are exact in binary, so plain equality is enough.
    EXPECT_EQ(header.m_fLastLat, 51.5);
    EXPECT_EQ(header.m_fLastLong, -0.125);
    EXPECT_EQ(header.m_nOsmSource, 1);
    EXPECT_EQ(header.m_nMapFade, 30);
    EXPECT_EQ(header.m_strMapPath, L"tiles");
}

TEST_F(Header, WithoutAUserRecordTheUserDefaultsApply) {
    CSystem header;
    // These are the results of the table row with preferences 0x2040 and options 4.
    EXPECT_EQ(header.m_dwFlags, 0x120u);
    EXPECT_EQ(header.m_nCoordType, 0);  // 0x2040 has 0x40
    EXPECT_EQ(header.m_nDistUnit, 0);
    EXPECT_EQ(header.m_nCountry, 0);
    EXPECT_EQ(header.m_nOwner, -1);
    EXPECT_EQ(header.m_qwActiveCode, 1u);
    EXPECT_EQ(header.m_strSysGuid, kFixedGuid);
    EXPECT_EQ(header.m_tCreateDate, UtcToTime(2026, 3, 4, 5, 6, 7));
    EXPECT_EQ(header.m_tModifyDate, header.m_tCreateDate);
}

TEST_F(Header, EmptyHeaderGoldenText) {
    CSystem header;
    // Empty lists still get their opening and closing tags, and the zeros up to FLAGS are written.
    // Unset DEL_RULES, OPENSITES and CUSTPARTCURR are left out, as are the map and competitor
    // fields after FLAGS. 288 is 0x120.
    const std::string golden =
        "<DETAIL>\n<SYSTEMID>0</SYSTEMID>\n<SYSGUID>0f8fad5b-d9cb-469f-a165-70867728950e</SYSGUID>\n"
        "<NAME></NAME>\n<DESCRIPTION></DESCRIPTION>\n<LOCATION></LOCATION>\n<COUNTRY>0</COUNTRY>\n"
        "<OWNER>-1</OWNER>\n<COORDTYPE>0</COORDTYPE>\n<DATUM></DATUM>\n<QUADRANT>0</QUADRANT>\n"
        "<DISTUNIT>0</DISTUNIT>\n<TEMPUNIT>0</TEMPUNIT>\n<ACTIVECODE>1</ACTIVECODE>\n<STATUS>0</STATUS>\n"
        "<CREATEBY>0</CREATEBY>\n<DESIGNID>0</DESIGNID>\n<CREATEDATE>2026-03-04:05:06:07</CREATEDATE>\n"
        "<MODIFYDATE>2026-03-04:05:06:07</MODIFYDATE>\n<FLAGS>288</FLAGS>\n"
        "<PROPERTYS>\n</PROPERTYS>\n<INTEGDATAARRAY>\n</INTEGDATAARRAY>\n<CUSTOMPARTARRAY>\n</CUSTOMPARTARRAY>\n"
        "<ALIASPARTARRAY>\n</ALIASPARTARRAY>\n<UPLOADARRAY>\n</UPLOADARRAY>\n</DETAIL>\n";
    EXPECT_EQ(WriteHeader(header), golden);
    EXPECT_EQ(WriteHeader(*ReadHeader(golden)), golden);
}

TEST_F(Header, FilledHeaderRoundTrip) {
    CSystem header;
    // Larger than a signed 32-bit number can hold, so the id must stay unsigned on both ways.
    header.m_dwSystemId = 4000000000u;
    header.m_strName = L"Campus refresh";
    header.m_strDatum = "WGS84 \xB0 raw";  // 8-bit text, byte for byte
    // Uses the highest and the lowest of the 64 bits, so a value cut to 32 bits or passed through
    // a floating-point number would not come back equal.
    header.m_qwActiveCode = 0x8000000000000001ull;
    header.m_strDelRules = L"12,14";
    header.m_strOpenSites = L"1";
    header.m_nCustPartCurr = 978;
    // 0x1120 is written as 4384. Its 0x1000 bit, on top of the default 0x120, is what lets the map
    // image into the file.
    header.m_dwFlags = 0x1120;
    header.m_nLastZoom = 15;
    header.m_fLastLat = 47.25;
    header.m_nOsmSource = 4;
    header.m_strMapPath = L"maps/a";
    header.m_dwCompFlags = 1;
    header.m_nCompCountry = 276;
    header.m_strCompetitors = L"A;B";
    header.m_strCompChanges = L"x";
    header.m_pMapImage = new CNatImg;
    header.m_pMapImage->SetData("\x89PNG", 4);
    auto* property = new CProperty;
    property->m_nPropertyId = 77;
    property->m_strValue = L"on";
    header.m_properties.Add(property);
    auto* data = new CIntegrationData;
    data->m_strValue = L"erp";
    header.m_integrationData.Add(data);
    // After the manufacturer come its id, the price, the cost, the technology type and the product
    // type. An id of 0 leaves it to be worked out from the name.
    ASSERT_EQ(header.AddCustomPart(L"SW-1", L"Switch", L"Acme", 0, 10.5, 4, 2, 3), 30000);
    auto* alias = new CPartAlias;
    alias->m_nPartId = 30000;
    alias->m_strAliasPartNum = L"SW-1-EU";
    header.m_partAliases.Add(alias);
    auto* upload = new CUploadEntry;
    upload->m_strUserName = L"planner";
    upload->m_nResCode = 200;
    header.m_uploads.Add(upload);

    const std::string text = WriteHeader(header);
    const char* order[] = {"<DESIGNID>",  "<MODIFYDATE>", "<DEL_RULES>12,14",  "<OPENSITES>1",
                           "<CUSTPARTCURR>978", "<FLAGS>4384", "<LASTZOOM>15", "<LASTLAT>47.25",
                           "<OSM_SOURCE>4", "<MAP_PATH>maps/a", "<COMPFLAGS>1", "<COMPCOUNTRY>276",
                           "<COMPETITORS>A;B", "<COMPCHANGES>x", "<MAP_BMP>", "<PROPERTYS>",
                           "<PROPERTYID>77", "<INTEGDATAARRAY>", "<VALUE>erp", "<CUSTOMPARTARRAY>",
                           "<PART>", "<ALIASPARTARRAY>", "<PARTALIAS>", "<ALIASPARTNUM>SW-1-EU",
                           "<UPLOADARRAY>", "<UPLOADENTRY>", "<USERNAME>planner", "</DETAIL>"};
    size_t at = 0;
    for (const char* part : order) {
        // The search goes on from the last hit, so the loop proves the order of the fields and not
        // just their presence.
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << part;
        at = found;
    }
    EXPECT_FALSE(Contains(text, "<LASTLONG>"));  // zero from LASTZOOM on: left out

    auto copy = ReadHeader(text);
    EXPECT_EQ(copy->m_dwSystemId, 4000000000u);
    EXPECT_EQ(copy->m_strDatum, header.m_strDatum);
    EXPECT_EQ(copy->m_qwActiveCode, 0x8000000000000001ull);
    ASSERT_TRUE(copy->m_pMapImage);
    EXPECT_EQ(copy->m_pMapImage->GetSize(), 4u);
    ASSERT_EQ(copy->m_customParts.GetSize(), 1);
    EXPECT_EQ(copy->m_customParts[0]->m_fPrice, 10.5);
    // A custom manufacturer has no catalog entry, so its name is kept in the part's availability
    // text.
    EXPECT_EQ(copy->m_customParts[0]->m_strAvailability, L"Acme");
    EXPECT_EQ(copy->m_partAliases.GetSize(), 1);
    EXPECT_EQ(copy->m_uploads.GetSize(), 1);
    EXPECT_EQ(copy->m_uploads[0]->m_nResCode, 200);
    EXPECT_EQ(WriteHeader(*copy), text);
}

TEST_F(Header, MapImageOnlyWithItsFlag) {
    CSystem header;
    header.m_pMapImage = new CNatImg;
    header.m_pMapImage->SetData("img", 3);
    // Image and flag are both needed: an image without the flag is not written, and a flag without
    // an image writes no empty element.
    EXPECT_FALSE(Contains(WriteHeader(header), "MAP_BMP"));
    header.m_dwFlags |= SYSTEMFLAG_MAP_IMAGE;
    EXPECT_TRUE(Contains(WriteHeader(header), "<MAP_BMP>img</MAP_BMP>"));
    CSystem noImage;
    noImage.m_dwFlags |= SYSTEMFLAG_MAP_IMAGE;
    EXPECT_FALSE(Contains(WriteHeader(noImage), "MAP_BMP"));
}

TEST_F(Header, ReadingFixesMissingGuidRetiredMapSourcesAndDropsTheStatus) {
    struct Case {
        int source;
        int expected;
    };
    // Map sources 2 and 3 become 4 on reading, while 1 and 5 pass through unchanged.
    for (Case c : {Case{2, 4}, Case{3, 4}, Case{1, 1}, Case{5, 5}}) {
        // The PROPERTY elements stand directly in DETAIL here, without the PROPERTYS list around
        // them, and must still be read. Property 1000001 is dropped, which leaves 500 as the
        // single entry.
        const std::string text = "<DETAIL>\n<NAME>Old</NAME>\n<OSM_SOURCE>" + std::to_string(c.source) +
                                 "</OSM_SOURCE>\n<PROPERTY>\n<PROPERTYID>1000001</PROPERTYID>\n<CODE>2</CODE>\n"
                                 "</PROPERTY>\n<PROPERTY>\n<PROPERTYID>500</PROPERTYID>\n</PROPERTY>\n"
                                 "<UNKNOWN>1</UNKNOWN>\n</DETAIL>\n";
        auto in = recordtext::Open(text, "DETAIL");
        CSystem header;
        // The constructor has already filled in a GUID. It is emptied so that the value found
        // afterwards must come from Read, as the text has no SYSGUID.
        header.m_strSysGuid.Empty();  // as a reader that starts blank
        header.Read(*in);
        EXPECT_EQ(header.m_nOsmSource, c.expected) << c.source;
        EXPECT_EQ(header.m_strName, L"Old");
        EXPECT_EQ(header.m_strSysGuid, kFixedGuid);
        ASSERT_EQ(header.m_properties.GetSize(), 1);
        EXPECT_EQ(header.m_properties[0]->m_nPropertyId, 500);
    }
    // A GUID in the file is kept.
    auto in = recordtext::Open("<DETAIL>\n<SYSGUID>abc</SYSGUID>\n</DETAIL>\n", "DETAIL");
    CSystem header;
    header.Read(*in);
    EXPECT_EQ(header.m_strSysGuid, L"abc");
    // An overlong one is kept to 256 characters.
    auto longIn = recordtext::Open("<DETAIL>\n<SYSGUID>" + std::string(300, 'g') + "</SYSGUID>\n</DETAIL>\n", "DETAIL");
    CSystem longHeader;
    longHeader.Read(*longIn);
    EXPECT_EQ(longHeader.m_strSysGuid.GetLength(), 256);
}

TEST_F(Header, GuidThatCannotBeMadeIsTriedAgainAtWrite) {
    // A source that returns false leaves the GUID empty and the header still usable. Writing then
    // asks the source again, so the file gets an identifier after all.
    CSystem::SetGuidSource([](CString&) { return false; });
    CSystem header;
    EXPECT_TRUE(header.m_strSysGuid.IsEmpty());
    CSystem::SetGuidSource([](CString& text) {
        text = L"later";
        return true;
    });
    EXPECT_TRUE(Contains(WriteHeader(header), "<SYSGUID>later</SYSGUID>"));
}

TEST(Guid, RandomVersionFourLowerCase) {
    CString first, second;
    // Calls the random generator directly, so the replaceable source used by the header tests
    // plays no part.
    ASSERT_TRUE(CSystem::CreateRandomGuid(first));
    ASSERT_TRUE(CSystem::CreateRandomGuid(second));
    EXPECT_NE(first, second);
    const std::string text = first.ToUtf8();
    ASSERT_EQ(text.size(), 36u);
    for (size_t i = 0; i < text.size(); ++i) {
        // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(text[i], '-');
        else
            EXPECT_TRUE((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')) << text;
    }
    // Position 14 starts the third group and holds the version. Position 19 starts the fourth,
    // whose first digit is 8, 9, a or b because its top two bits are fixed to 1 and 0.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
}

TEST_F(Header, UploadEntryRoundTrip) {
    testsupport::TimeZoneGuard utc("UTC");
    CUploadEntry entry;
    // The constructor stamps the entry with the current time.
    EXPECT_EQ(entry.m_tDate, UtcToTime(2026, 3, 4, 5, 6, 7));
    entry.m_nTarget = 1;
    entry.m_nType = 2;
    entry.m_nUserId = 3;
    entry.m_nClientId = 101;
    entry.m_strUserName = L"jo";
    entry.m_strRemNum = L"R-9";
    entry.m_strRemTxt = L"sent";
    entry.m_strPartner = L"P";
    entry.m_strPartnerId = L"P1";
    entry.m_dwFlags = 0x10;
    entry.m_strPayload = L"{}";
    entry.m_nResCode = 201;
    entry.m_strResText = L"Created";
    const auto write = [](CUploadEntry& e) {
        return recordtext::Write([&](CFileXML& out) {
            out.WriteTag("UPLOADENTRY");
            e.Exchange(out);
            out.WriteTag("/UPLOADENTRY");
        });
    };
    const std::string golden =
        "<UPLOADENTRY>\n<TARGET>1</TARGET>\n<TYPE>2</TYPE>\n<DATE>2026-03-04:05:06:07</DATE>\n<USERID>3</USERID>\n"
        "<CLIENTID>101</CLIENTID>\n<USERNAME>jo</USERNAME>\n<REMNUM>R-9</REMNUM>\n<REMTXT>sent</REMTXT>\n"
        "<PARTNER>P</PARTNER>\n<PRTNR_ID>P1</PRTNR_ID>\n<FLAGS>16</FLAGS>\n<PAYLOAD>{}</PAYLOAD>\n"
        "<RES_CODE>201</RES_CODE>\n<RES_TEXT>Created</RES_TEXT>\n</UPLOADENTRY>\n";
    EXPECT_EQ(write(entry), golden);
    // Moves the clock, so that the copy starts with another date. Its text can match only if DATE
    // was really read.
    m_clock.Set(0);
    CUploadEntry copy;
    auto in = recordtext::Open(golden, "UPLOADENTRY");
    while (in->NextTag("/UPLOADENTRY")) copy.Exchange(*in);
    EXPECT_EQ(write(copy), golden);
}

// --- custom parts ---

class CustomParts : public Header {
protected:
    void SetUp() override {
        Header::SetUp();
        // Manufacturer names are looked up in the labelled entries of the support object. The
        // pointer is cleared again by the base TearDown.
        theApp.m_pSupport = &m_support;
    }
    // Keeps description, cost and types constant, so the tests vary just the number, the
    // manufacturer and the price.
    int32_t Add(const wchar_t* number, const wchar_t* manufacturer, int32_t manufacturerId = 0, double price = 10.0) {
        return m_header.AddCustomPart(number, L"A part", manufacturer, manufacturerId, price, 4.0, 1, 2);
    }
    // Gives null when no part has the id. The tests use the result directly, so a missing part
    // stops them hard.
    CPart* PartWithId(int32_t id) {
        for (CPart* part : m_header.m_customParts)
            if (part->m_nPartId == id) return part;
        return nullptr;
    }
    CSupport m_support;
    CSystem m_header;
};

TEST_F(CustomParts, SamePartSameIdAndPriceChangeNewId) {
    EXPECT_EQ(Add(L"SW-1", L"Acme"), 30000);
    EXPECT_EQ(Add(L"  SW-1 ", L" Acme "), 30000);  // trimmed
    // Prices are compared with a tolerance: a difference of 1e-8 finds the same part, 1e-6 makes a
    // new one with the next id.
    EXPECT_EQ(Add(L"SW-1", L"Acme", 0, 10.0 + 1e-8), 30000);
    EXPECT_EQ(Add(L"SW-1", L"Acme", 0, 10.0 + 1e-6), 30001);
    EXPECT_EQ(Add(L"sw-1", L"Acme"), 30002);  // compared with case
    ASSERT_EQ(m_header.m_customParts.GetSize(), 3);
    const CPart* part = PartWithId(30000);
    EXPECT_EQ(part->m_strPartNumber, L"SW-1");
    EXPECT_EQ(part->m_strDescription, L"A part");
    EXPECT_EQ(part->m_nManufacturerId, 30000);
    EXPECT_EQ(part->m_strAvailability, L"Acme");
    EXPECT_EQ(part->m_fCost, 4.0);
    EXPECT_EQ(part->m_nTechTypeId, 1);
    EXPECT_EQ(part->m_nProductTypeId, 2);
    EXPECT_EQ(PartWithId(30001)->m_nManufacturerId, 30000);  // the name keeps its manufacturer id
    EXPECT_EQ(Add(L"SW-1", L"Other"), 30003);
    // Part ids and manufacturer ids are counted separately although both start at 30000: the
    // fourth part has the second manufacturer.
    EXPECT_EQ(PartWithId(30003)->m_nManufacturerId, 30001);
}

TEST_F(CustomParts, OneHundredAndOnePartsThenThePartLimit) {
    testsupport::MessageBoxRecorder boxes;
    // The ids run from 30000 to 30100, which makes 101 parts. The next one gets 0 as its id and is
    // not added.
    for (int i = 0; i <= 100; ++i)
        ASSERT_EQ(Add(CString::FromUtf8("P-" + std::to_string(i)), L"Acme"), 30000 + i);
    EXPECT_EQ(Add(L"P-101", L"Acme"), 0);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, L"Cannot add/edit custom part because an internal part limit has been reached.");
    EXPECT_EQ(box.style & MB_ICONSTOP, MB_ICONSTOP);
    EXPECT_EQ(m_header.m_customParts.GetSize(), 101);
    // The search for an equal part comes before the limit, so a full list still answers for parts
    // it holds.
    EXPECT_EQ(Add(L"P-50", L"Acme"), 30050);  // an existing part is still found
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CustomParts, FreedIdIsReused) {
    for (int i = 0; i < 3; ++i) Add(CString::FromUtf8("P-" + std::to_string(i)), L"Acme");
    // Removes the part with id 30001. The next part takes this gap, the lowest free id, and not
    // 30003.
    m_header.m_customParts.RemoveAt(1);
    EXPECT_EQ(Add(L"P-new", L"Acme"), 30001);
}

TEST_F(CustomParts, LabelledEntryNamesACatalogManufacturer) {
    m_support.m_labelledEntries.Add(new CLabelEntry(0, L"Velk"));  // id 0 never matches
    m_support.m_labelledEntries.Add(new CLabelEntry(7, L"Velk"));
    // The name matches a label, so the part takes catalog id 7 and its availability stays empty;
    // the label can be found again through the id.
    EXPECT_EQ(Add(L"V-1", L"Velk"), 30000);
    EXPECT_EQ(PartWithId(30000)->m_nManufacturerId, 7);
    EXPECT_TRUE(PartWithId(30000)->m_strAvailability.IsEmpty());
    EXPECT_EQ(Add(L"V-2", L"velk"), 30001);  // labels compare with case
    EXPECT_EQ(PartWithId(30001)->m_nManufacturerId, 30000);
    EXPECT_EQ(PartWithId(30001)->m_strAvailability, L"velk");
}

TEST_F(CustomParts, SupportLabelsByIdForKindOneOnly) {
    m_support.m_labelledEntries.Add(new CLabelEntry(7, L"Velk"));
    // Two entries share id 7, and the first one in the list must answer.
    m_support.m_labelledEntries.Add(new CLabelEntry(7, L"Second"));
    EXPECT_EQ(m_support.GetItemLabel(1, 7), L"Velk");
    EXPECT_EQ(m_support.GetItemLabel(1, 8), L"");
    EXPECT_EQ(m_support.GetItemLabel(2, 7), L"");
}

TEST_F(CustomParts, UnnamedPartDoesNotTakeACatalogManufacturersId) {
    m_support.m_labelledEntries.Add(new CLabelEntry(7, L"Velk"));
    ASSERT_EQ(Add(L"V-1", L"Velk"), 30000);  // manufacturer 7, empty name
    // V-1 also has an empty availability text, so a search for the empty name could hit it and
    // return 7. A custom manufacturer id is expected instead.
    ASSERT_EQ(Add(L"X-1", L""), 30001);
    EXPECT_EQ(PartWithId(30001)->m_nManufacturerId, 30000);
    EXPECT_EQ(Add(L"X-2", L""), 30002);
    EXPECT_EQ(PartWithId(30002)->m_nManufacturerId, 30000);  // the unnamed custom manufacturer again
    EXPECT_EQ(Add(L"C-1", L"", 9), 30003);  // an id given without a name is taken as it is
    EXPECT_EQ(PartWithId(30003)->m_nManufacturerId, 9);
}

TEST_F(CustomParts, ManufacturerLimit) {
    testsupport::MessageBoxRecorder boxes;
    // The part number stays the same, but a new manufacturer makes a new part, so parts and
    // manufacturers reach 101 together.
    for (int i = 0; i <= 100; ++i) ASSERT_NE(Add(L"P", CString::FromUtf8("M" + std::to_string(i))), 0);
    EXPECT_EQ(m_header.m_customParts[100]->m_nManufacturerId, 30100);
    EXPECT_EQ(Add(L"P", L"M101"), 0);
    const MessageBoxRequest box = boxes.TakeOne();
    // Both limits are reached at this point, and the manufacturer's message appears: its id is
    // settled before a part id is sought.
    EXPECT_EQ(box.text, L"Cannot add/edit custom part because an internal manufacturer limit has been reached.");
    EXPECT_EQ(box.style & MB_ICONSTOP, MB_ICONSTOP);
    EXPECT_EQ(m_header.m_customParts.GetSize(), 101);
    // Names already known still resolve when no further manufacturer can be added.
    EXPECT_EQ(m_header.GetCustomManufacturerId(L"M42"), 30042);
}

TEST_F(CustomParts, DocumentFindsCustomPartsWithoutCase) {
    CVoklaDoc doc;
    EXPECT_EQ(doc.FindCustomPart(0, L"SW-1"), nullptr);  // no header
    doc.m_pSystem = new CSystem;
    doc.m_pSystem->AddCustomPart(L"SW-1", L"", L"Acme", 0, 1, 1, 0, 0);
    // The same number from another manufacturer is a second part, 30001, so the number alone is
    // ambiguous.
    doc.m_pSystem->AddCustomPart(L"SW-1", L"", L"Zeta", 0, 1, 1, 0, 0);
    // An id of 0 leaves the id open, and the first part with the number is returned. The case is
    // ignored here, whereas AddCustomPart treats "sw-1" and "SW-1" as different parts.
    CPart* found = doc.FindCustomPart(0, L"sw-1");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->m_nPartId, 30000);
    ASSERT_TRUE(doc.FindCustomPart(30001, L"Sw-1"));
    EXPECT_EQ(doc.FindCustomPart(30001, L"Sw-1")->m_nPartId, 30001);
    // With an id given, number and id must both match; a fitting number does not make up for an
    // unknown id.
    EXPECT_EQ(doc.FindCustomPart(7, L"SW-1"), nullptr);
    EXPECT_EQ(doc.FindCustomPart(0, L"SW-2"), nullptr);
}

}  // namespace
