// Connector records from a connector file: default cages, the old GENDER name,
// the compatibility list and the gender texts.

#include <gtest/gtest.h>

#include "catalog/Connector.h"
#include "catalog/ProductStore.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "support/Support.h"

using testsupport::TestDataPath;

namespace {

// Reads the five connectors of the test file into m_connectors, which the tests index by their
// position in the file.
class ConnectorFileTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        CFileXML file(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_CONNECTORS,
                      CString(TestDataPath("catalog/conn_types.mod")));
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_CONNECTORS, false, true)) << file.GetErrorText().ToUtf8();
        while (file.NextTag()) {
            if (!file.IsTag("CONNECTOR")) continue;
            auto* c = new CConnector;
            // Added before it is read, so the array already holds the object if reading stops
            // early.
            m_connectors.Add(c);
            c->Read(file);
        }
        // At indexes without a check and relies on this count.
        ASSERT_EQ(m_connectors.GetSize(), 5);
    }
    // Takes the position in the file, not a connector id: At(0) is connector 96.
    const CConnector& At(int i) const { return *m_connectors[i]; }
    CTypedPtrArray<CConnector> m_connectors;
};

TEST_F(ConnectorFileTest, Connector96GetsItsCageAndMatesWith19) {
    const CConnector& sfp = At(0);
    EXPECT_EQ(sfp.m_nConnId, 96);
    EXPECT_EQ(sfp.m_strLabel, L"SFP");
    EXPECT_EQ(sfp.m_strCompIds, L",19,");  // replaces the ",42," of the file
    EXPECT_DOUBLE_EQ(sfp.m_fCageHeight, 0.00855);
    EXPECT_DOUBLE_EQ(sfp.m_fCageWidth, 0.01355);
    // The 1 comes from the file; the cage bit is added when the default size is filled in.
    EXPECT_EQ(sfp.m_nFlags, 0x1 | CONNECTOR_CAGE_SET);
    EXPECT_TRUE(sfp.IsCompatibleWith(19));
    // A connector fits its own id although the list names only 19.
    EXPECT_TRUE(sfp.IsCompatibleWith(96));
    EXPECT_FALSE(sfp.IsCompatibleWith(42));
}

TEST_F(ConnectorFileTest, ConnectorWithItsOwnCageKeepsIt) {
    const CConnector& rj = At(1);
    EXPECT_EQ(rj.m_nConnId, 19);
    EXPECT_EQ(rj.m_strAltText, L"8P8C");
    // The default for connector 19 is 0.0085 by 0.0134, so these values can only come from the
    // file.
    EXPECT_DOUBLE_EQ(rj.m_fCageHeight, 0.01);
    EXPECT_DOUBLE_EQ(rj.m_fCageWidth, 0.02);
    EXPECT_EQ(rj.m_nFlags, 5);
}

TEST_F(ConnectorFileTest, GenderIsReadIntoFlags) {
    const CConnector& lc = At(2);
    EXPECT_EQ(lc.m_nConnId, 42);
    EXPECT_EQ(lc.m_nFlags, 9 | CONNECTOR_CAGE_SET);  // GENDER 9, then the default cage
    EXPECT_DOUBLE_EQ(lc.m_fCageHeight, 0.0085);
    EXPECT_DOUBLE_EQ(lc.m_fCageWidth, 0.01835);
}

TEST_F(ConnectorFileTest, CompatibilityTakesWholeIdsOnly) {
    const CConnector& odd = At(3);
    EXPECT_EQ(odd.m_strCompIds, L",119,");
    // The ids are matched together with their commas. Both 19 and 11 occur as digits inside
    // ",119,", but ",19," and ",11," do not.
    EXPECT_FALSE(odd.IsCompatibleWith(19));
    EXPECT_FALSE(odd.IsCompatibleWith(11));
    EXPECT_TRUE(odd.IsCompatibleWith(119));
    EXPECT_TRUE(odd.IsCompatibleWith(7));
    EXPECT_EQ(odd.m_fCageHeight, 0.0);  // no default cage for 7

    const CConnector& plain = At(4);
    EXPECT_TRUE(plain.m_strCompIds.IsEmpty());
    EXPECT_EQ(plain.m_nFlags, 0);  // "zz" reads as 0
    EXPECT_TRUE(plain.IsCompatibleWith(8));
    // An empty list must not make id 0 a match.
    EXPECT_FALSE(plain.IsCompatibleWith(0));
    EXPECT_FALSE(plain.IsCompatibleWith(19));
}

// Sets up each connector by hand, so the table is tested without the file reader.
TEST(Connector, DefaultCageTable) {
    const struct {
        int32_t id;
        double h, w;
    } rows[] = {{19, 0.0085, 0.0134}, {96, 0.00855, 0.01355}, {112, 0.0085, 0.01835}, {42, 0.0085, 0.01835}, {110, 0.0136, 0.075}};
    for (const auto& r : rows) {
        CConnector c;
        c.m_nConnId = r.id;
        // A list of its own for every row shows that only connector 96 has its list replaced.
        c.m_strCompIds = L",5,";
        c.ApplyDefaultCageSize();
        EXPECT_DOUBLE_EQ(c.m_fCageHeight, r.h) << r.id;
        EXPECT_DOUBLE_EQ(c.m_fCageWidth, r.w) << r.id;
        EXPECT_EQ(c.m_nFlags, CONNECTOR_CAGE_SET) << r.id;
        EXPECT_EQ(c.m_strCompIds, r.id == 96 ? L",19," : L",5,") << r.id;
    }
    CConnector other;
    // Connector 20 is not in the table and must come out unchanged, without the cage bit.
    other.m_nConnId = 20;
    other.ApplyDefaultCageSize();
    EXPECT_EQ(other.m_nFlags, 0);
    EXPECT_EQ(other.m_fCageWidth, 0.0);
}

TEST(Connector, WritesSkipDefaultFieldsOnlyWhenSet) {
    CConnector c;
    c.m_nConnId = 5;
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    // Exchange works in the direction the file was opened for, so on this file it writes.
    c.Exchange(out);
    // The buffer and its final length are taken only after closing.
    out.Close();
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    // These four fields are written even when they are zero or empty; the others are left out at
    // their defaults.
    EXPECT_EQ(text, "<CONNID>5</CONNID>\n<TYPEID>0</TYPEID>\n<LABEL></LABEL>\n<FLAGS>0</FLAGS>\n");
}

TEST(Connector, GenderTexts) {
    EXPECT_EQ(GetGenderText(CONNECTOR_GENDER_MALE), L"M");
    EXPECT_EQ(GetGenderText(CONNECTOR_GENDER_FEMALE), L"F");
    EXPECT_EQ(GetGenderText(CONNECTOR_GENDER_NEUTRAL), L"");
    // A value outside the known genders gives an empty text.
    EXPECT_EQ(GetGenderText(-1), L"");
    EXPECT_EQ(GetGenderText(3), L"");
}

// Looks connectors up by their own id. Two share id 19 here, and the one added first must win.
TEST_F(ConnectorFileTest, StoreFindsTheFirstConnectorWithTheId) {
    CProductSpecSet store;
    EXPECT_EQ(store.FindConnector(19), nullptr);
    // DetachAll empties the fixture's array, so the connectors end up in the store's array alone
    // and are not freed twice.
    for (CConnector* c : m_connectors.DetachAll()) store.m_connectors.Add(c);
    auto* twin = new CConnector;
    twin->m_nConnId = 19;
    store.m_connectors.Add(twin);
    ASSERT_NE(store.FindConnector(19), nullptr);
    EXPECT_EQ(store.FindConnector(19)->m_strLabel, L"RJ-45");
    EXPECT_EQ(store.FindConnector(0), nullptr);
    // 119 occurs only in a compatibility list, which this lookup does not search.
    EXPECT_EQ(store.FindConnector(119), nullptr);
}

}  // namespace
