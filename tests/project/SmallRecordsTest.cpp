// The small project records: every field written always and in order, read
// back in any order, unknown tags skipped; and the organisation of older files.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalog/Property.h"
#include "catalog/TrafficConnector.h"
#include "foundation/FileXML.h"
#include "project/ActivityLogItem.h"
#include "project/IntegrationData.h"
#include "project/Layer.h"
#include "project/Organization.h"
#include "project/TeamMember.h"
#include "support/Support.h"
#include "tests/project/RecordText.h"

namespace {

// Writes the record inside its element the way its owner does.
template <class T>
std::function<std::string(T&)> Enclosed(const char* tag) {
    // The function keeps the tag as a pointer, so the text must outlive it; the callers pass
    // string literals. The record type cannot be deduced from the tag and has to be named, as in
    // Enclosed<T>(tag).
    return [tag](T& record) {
        return recordtext::Write([&](CFileXML& out) {
            out.WriteTag(tag);
            record.Exchange(out);
            out.WriteTag((std::string("/") + tag).c_str());
        });
    };
}

// Exchange handles one tag per call when reading, so the loop hands it tag after tag until NextTag
// reports the closing one. The same Exchange writes the whole record in Enclosed.
template <class T>
void ReadEnclosed(T& record, const std::string& text, const char* tag) {
    auto in = recordtext::Open(text, tag);
    const std::string close = std::string("/") + tag;
    while (in->NextTag(close.c_str())) record.Exchange(*in);
}

// Write, read into a fresh record, write again: the text is the golden one both times.
template <class T>
void ExpectRoundTrip(T& record, const char* tag, const std::string& golden) {
    const auto write = Enclosed<T>(tag);
    const std::string first = write(record);
    EXPECT_EQ(first, golden);
    // The copy starts from the defaults. A field that is written but not read back would keep its
    // default and change the second text, provided the record held another value there; hence the
    // filled records in the tests below.
    T copy;
    ReadEnclosed(copy, first, tag);
    EXPECT_EQ(write(copy), golden);
}

// Needs no enclosing tag from the caller, because this record's Write puts out the INTEGDATA
// element itself.
std::string IntegWrite(CIntegrationData& data) {
    return recordtext::Write([&](CFileXML& out) { data.Write(out); });
}

TEST(IntegrationData, OnlyValueReadsWithZerosAndWritesAllThree) {
    CIntegrationData fresh;
    // TARGET and FLAGS are absent and keep their zeros, EXTRA is unknown and passed over, and
    // writing then puts out the three known fields.
    auto in = recordtext::Open("<INTEGDATA>\n<VALUE>crm:4711</VALUE>\n<EXTRA>x</EXTRA>\n</INTEGDATA>\n", "INTEGDATA");
    fresh.Read(*in);
    EXPECT_EQ(fresh.m_nTarget, 0);
    EXPECT_EQ(fresh.m_strValue, L"crm:4711");
    EXPECT_EQ(fresh.m_nFlags, 0);
    EXPECT_EQ(IntegWrite(fresh), "<INTEGDATA>\n<TARGET>0</TARGET>\n<VALUE>crm:4711</VALUE>\n<FLAGS>0</FLAGS>\n</INTEGDATA>\n");
}

TEST(IntegrationData, RoundTrip) {
    CIntegrationData data;
    data.m_nTarget = 3;
    // A letter outside ASCII and angle brackets must both survive the file. Unescaped, the "<b>"
    // would be taken for a tag on reading.
    data.m_strValue = L"K\u00f6ln <b>";
    data.m_nFlags = -2;
    // The expected text comes from the writer itself, so this shows that reading and writing
    // agree; the exact layout is pinned in the test above.
    const std::string golden = IntegWrite(data);
    CIntegrationData copy;
    auto in = recordtext::Open(golden, "INTEGDATA");
    copy.Read(*in);
    EXPECT_EQ(copy.m_nTarget, 3);
    EXPECT_EQ(copy.m_strValue, data.m_strValue);
    EXPECT_EQ(copy.m_nFlags, -2);
    EXPECT_EQ(IntegWrite(copy), golden);
}

TEST(SmallRecords, LayerUsesTheLayreidTag) {
    CLayer empty;
    ExpectRoundTrip(empty, "LAYER", "<LAYER>\n<LAYREID>0</LAYREID>\n<NAME></NAME>\n<STATUS>0</STATUS>\n</LAYER>\n");
    CLayer layer;
    // The highest bit is set, so the id must be written unsigned, as 2147483648. Treated as signed
    // it would come out negative.
    layer.m_dwLayerId = 0x80000000u;
    layer.m_strName = L"Cabling";
    layer.m_dwStatus = 5;
    ExpectRoundTrip(layer, "LAYER",
                    "<LAYER>\n<LAYREID>2147483648</LAYREID>\n<NAME>Cabling</NAME>\n<STATUS>5</STATUS>\n</LAYER>\n");
}

TEST(SmallRecords, LogItemKeepsItsStoredFieldsOnly) {
    // The expected text holds a time of day, so the time zone is fixed: 1700000000 is 2023-11-14
    // 22:13:20 in UTC.
    testsupport::TimeZoneGuard utc("UTC");
    CActivityLogItem item;
    item.m_nItemId = 1;
    item.m_nRespId = 2;
    item.m_nTypeId = 3;
    item.m_nCatId = 4;
    item.m_strDesc = L"Called the customer";
    item.m_nIcon = 6;
    item.m_nAuthor = 7;
    item.m_tCreate = 1700000000;
    // A zero time stands for no time and is written as 0, not as a date in 1970.
    item.m_tModify = 0;
    item.m_nFlags = 9;
    // Set to show that it is not stored: the expected text has no field for it, and the copy read
    // below must have 0 there.
    item.m_nRunTime[0] = 55;
    ExpectRoundTrip(item, "LOGITEM",
                    "<LOGITEM>\n<ITEMID>1</ITEMID>\n<RESPID>2</RESPID>\n<TYPEID>3</TYPEID>\n<CATID>4</CATID>\n"
                    "<DESC>Called the customer</DESC>\n<ICON>6</ICON>\n<AUTHOR>7</AUTHOR>\n"
                    "<CREATE>2023-11-14:22:13:20</CREATE>\n<MODIFY>0</MODIFY>\n<FLAGS>9</FLAGS>\n</LOGITEM>\n");
    CActivityLogItem copy;
    ReadEnclosed(copy, Enclosed<CActivityLogItem>("LOGITEM")(item), "LOGITEM");
    EXPECT_EQ(copy.m_tCreate, 1700000000);
    EXPECT_EQ(copy.m_nRunTime[0], 0);
}

TEST(SmallRecords, TeamMemberAndCrossReference) {
    CTeamMember member;
    // Each field gets a different number, so two fields swapped in writing or reading would show
    // in the text.
    member.m_nSystemId = 10;
    member.m_nDesignId = 11;
    member.m_nMemberId = 12;
    member.m_nClientId = 13;
    member.m_nUserId = 14;
    member.m_nGroupId = 15;
    member.m_nFlags = 16;
    ExpectRoundTrip(member, "TEAMMEMBER",
                    "<TEAMMEMBER>\n<SYSTEMID>10</SYSTEMID>\n<DESIGNID>11</DESIGNID>\n<MEMBERID>12</MEMBERID>\n"
                    "<CLIENTID>13</CLIENTID>\n<USERID>14</USERID>\n<GROUPID>15</GROUPID>\n<FLAGS>16</FLAGS>\n"
                    "</TEAMMEMBER>\n");
    CTrafficConnector xref;
    // Zero fields are written as well, so the empty record still has both tags.
    ExpectRoundTrip(xref, "XREF", "<XREF>\n<TRAFFIC>0</TRAFFIC>\n<PORTCONID>0</PORTCONID>\n</XREF>\n");
    xref.m_nTraffic = 3;
    xref.m_nPortConId = 1200;
    ExpectRoundTrip(xref, "XREF", "<XREF>\n<TRAFFIC>3</TRAFFIC>\n<PORTCONID>1200</PORTCONID>\n</XREF>\n");
}

TEST(SmallRecords, FieldsReadInAnyOrder) {
    CTeamMember member;
    // FLAGS comes before SYSTEMID here, the reverse of the written order, NOTE is unknown, and the
    // missing USERID must stay 0.
    ReadEnclosed(member, "<TEAMMEMBER>\n<FLAGS>2</FLAGS>\n<NOTE>x</NOTE>\n<SYSTEMID>8</SYSTEMID>\n</TEAMMEMBER>\n",
                 "TEAMMEMBER");
    EXPECT_EQ(member.m_nFlags, 2);
    EXPECT_EQ(member.m_nSystemId, 8);
    EXPECT_EQ(member.m_nUserId, 0);
}

class Organization : public ::testing::Test {
protected:
    void SetUp() override {
        auto in = recordtext::Open(recordtext::Fixture("rec_organization.txt"), "ORGANIZATION");
        m_org.Read(*in);
        // The reader stops at the organisation's close: the next element is still there.
        ASSERT_TRUE(in->NextTag());
        EXPECT_STREQ(in->GetTag(), "AFTER");
    }
    COrganization m_org;
};

TEST_F(Organization, ReadsFieldsLocationsContactsAndProperties) {
    EXPECT_EQ(m_org.m_nOrgId, 42);
    EXPECT_EQ(m_org.m_strName, L"Harbour Networks");
    EXPECT_EQ(m_org.m_strShortName, L"HN");
    // The highest bit is set, so the flags have to be read as an unsigned number.
    EXPECT_EQ(m_org.m_dwFlags, 0x80000001u);
    EXPECT_EQ(m_org.m_logo.GetSize(), 4u);
    EXPECT_EQ(m_org.m_bRunTime1, 1);
    EXPECT_EQ(m_org.m_bRunTime2, 1);
    ASSERT_EQ(m_org.m_locations.GetSize(), 2);
    EXPECT_EQ(m_org.m_locations[0]->m_nAddressId, 5);
    EXPECT_EQ(m_org.m_locations[0]->m_strCity, L"Portsmouth");
    EXPECT_EQ(m_org.m_locations[1]->m_strLabel, L"Depot");
    ASSERT_EQ(m_org.m_contacts.GetSize(), 1);
    EXPECT_EQ(m_org.m_contacts[0]->m_strLast, L"Okafor");
    // The contact refers to a location by address id; 6 is the second location, as FindLocation(6)
    // shows below.
    EXPECT_EQ(m_org.m_contacts[0]->m_nAddressId, 6);
    EXPECT_EQ(m_org.m_contacts[0]->m_strEmail, L"a.okafor@example.org");
    ASSERT_EQ(m_org.m_properties.GetSize(), 1);
    EXPECT_EQ(m_org.m_properties[0]->m_nPropertyId, 300);
}

TEST_F(Organization, FindLocation) {
    EXPECT_EQ(m_org.FindLocation(6), m_org.m_locations[1]);
    EXPECT_EQ(m_org.FindLocation(99), nullptr);
    // -1 asks for the main location. With no main location set, which 0 stands for, the first in
    // the list is returned.
    m_org.m_nMainLoc = 0;
    EXPECT_EQ(m_org.FindLocation(-1), m_org.m_locations[0]);
    m_org.m_nMainLoc = 6;
    EXPECT_EQ(m_org.FindLocation(-1), m_org.m_locations[1]);
    // A main location id that matches no entry gives null and does not fall back to the first
    // location, so callers must expect null even when locations exist.
    m_org.m_nMainLoc = 7;
    EXPECT_EQ(m_org.FindLocation(-1), nullptr);
    // Without locations there is no first one to fall back to, and the result is null.
    COrganization none;
    EXPECT_EQ(none.FindLocation(-1), nullptr);
}

}  // namespace
