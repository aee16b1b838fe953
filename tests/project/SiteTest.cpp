// Sites and design sets: the SITE and DESIGNSET records, the lookups, and the
// re-application of rules after a load.

#include <gtest/gtest.h>

#include <string>

#include "catalog/Port.h"
#include "catalog/Property.h"
#include "project/EquipGroup.h"
#include "project/System.h"
#include "rules/RuleLogic.h"
#include "tests/project/DesignSetFixture.h"
#include "tests/project/RecordText.h"

using namespace dstest;
using recordtext::Contains;

namespace {

// Tests how a site and its design set are written and read as text records, how workspaces and
// parent items are looked up, and how rules run again after a load. The base fixture supplies the
// document, its site and design set, and helpers that place items. The record tests pass text
// through WriteSite and ReadSite, the latter adding a site to the document. Reading old records
// and suspending the functional view depend on m_pSystem, so tests that need it create it first.
// The reload tests put their own function in m_validate and read the calls back from
// m_validations.
class SiteRecord : public DesignSetFixture {
protected:
    std::string WriteSite(CSite& site) {
        return recordtext::Write([&](CFileXML& out) { site.Write(out); });
    }
    // A new site of the document read from the text.
    CSite* ReadSite(const std::string& text) {
        // NewSite puts the site in the document's list, so callers do not delete the result. The
        // test that runs without a document has to detach its site before owning it.
        CSite* site = NewSite();
        auto in = recordtext::Open(text, "SITE");
        site->Read(*in);
        return site;
    }
};

// The search moves on by one character after a hit, so overlapping matches count as well: "aa" in
// "aaa" gives 2.
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The result includes both markers: for "<A>x</A>" with "<A>" and "</A>", start is 0 and end is 4,
// so 4 + 4 - 0 = 8 characters are taken. It is empty when either marker is missing.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    // Searching from start skips a closing marker that stands ahead of the opening one.
    const size_t end = text.find(to, start);
    if (start == std::string::npos || end == std::string::npos) return std::string();
    return text.substr(start, end + to.size() - start);
}

TEST_F(SiteRecord, DefaultsOfANewSite) {
    // The user's defaults and the DPI are set before the site is constructed, because the
    // constructor takes its values from them.
    m_user->m_nDefaultSiteType = 3;
    m_user->m_qwDefaultPowerType = 0x100;
    SetDpi(144);  // scale 1.5
    CSite site;
    EXPECT_EQ(site.m_nType, 3);
    EXPECT_EQ(site.m_qwPwrType, 0x100u);
    EXPECT_EQ(site.m_dwFlags, 1u);
    for (double zoom : site.m_fZoom) EXPECT_DOUBLE_EQ(zoom, 1.5);
    // 1 x 1.5 = 1.5 gives 2 and 3 x 1.5 = 4.5 gives 5; rounding half to even would give 4 for the
    // latter.
    const int32_t sizes[5] = {6, 2, 6, 5, 3};  // 4, 1, 4, 3, 2 times the scale, rounded half away
    for (int i = 0; i < 5; ++i) EXPECT_EQ(site.m_nDisplaySizes[i], sizes[i]) << i;
    ASSERT_NE(site.m_pDesignSet, nullptr);
    EXPECT_EQ(site.m_pDesignSet->m_pOwnerSite, &site);
    EXPECT_EQ(site.m_pDesignSet->m_nCurrentSpaceId, 0);
}

TEST_F(SiteRecord, WritesPositionTwiceAndOnlyWhatIsThere) {
    m_site->m_nSiteId = 1;
    m_site->m_strName = L"Site 1";
    m_site->m_nPosX = 3;
    m_site->m_nPosY = 4;
    const std::string text = WriteSite(*m_site);
    // Zero numbers, empty texts and an EQUIPMENTS block without items are written all the same.
    // FLEXDATA, HM_FLAGS and PROPERTYS are missing here and appear below once they hold something.
    EXPECT_EQ(text,
              "<SITE>\n<SITEID>1</SITEID>\n<DESIGNID>0</DESIGNID>\n<SITENAME>Site 1</SITENAME>\n<LATITUDE>0</LATITUDE>\n"
              "<LONGITUDE>0</LONGITUDE>\n<ELEVATION>0</ELEVATION>\n<QUADRANT>0</QUADRANT>\n<LOCSOURCE>0</LOCSOURCE>\n"
              "<POSX>3</POSX>\n<POSY>4</POSY>\n<TYPE>0</TYPE>\n<STATUS>0</STATUS>\n<DESCRIPTION></DESCRIPTION>\n"
              "<PWRTYPE>0</PWRTYPE>\n<MASTERID>0</MASTERID>\n<STAMPCODE>0</STAMPCODE>\n<OWNERID>0</OWNERID>\n"
              "<ADDRESSID>0</ADDRESSID>\n<CONTACTID>0</CONTACTID>\n<CONTORGID>0</CONTORGID>\n<TAXID>0</TAXID>\n"
              "<TAXRATE>0</TAXRATE>\n<GROUPID>0</GROUPID>\n<FLAGS>1</FLAGS>\n<ADDRESS0></ADDRESS0>\n"
              "<ADDRESS1></ADDRESS1>\n<ADDRESS2></ADDRESS2>\n<ADDRESS3></ADDRESS3>\n<CONTACT></CONTACT>\n"
              "<POSX>3</POSX>\n<POSY>4</POSY>\n<VIEWFLAG>0</VIEWFLAG>\n"
              "<DESIGNSET>\n<EQUIPMENTS>\n</EQUIPMENTS>\n</DESIGNSET>\n</SITE>\n");

    // Read back, the position is set once and the text comes out the same.
    CSite* copy = ReadSite(text);
    EXPECT_EQ(copy->m_nPosX, 3);
    EXPECT_EQ(copy->m_nPosY, 4);
    // A second POSX or POSY that was added up or taken as a new record would change this text.
    EXPECT_EQ(WriteSite(*copy), text);

    m_site->m_dwFlexData = 2;
    m_site->m_dwHmFlags = 0x80;
    m_site->m_properties.Add(new CProperty);
    const std::string more = WriteSite(*m_site);
    // The neighbouring tags are part of the match, so this checks the place of the optional
    // elements as well. Flags are written in decimal: 0x80 becomes 128.
    EXPECT_TRUE(Contains(more, "<FLEXDATA>2</FLEXDATA>\n<ADDRESS0>"));
    EXPECT_TRUE(Contains(more, "<VIEWFLAG>0</VIEWFLAG>\n<HM_FLAGS>128</HM_FLAGS>\n<PROPERTYS>\n<PROPERTY>\n"));
}

TEST_F(SiteRecord, ReadsAFileSiteWithItsDesignSet) {
    // Created before the read, because the old misc part is registered and the old group stored in
    // the document while the site is being read.
    m_doc->m_pSystem = new CSystem;
    const std::string fixture = recordtext::Fixture("designsets_site/site.txt");
    CSite* site = ReadSite(fixture);
    EXPECT_EQ(site->m_nSiteId, 3);
    EXPECT_EQ(U(site->m_strName), "North");
    EXPECT_EQ(site->m_nPosX, 11);
    EXPECT_EQ(site->m_qwPwrType, 256u);
    EXPECT_EQ(site->m_dwFlags, 5u);
    EXPECT_EQ(site->m_dwHmFlags, 128u);
    ASSERT_EQ(site->m_properties.GetSize(), 1);
    EXPECT_EQ(U(site->m_properties[0]->m_strValue), "v");

    CSiteDesignSet& set = *site->m_pDesignSet;
    EXPECT_EQ(set.m_equipment.GetSize(), 0);  // the record reader binds no model yet: the item is dropped
    EXPECT_EQ(set.m_heatMapCore.m_pWorkspace, nullptr);
    ASSERT_EQ(set.m_workspaces.GetSize(), 2);
    // The heat map values are expected on both workspaces, not on the site.
    for (const CWorkspace* workspace : set.m_workspaces) {
        EXPECT_DOUBLE_EQ(workspace->m_fHmScale, 0);
        EXPECT_DOUBLE_EQ(workspace->m_fHmUser, 0);
        EXPECT_DOUBLE_EQ(workspace->m_fHmDisp, 5);
    }
    EXPECT_EQ(set.m_workspaces[0]->m_points[0], CPoint(1, 2));
    ASSERT_EQ(set.m_connections.GetSize(true), 2);
    ASSERT_EQ(set.m_spares.GetSize(), 1);
    EXPECT_EQ(set.m_spares[0]->m_nQuantity, 2);
    ASSERT_EQ(set.m_miscParts.GetSize(), 1);
    const CMiscPart& legacy = *set.m_miscParts[0];
    EXPECT_NE(legacy.m_nPartId, 0);  // registered as a custom part
    EXPECT_EQ(legacy.m_dwFlags, 0u);  // PARTFLAGS & 0x3E0 wins over FLAGS
    EXPECT_DOUBLE_EQ(legacy.m_fMiscPartQty, 2);
    // The old group ends up in the document and not in the site, which is why no EQUIPGROUP is
    // expected in the site's text below.
    ASSERT_EQ(m_doc->m_designGroups.GetSize(), 1);
    EXPECT_EQ(U(m_doc->m_designGroups[0]->m_strLabel), "Old group");

    // Written again: the connections come back byte for byte, the blocks in order.
    const std::string text = WriteSite(*site);
    const std::string connections = Between(fixture, "<CONNECTIONS>\n", "</CONNECTIONS>\n");
    // An empty result would leave the next check looking for the two surrounding tags alone, so a
    // missing block stops the test here.
    ASSERT_FALSE(connections.empty());
    EXPECT_TRUE(Contains(text, "</EQUIPMENTS>\n" + connections + "<MISCPARTS>\n")) << text;
    const size_t misc = text.find("<MISCPARTS>"), spares = text.find("<SPARES>"), spaces = text.find("<WORKSPACES>");
    // npos is the largest size_t, so a missing MISCPARTS or SPARES block fails one of these
    // comparisons, and the last check catches a missing WORKSPACES.
    EXPECT_LT(misc, spares);
    EXPECT_LT(spares, spaces);
    EXPECT_NE(spaces, std::string::npos);
    EXPECT_EQ(CountOf(text, "<POSX>11</POSX>"), 2);
    // Cut off at DESIGNSET, so the check covers the site's own elements and not those of its
    // workspaces.
    EXPECT_FALSE(Contains(text.substr(0, text.find("<DESIGNSET>")), "HM_SCALE"));  // the legacy values are not written back
    EXPECT_FALSE(Contains(text, "EQUIPGROUP"));
}

TEST_F(SiteRecord, WithoutADocumentLegacyRecordsAreKeptOutSafely) {
    const std::string fixture = recordtext::Fixture("designsets_site/site.txt");
    CSite* site = NewSite();
    // The site leaves the document's list and goes to a unique_ptr, so it has one owner and can be
    // read while theApp has no document.
    m_doc->m_sites.Detach(m_doc->m_sites.Find(site));
    std::unique_ptr<CSite> own(site);
    theApp.m_pDoc = nullptr;
    auto in = recordtext::Open(fixture, "SITE");
    site->Read(*in);
    // The document is put back straight after the read, so the null pointer covers that one step.
    theApp.m_pDoc = m_doc.get();
    ASSERT_EQ(site->m_pDesignSet->m_miscParts.GetSize(), 1);
    EXPECT_EQ(site->m_pDesignSet->m_miscParts[0]->m_nPartId, 0);  // no header to register it with
    EXPECT_EQ(m_doc->m_designGroups.GetSize(), 0);                 // the old group is dropped
}

TEST_F(SiteRecord, TheFunctionalViewIsOffWhileWritingAndRestoredAfter) {
    m_site->SuspendFunctionalView(true);  // no header: nothing happens
    m_site->SuspendFunctionalView(false);
    m_doc->m_pSystem = new CSystem;
    // Running with the bit set and with it clear shows that the earlier state is restored: with
    // 0x1 alone, ending the suspension must not switch the view on. The other bit has to survive
    // both ways.
    for (uint32_t flags : {SYSTEMFLAG_FUNCTIONAL_VIEW | 0x1, 0x1u}) {
        m_doc->m_pSystem->m_dwFlags = flags;
        WriteSite(*m_site);
        EXPECT_EQ(m_doc->m_pSystem->m_dwFlags, flags);
        m_site->SuspendFunctionalView(true);
        EXPECT_EQ(m_doc->m_pSystem->m_dwFlags, 0x1u);
        m_site->SuspendFunctionalView(false);
        EXPECT_EQ(m_doc->m_pSystem->m_dwFlags, flags);
    }
}

TEST_F(SiteRecord, ItemsSeeThePowerTypeOfTheirSite) {
    CEquipment* item = Place(kModule, 1);
    CPort port;  // no traffic fits a generic signal
    port.SelectTrafficForCoreSignals(item);
    EXPECT_EQ(item->m_dwSignalSelection, 0x1u);
    // Cleared so that the second selection cannot pass on what the first one left behind.
    item->m_dwSignalSelection = 0;
    m_site->m_qwPwrType = 0x100;  // polyphase
    // The port is the same and belongs to no site, so the different result has to come through the
    // item from its site.
    port.SelectTrafficForCoreSignals(item);
    EXPECT_EQ(item->m_dwSignalSelection, 0x2u);
}

class DesignSetLookup : public DesignSetFixture {};

TEST_F(DesignSetLookup, FindWorkspace) {
    EXPECT_EQ(m_set->FindWorkspace(5, false), nullptr);
    CWorkspace* main = m_set->FindWorkspace(5, true);  // none at all: made
    ASSERT_NE(main, nullptr);
    // The id asked for was 5, but the workspace made is the main one with id 0. A caller that
    // needs the exact id has to compare it.
    EXPECT_EQ(main->m_nSpaceId, 0);
    EXPECT_EQ(U(main->m_strLabel), "Main Workspace");
    EXPECT_EQ(m_set->FindWorkspace(5, true), main);  // only workspace 0: that one
    auto* other = new CWorkspace;
    other->m_nSpaceId = 5;
    m_set->m_workspaces.Add(other);
    EXPECT_EQ(m_set->FindWorkspace(5, false), other);

    // A made main workspace goes in front.
    m_set->m_workspaces.RemoveAll();
    auto* upstairs = new CWorkspace;
    upstairs->m_nSpaceId = 2;
    m_set->m_workspaces.Add(upstairs);
    // Workspace 2 is there but is not used in place of 7; the fallback to an existing workspace is
    // for number 0.
    CWorkspace* made = m_set->FindWorkspace(7, true);
    ASSERT_EQ(m_set->m_workspaces.GetSize(), 2);
    EXPECT_EQ(m_set->m_workspaces[0], made);
}

TEST_F(DesignSetLookup, GetTopLevelItem) {
    CEquipment* host = Place(kChassis, 1);
    CEquipment* standalone = Plug(host, kStandalone, 2);
    CEquipment* merged = Plug(host, kCard, 3);
    CEquipment* ruleChild = Place(kModule, 4);
    ruleChild->m_nParent = 1;
    ruleChild->m_dwEquipFlags2 = EQUIPFLAG2_RULE_CHILD;
    CEquipment* bonded = Place(kModule, 5);
    // A parent id alone does not make an item look upwards: this one has parent 1 like the rule
    // child, but is expected to be its own top-level item.
    bonded->m_nParent = 1;
    bonded->m_nBondType = 0x80;
    CEquipment* orphan = Place(kModule, 6);
    // No item has id 99, so the walk upwards finds nothing and the result is null rather than the
    // orphan itself.
    orphan->m_nParent = 99;
    orphan->m_dwEquipFlags2 = EQUIPFLAG2_RULE_CHILD;
    struct Case {
        const char* name;
        CEquipment* item;
        CEquipment* expected;
    };
    for (const Case& c : {Case{"stand-alone plug-in", standalone, host}, Case{"rule child", ruleChild, host},
                          Case{"bonded child", bonded, bonded}, Case{"merged plug-in", merged, merged},
                          Case{"top-level", host, host}, Case{"missing parent", orphan, nullptr},
                          Case{"none", nullptr, nullptr}})
        EXPECT_EQ(m_set->GetTopLevelItem(c.item), c.expected) << c.name;

    // A parent cycle or a self-parent ends.
    CEquipment* a = Place(kModule, 7);
    CEquipment* b = Place(kModule, 8);
    // Items 7 and 8 name each other as parent. Which of the two comes back is left open; the call
    // has to return, and not with null.
    a->m_nParent = 8;
    b->m_nParent = 7;
    a->m_dwEquipFlags2 = b->m_dwEquipFlags2 = EQUIPFLAG2_RULE_CHILD;
    EXPECT_NE(m_set->GetTopLevelItem(a), nullptr);
    b->m_nParent = 8;
    EXPECT_EQ(m_set->GetTopLevelItem(b), b);

    EXPECT_EQ(m_set->FindItemByParent(1, kModule, 0), ruleChild);
    // Item 5 is a kModule with parent 1 as well, yet the call with 1 finds nothing.
    EXPECT_EQ(m_set->FindItemByParent(1, kModule, 1), nullptr);
}

class DesignSetReapply : public DesignSetFixture {};

TEST_F(DesignSetReapply, AfterALoad) {
    m_doc->m_pSystem = new CSystem;
    m_doc->m_pSystem->m_dwFlags = SYSTEMFLAG_FUNCTIONAL_VIEW;
    // As the reader leaves them: rack positions in the doubles.
    CEquipment* rack = Place(kRack, 1);
    rack->m_fSvPositionX = 400;
    rack->m_fSvPositionY = 50;
    CEquipment* racked = Place(kModule, 2);
    // The item's position counts from the rack's corner: 0.5 x 236 = 118 to the right of 400 and
    // 1.0 x 236 below 50.
    racked->m_nContainerId = 1;
    racked->m_fSvPositionX = 0.5;
    racked->m_fSvPositionY = 1.0;
    CEquipment* loose = Place(kModule, 3);
    // The fractions are cut off and not rounded: 20.9 becomes 20 and 30.2 becomes 30.
    loose->m_fSvPositionX = 20.9;
    loose->m_fSvPositionY = 30.2;
    // Taken before the call, to show that the rectangle is moved without being resized.
    const int32_t height = loose->m_rcRackView.Height();
    // Parent 0 names no item, 2 is the racked item and 44 does not exist, so the first two parts
    // stay and the last one goes.
    for (int32_t parent : {0, 2, 44}) {
        auto* misc = new CMiscPart;
        misc->m_nParentId = parent;
        m_set->m_miscParts.Add(misc);
    }
    // Both start at values other than the expected 0 and -1, so the checks fail if the callback is
    // not run.
    uint32_t flagsDuring = 0xFFFFFFFF;
    int suspendDuring = 0;
    m_set->m_validate = [&](CEquipment* item, CProperty*, uint32_t) {
        flagsDuring = m_doc->m_pSystem->m_dwFlags;
        suspendDuring = m_set->m_nSuspendCount;
        EXPECT_EQ(item->m_bFullRulePass, 1);
        return 0;
    };

    EXPECT_TRUE(m_set->ReapplyAfterLoad());
    EXPECT_EQ(racked->m_rcRackView.TopLeft(), CPoint(400 + 118, 50 + 236));
    EXPECT_EQ(loose->m_rcRackView.TopLeft(), CPoint(20, 30));
    EXPECT_EQ(loose->m_rcRackView.Height(), height);
    EXPECT_DOUBLE_EQ(loose->m_fSvPositionX, 0);
    EXPECT_DOUBLE_EQ(racked->m_fSvPositionX, 0.5);  // a racked item keeps its position
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 2);      // the one of the missing item 44 is gone
    EXPECT_EQ(m_set->m_miscParts[1]->m_nParentId, 2);
    // One validation for each of the three items: with nothing added or removed, the walk does not
    // start over.
    ASSERT_EQ(m_set->m_validations.size(), 3u);
    for (const auto& v : m_set->m_validations) EXPECT_EQ(v.flags, 0x8100Fu);
    // The functional view was the one flag set, so 0 here means it is off while the rules run; it
    // is back once the call returns.
    EXPECT_EQ(flagsDuring, 0u);
    EXPECT_EQ(suspendDuring, -1);
    EXPECT_EQ(m_set->m_nSuspendCount, 0);
    EXPECT_EQ(m_doc->m_pSystem->m_dwFlags, SYSTEMFLAG_FUNCTIONAL_VIEW);
    EXPECT_EQ(m_set->m_ruleLogic.m_pSite, m_site);
}

TEST_F(DesignSetReapply, RulesThatAddAnItemEveryTimeDoNotMakeTheLoadEndless) {
    Place(kModule, 1);
    Place(kModule, 2);
    // Ids from 100 up stay clear of the two items placed above.
    int32_t next = 100;
    m_set->m_validate = [&](CEquipment*, CProperty*, uint32_t) {
        Place(kModule, next++);
        return 0;
    };
    EXPECT_TRUE(m_set->ReapplyAfterLoad());
    // 2 x 2 + 10 restarts, then the walk goes on to the items there were then.
    const size_t validations = m_set->m_validations.size();
    EXPECT_GT(validations, 14u);
    EXPECT_LT(validations, 200u);
    // Each validation placed one item on top of the first two, so none of the added items was lost
    // on the way.
    EXPECT_EQ(m_set->m_equipment.GetSize(), int(2 + validations));

    // Removing on every call ends as well.
    m_set->m_validations.clear();
    m_set->m_validate = [&](CEquipment* item, CProperty*, uint32_t) {
        // The item being validated is removed during its own callback, so the walk must not use it
        // after the call. The last item is kept, which gives the size of 1 below.
        if (m_set->m_equipment.GetSize() > 1) m_set->RemoveEquipment(item, true);
        return 0;
    };
    EXPECT_TRUE(m_set->ReapplyAfterLoad());
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);
}

}  // namespace
