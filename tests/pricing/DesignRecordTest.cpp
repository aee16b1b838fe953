// The quote header's DESIGN record with its discounts, adjustments and display
// groups: the round trip of every field, a new header's defaults, the file
// versions, the price-list id forms, and the deployment's default groups.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/Property.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "platform/base/Time.h"
#include "pricing/DesignEffort.h"
#include "project/User.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// Runs the callback on a bare writer without a prolog and returns the bytes as text. The buffer is
// read only after Close, and it is copied into the string before the writer goes out of scope.
std::string Write(const std::function<void(CFileXML&)>& write) {
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    write(out);
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

// Moves forward to the first tag of the given name and leaves the reader standing on it, which is
// where a record's Read takes over. Any tags before it are skipped.
std::unique_ptr<CFileXML> Open(const std::string& text, const char* opening) {
    auto file = std::make_unique<CFileXML>(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    bool found = false;
    while (!found && file->NextTag()) found = file->IsTag(opening);
    // An ASSERT cannot be used in a function that returns a value, so a missing tag is reported
    // and the reader is returned all the same.
    EXPECT_TRUE(found) << opening;
    return file;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class DesignRecordFixture : public AppFixture {
protected:
    // The application gets pointers to the fixture's own user and deployment. Tests change those
    // members before they build a header, because a new header takes its defaults from them.
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pUser = &m_user;
        theApp.m_pDeployment = &m_deployment;
    }
    // The pointers are cleared while the members they refer to still exist, and before the base
    // fixture is taken down.
    void TearDown() override {
        theApp.m_pUser = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }
    std::string Written(CDesignEffort& design) {
        return Write([&](CFileXML& out) { design.Write(out); });
    }
    // Reads the text's DESIGN into the header.
    void Read(CDesignEffort& design, const std::string& text) {
        auto in = Open(text, "DESIGN");
        design.Read(*in);
    }
    // Reads into a fresh header, so a field that the reader misses shows up at its default in the
    // written text.
    std::string RoundTrip(const std::string& text) {
        CDesignEffort design;
        Read(design, text);
        return Written(design);
    }

    // A new header's ASOFDATE comes from the clock. Fixing it lets the expected text contain
    // 2026-12-19:12:00:00.
    FixedClock m_clock{UtcToTime(2026, 12, 19, 12, 0, 0)};
    CUser m_user;
    CDeployment m_deployment;
};

TEST_F(DesignRecordFixture, EveryFieldOffItsDefaultRoundTrips) {
    const std::string fixture = ReadFileBytes(TestDataPath("pricing/design_full.txt"));
    CDesignEffort design;
    Read(design, fixture);
    EXPECT_EQ(design.m_nGrpDispId, 6);
    // The value carries both price modes in its upper bits, 3 and 3, together with a low flag, so
    // the round trip covers more than the modes.
    EXPECT_EQ(design.m_dwDesignFlags, 0x730008u);
    EXPECT_EQ(design.m_fShipCharge, 125.5);
    EXPECT_EQ(design.m_dwVelkTsFlag, 1u);
    EXPECT_EQ(design.m_dwLastWall, 3u);
    EXPECT_EQ(design.m_strHiddenAddons, L"|7|9|");
    // The manufacturer sits from bit 21 upwards in these ids: (1 << 21) | 1 is 2097153 and (101 <<
    // 21) + 1 is 211812353.
    EXPECT_EQ(design.m_priceListIds, (std::vector<int32_t>{(1 << 21) | 1, (101 << 21) + 1}));
    EXPECT_EQ(design.m_costListIds, (std::vector<int32_t>{4, 5}));
    ASSERT_EQ(design.m_discounts.GetSize(), 1);
    ASSERT_EQ(design.m_discounts[0]->m_conditions.GetSize(), 2);
    EXPECT_EQ(design.m_discounts[0]->m_conditions[1]->m_strItem, L"KC-??1");
    EXPECT_EQ(design.m_discounts[0]->m_tExpDateEnd, LocalToTime(2026, 12, 31, 23, 59, 59));
    ASSERT_EQ(design.m_adjustments.GetSize(), 1);
    EXPECT_EQ(design.m_adjustments[0]->m_strNote, L"agreed");
    // The groups below the root, down to the third level.
    CGroupDisplay* root = design.m_pDisplayGroupRoot;
    ASSERT_NE(root, nullptr);
    CGroupDisplay* access = root->FindById(11);
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->m_members.GetSize(), 1);
    EXPECT_EQ(access->m_members[0]->m_nFlags, GROUPMEMBER_SPARES);
    EXPECT_EQ(root->FindById(1000)->m_strLabel, L"Total");
    // An id that no group has gives null, not the root or a nearest match.
    EXPECT_EQ(root->FindById(12), nullptr);

    const std::string first = Written(design);
    // The comparison is byte for byte, so tag order, number format and line ends count as well as
    // the values.
    EXPECT_EQ(first, fixture);
    EXPECT_EQ(RoundTrip(first), fixture);
}

TEST_F(DesignRecordFixture, ANewHeaderWritesEveryFieldAtItsDefault) {
    // Of these two bits only 0x8000, which is 32768, reaches the new header; 0x1000 is left behind
    // for both clients below.
    m_user.m_dwQuoteFlags = 0x1000 | 0x8000;
    // Only the 0x30000 part goes into DESIGN_FLAGS, where it is written as 196608. The 0x4 must
    // not appear there.
    m_user.m_dwUnitOptions = 0x30000 | 0x4;
    m_user.m_strDefaultAddons = L"2";
    m_deployment.m_nCurrency = 978;
    // This is manufacturer 1, list 1 in the current form, (1 << 21) | 1. The file text below has
    // it in the older form, (1 << 16) | 1 = 65537.
    m_deployment.m_nPriceListId = 2097153;
    struct Row {
        int32_t clientId;
        const char* quoteFlags;
    };
    // Client 125 gets one more quote flag than client 1: 268468224 is 0x10000000 + 0x8000.
    for (const Row row : {Row{1, "32768"}, Row{125, "268468224"}}) {
        SCOPED_TRACE(row.clientId);
        // The client is set before the header is built, since the expected quote flags depend on
        // it.
        theApp.m_nClientId = row.clientId;
        CDesignEffort fresh;
        const std::string text = Written(fresh);
        // The tags stand in the order in which they are written. A new field has to be added at
        // its own place here, or the prefix comparison fails from that point on.
        const std::string scalars =
            "<DESIGN>\n<DESIGNID>0</DESIGNID>\n<TYPE>0</TYPE>\n<STATUS>0</STATUS>\n<CUSTOMER>-1</CUSTOMER>\n"
            "<CONTACT>0</CONTACT>\n<CONTACTORG>-1</CONTACTORG>\n<ASOFDATE>2026-12-19:12:00:00</ASOFDATE>\n"
            "<GRPDISPID>0</GRPDISPID>\n<FLAG_SUMM>0</FLAG_SUMM>\n<FLAG_COMP>0</FLAG_COMP>\n<FLAG_QUOTE>0</FLAG_QUOTE>\n"
            "<FLAG_DESIGN>0</FLAG_DESIGN>\n<FLAG_EL>0</FLAG_EL>\n<FLAG_WT>0</FLAG_WT>\n"
            "<APPROVED_ITEMS>0</APPROVED_ITEMS>\n<DESIGN_FLAGS>196608</DESIGN_FLAGS>\n<MASTERSITE>0</MASTERSITE>\n"
            "<LABEL></LABEL>\n<REV></REV>\n<BILLTOCONTACT>0</BILLTOCONTACT>\n<BILLTOCONTORG>-1</BILLTOCONTORG>\n"
            "<SHIPTOCONTACT>0</SHIPTOCONTACT>\n<SHIPTOCONTORG>-1</SHIPTOCONTORG>\n<SHIPTOADDRESS>0</SHIPTOADDRESS>\n"
            "<SHIPTOADDRORG>-1</SHIPTOADDRORG>\n<TAXMODE>-1</TAXMODE>\n<TAXAUTH>0</TAXAUTH>\n<TAXRATE>0</TAXRATE>\n"
            "<CURRENCY>978</CURRENCY>\n<TERM_TYPE>0</TERM_TYPE>\n<EXP_DAYS>0</EXP_DAYS>\n<PAYMENT></PAYMENT>\n"
            "<DELIVERY></DELIVERY>\n<SHIPPING></SHIPPING>\n<SHIP_MODE>-1</SHIP_MODE>\n<SHIP_CHARGE>0</SHIP_CHARGE>\n"
            "<COMMENT></COMMENT>\n<QUOTEFLAGS>" +
            std::string(row.quoteFlags) +
            "</QUOTEFLAGS>\n<DEF_ADDONS>2</DEF_ADDONS>\n<PRINTDOCS></PRINTDOCS>\n<OWNERUSERID>0</OWNERUSERID>\n"
            "<OWNERGROUPID>0</OWNERGROUPID>\n<PLISTARRAY>65537,</PLISTARRAY>\n<CLISTARRAY></CLISTARRAY>\n"
            "<PROPERTYS>\n</PROPERTYS>\n<TEAMMEMBERS>\n</TEAMMEMBERS>\n<DISCOUNTS>\n</DISCOUNTS>\n"
            "<ADJUSTMENTS>\n</ADJUSTMENTS>\n<MISCPARTS>\n</MISCPARTS>\n";
        // Only the leading part is compared, because the display groups follow it and have their
        // own check.
        EXPECT_EQ(text.substr(0, scalars.size()), scalars) << text;
        // The deployment's default groups, copied.
        EXPECT_TRUE(Contains(text, "<SUBGROUPS>\n<DISPLAYGROUP>\n<GROUPID>1000</GROUPID>\n")) << text;
        // Writing changed the form of the id in the text only; the header keeps the current form.
        EXPECT_EQ(fresh.m_priceListIds, std::vector<int32_t>{2097153});
    }

    // The user's lists come first; the deployment's list only fills an empty one.
    m_user.m_priceListIds = {7, 8};
    m_user.m_costListIds = {9};
    CDesignEffort listed;
    EXPECT_EQ(listed.m_priceListIds, (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(listed.m_costListIds, std::vector<int32_t>{9});
    // Without a user record or deployment: the application's settings.
    theApp.m_pUser = nullptr;
    // Clearing both pointers makes the next header fall back to the application's currency and
    // price list. TearDown clears them again, which does no harm.
    theApp.m_pDeployment = nullptr;
    theApp.m_nCurrency = 826;
    theApp.m_nPriceListId = 0;
    CDesignEffort bare;
    EXPECT_EQ(bare.m_nCurrency, 826);
    // A price list id of 0 is still entered, so the list holds one zero and is not empty.
    EXPECT_EQ(bare.m_priceListIds, std::vector<int32_t>{0});
    EXPECT_EQ(bare.m_dwDesignFlags, 0u);
    // The default groups come from the deployment, so without one the root exists but has no
    // subgroups.
    EXPECT_EQ(bare.GetDisplayGroupRoot()->m_subgroups.GetSize(), 0);
}

TEST_F(DesignRecordFixture, FieldsWithOtherDefaultsRoundTripTheirZero) {
    CDesignEffort design;
    // These three start at something other than zero. A writer that left out zeros would turn a
    // stored 0 back into the default on the next read.
    design.m_dwVelkTsFlag = 0;
    design.m_dwLastWall = 0;
    design.m_dwLastObstacle = 0;
    const std::string text = Written(design);
    EXPECT_TRUE(Contains(text, "<VELK_TS_FLAG>0</VELK_TS_FLAG>\n")) << text;
    // A new header starts at the non-zero defaults, so a zero found after the read must have come
    // from the text.
    CDesignEffort reread;
    Read(reread, text);
    EXPECT_EQ(reread.m_dwVelkTsFlag, 0u);
    EXPECT_EQ(reread.m_dwLastWall, 0u);
    EXPECT_EQ(reread.m_dwLastObstacle, 0u);
    // At their defaults they are left out, with the empty texts and zero ids.
    const std::string plain = Written(*std::make_unique<CDesignEffort>());
    for (const char* tag : {"VELK_TS_FLAG", "VELK_TS_DATA", "VELK_TS_DISC", "HM_LAST_WALL", "HM_LAST_OBS",
                            "LAST_SPARE_ID", "LAST_ADDON_ID", "HIDDEN_ADDONS"})
        EXPECT_FALSE(Contains(plain, tag)) << tag;
}

TEST_F(DesignRecordFixture, NonFiniteAmountsReadAsZero) {
    CDesignEffort design;
    // The text 1e999 is a valid number but too large for a double, so it covers overflow beside
    // the spelled-out nan and inf. The discount and the adjustment stand directly under DESIGN,
    // without their list tags, and are still read.
    Read(design, "<DESIGN>\n<SHIP_CHARGE>nan</SHIP_CHARGE>\n<TAXRATE>1e999</TAXRATE>\n<DISCOUNT>\n<VALUE>inf</VALUE>\n"
                 "</DISCOUNT>\n<ADJUSTMENT>\n<VALUE>-inf</VALUE>\n</ADJUSTMENT>\n</DESIGN>\n");
    EXPECT_EQ(design.m_fShipCharge, 0);
    EXPECT_EQ(design.m_fTaxRate, 0);
    ASSERT_EQ(design.m_discounts.GetSize(), 1);
    EXPECT_EQ(design.m_discounts[0]->m_fValue, 0);
    // With every flag bit set the adjustment takes part in the sum, so 0 shows that its value was
    // read as zero and not as minus infinity.
    EXPECT_EQ(design.SumAdjustments(~0), 0);
}

// A project file with one DESIGN, written by the tagged writer; the header's
// FILE_VERSION may be replaced to stand for an older writer.
std::string ProjectWith(CDesignEffort& design, int32_t version) {
    // Compression is off because the header is edited as plain text below.
    CFileXML out(FXF_WRITE | FXF_NO_COMPRESS, FILE_TYPE_PROJECT);
    design.Write(out);
    const uint32_t length = out.Close();
    std::string text(reinterpret_cast<const char*>(out.GetBuffer()), length);
    const std::string field = "<FILE_VERSION>0</FILE_VERSION>";
    // The writer puts version 0 in the header. If that exact field were missing, find would give
    // npos and replace would throw, so a changed header format cannot go unnoticed.
    text.replace(text.find(field), field.size(), "<FILE_VERSION>" + std::to_string(version) + "</FILE_VERSION>");
    return text;
}

TEST_F(DesignRecordFixture, OnlyOlderFileVersionsLoseTheirAddonsAndSplitTheFlags) {
    CDesignEffort saved;
    saved.m_strDefAddons = L"3,5";
    saved.m_dwQuoteFlags = QUOTEFLAG_NO_INCLUDED_LINES;
    struct Row {
        int32_t version;
        const wchar_t* addons;
        uint32_t quoteFlags;
    };
    // Splitting means that an older file's single flag for included lines also sets the one for
    // included parts.
    const uint32_t split = QUOTEFLAG_NO_INCLUDED_LINES | QUOTEFLAG_NO_INCLUDED_PARTS;
    // Version 0 and 0x40005 are read as they stand. 0x40004 splits the flag but keeps the add-ons,
    // while 0x40002 also loses the add-ons, so the two rules end at different versions.
    for (const Row row : {Row{0, L"3,5", QUOTEFLAG_NO_INCLUDED_LINES}, Row{0x40002, L"", split},
                          Row{0x40004, L"3,5", split}, Row{0x40005, L"3,5", QUOTEFLAG_NO_INCLUDED_LINES}}) {
        SCOPED_TRACE(row.version);
        const std::string text = ProjectWith(saved, row.version);
        CFileXML in(FXF_READ, FILE_TYPE_PROJECT, text.data(), text.size());
        // The file header has to be read first: it supplies the version that the DESIGN reader
        // goes by, and it leaves the next tag to be DESIGN.
        ASSERT_TRUE(in.CheckFileType(FILE_TYPE_PROJECT, false, true));
        EXPECT_EQ(in.GetFileVersion(), row.version);
        ASSERT_TRUE(in.NextTag());
        ASSERT_TRUE(in.IsTag("DESIGN"));
        CDesignEffort reopened;
        reopened.Read(in);
        EXPECT_EQ(reopened.m_strDefAddons, row.addons);
        EXPECT_EQ(reopened.m_dwQuoteFlags, row.quoteFlags);
    }
}

TEST_F(DesignRecordFixture, PriceListIdsKeepTheirListOverRoundTrips) {
    struct Row {
        int32_t read;      // as a file holds it
        int32_t current;   // as the header keeps it
        const char* written;
    };
    // Ids in the older form have the manufacturer at bit 16, those in the current form at bit 21.
    // Manufacturer 101 changes from (101 << 16) | 1 to 211812353, while 120 and 124 also gain
    // 0x10000 in the list part: (120 << 21) | 0x10005 is 251723781. Only manufacturer 1 is written
    // back in its older form.
    const Row rows[] = {
        {65537, (1 << 21) | 1, "65537,"},                         // manufacturer 1, list 1: the sample's
        {(101 << 16) | 1, (101 << 21) + 1, "211812353,"},
        {(120 << 16) | 5, (120 << 21) | 0x10005, "251723781,"},
        {(124 << 16) | 5, (124 << 21) | 0x10005, "260112389,"},
        {209715201, 209715201, "209715201,"},
        {(101 << 21) + 3, (101 << 21) + 3, "211812355,"},
        {-5, -5, "-5,"},                                          // above 2^27 unsigned: current
        {0, 0, "0,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.read);
        std::string text = "<DESIGN>\n<PLISTARRAY>" + std::to_string(row.read) + ",</PLISTARRAY>\n</DESIGN>\n";
        // The second round reads what the first one wrote. An id already in the current form must
        // not be converted again, and 65537 must come back to the same value each time.
        for (int round = 0; round < 2; ++round) {
            CDesignEffort design;
            Read(design, text);
            EXPECT_EQ(design.m_priceListIds, std::vector<int32_t>{row.current});
            text = Written(design);
            EXPECT_TRUE(Contains(text, "<PLISTARRAY>" + std::string(row.written) + "</PLISTARRAY>\n")) << text;
        }
    }
    // An older single id joins unless present, after the forms are made equal.
    CDesignEffort design;
    // Both spellings of 65537 become 2097153 before they are compared, so the single id is found
    // to be present and the list stays at two entries.
    Read(design, "<DESIGN>\n<PRICELISTID>65537</PRICELISTID>\n<PLISTARRAY>65537,7,</PLISTARRAY>\n</DESIGN>\n");
    EXPECT_EQ(design.m_priceListIds, (std::vector<int32_t>{2097153, 7}));
}

TEST_F(DesignRecordFixture, TheStatusPropertyAndUnknownTagsAreDropped) {
    CDesignEffort design;
    // Property 1000001 is dropped and 77 is kept. The unknown FUTURE tag must not stop the read,
    // or the properties after it would be missing.
    Read(design,
         "<DESIGN>\n<LABEL>Q</LABEL>\n<FUTURE>x</FUTURE>\n<PROPERTYS>\n<PROPERTY>\n<PROPERTYID>1000001</PROPERTYID>\n"
         "</PROPERTY>\n<PROPERTY>\n<PROPERTYID>77</PROPERTYID>\n</PROPERTY>\n</PROPERTYS>\n</DESIGN>\n<AFTER>1</AFTER>\n");
    ASSERT_EQ(design.m_properties.GetSize(), 1);
    EXPECT_EQ(design.m_properties[0]->m_nPropertyId, 77);
    EXPECT_NE(design.FindProperty(77), nullptr);
    EXPECT_EQ(design.FindProperty(1000001), nullptr);
    // Unknown tags are skipped, not carried along, so saving a file removes them.
    EXPECT_FALSE(Contains(Written(design), "FUTURE"));
}

// ---- the header's small questions ----

TEST_F(DesignRecordFixture, PriceModesGroupingNamesAndAdjustmentSums) {
    CDesignEffort design;
    struct Mode {
        uint32_t flags;
        int first;
        int second;
    };
    // The first mode is the digit at bit 16 and the second is taken from bit 20 up: 0x250000 gives
    // 5 and 2. In 0x730000 the 7 reads as 3, so bit 22 does not count towards the second mode.
    for (const Mode mode : {Mode{0x30000, 3, 0}, Mode{0x730000, 3, 3}, Mode{0x250000, 5, 2}}) {
        design.m_dwDesignFlags = mode.flags;
        EXPECT_EQ(design.GetPriceMode(false), mode.first) << mode.flags;
        EXPECT_EQ(design.GetPriceMode(true), mode.second) << mode.flags;
    }
    const char* const names[] = {"[none]", "Active Layer", "Design Group", "Extended Label", "Manufacturer",
                                 "Origin", "Product Type", "Rack Label", "Status", "Site", "Technology Type", "[none]"};
    // Both 0 and 11, one past the last name, give the text for no grouping.
    for (uint32_t grouping = 0; grouping <= 11; ++grouping) {
        // Another quote flag is set beside the number, so the name must come from the grouping
        // bits alone. The shift binds tighter than the bitwise or, so no brackets are needed.
        design.m_dwQuoteFlags = grouping << kGroupingShift | QUOTEFLAG_NO_OPTIONAL;
        EXPECT_EQ(design.GetGroupingName().ToUtf8(), names[grouping]) << grouping;
    }
    // Flags 3 puts the 4 into both totals: 10 + 4 = 14 for the first and 2.5 + 4 = 6.5 for the
    // second. The 100 with flags 4 enters neither, and asking for percentages gives 0.
    for (const auto& [value, flags] : std::vector<std::pair<double, int32_t>>{{10, 1}, {2.5, 2}, {4, 3}, {100, 4}}) {
        auto* adjustment = new CQuoteAdjustment;
        adjustment->m_fValue = value;
        adjustment->m_nFlags = flags;
        design.m_adjustments.Add(adjustment);
    }
    EXPECT_EQ(design.SumAdjustments(ADJUSTMENT_FIRST_TOTAL), 14);
    EXPECT_EQ(design.SumAdjustments(ADJUSTMENT_SECOND_TOTAL), 6.5);
    EXPECT_EQ(design.SumAdjustments(ADJUSTMENT_PERCENT), 0);
}

// ---- display groups ----

TEST_F(DesignRecordFixture, TheDeploymentsTotalRootIsCopiedOnce) {
    CGroupDisplay* defaults = m_deployment.GetGroupDisplays();
    // Asking again returns the same object, so pointers into the default groups stay usable
    // between calls.
    EXPECT_EQ(m_deployment.GetGroupDisplays(), defaults);
    ASSERT_EQ(defaults->m_subgroups.GetSize(), 1);
    const CGroupDisplay* total = defaults->m_subgroups[0];
    EXPECT_EQ(total->m_strLabel, L"Total");
    EXPECT_EQ(total->m_nGroupId, kTotalGroupId);
    EXPECT_EQ(total->m_nFlags, GROUPDISPLAY_TOTAL);
    EXPECT_TRUE(total->IsTotalGroup());

    CDesignEffort design;
    CGroupDisplay* root = design.GetDisplayGroupRoot();
    EXPECT_NE(root, defaults);
    EXPECT_EQ(design.GetDisplayGroupRoot(), root);
    ASSERT_NE(root->FindById(kTotalGroupId), nullptr);
    // A change through the header's copy must not reach the deployment, whose groups serve as the
    // pattern for other headers.
    root->FindById(kTotalGroupId)->m_strLabel = L"Changed";
    EXPECT_EQ(total->m_strLabel, L"Total");
    // A header with its own group set starts empty.
    CDesignEffort own;
    // The id is set before the root is first asked for, so the default groups are not put in.
    own.m_nGrpDispId = 3;
    EXPECT_TRUE(own.GetDisplayGroupRoot()->m_subgroups.IsEmpty());
}

TEST_F(DesignRecordFixture, GeneratedGroupsAreNotWrittenAndCopiesGoDeep) {
    CGroupDisplay root;
    // Each group gets an amount of id * 1.5 and one member whose type is id + 1, so a copied or
    // reread group can be recognised by its values. Returning the new group lets calls be nested.
    auto add = [](CGroupDisplay& parent, int32_t id, int32_t flags) {
        auto* group = new CGroupDisplay;
        group->m_nGroupId = id;
        group->m_nFlags = flags;
        group->m_fAmount = id * 1.5;
        auto* member = new CGroupDisplayMember;
        member->m_nGroupId = id;
        member->m_nTypeId = id + 1;
        group->m_members.Add(member);
        parent.m_subgroups.Add(group);
        return group;
    };
    CGroupDisplay* heading = add(root, 1, GROUPDISPLAY_ALWAYS_SHOWN);
    // The inner call runs first: group 2 goes under the heading and group 3 under group 2.
    add(*add(*heading, 2, 0), 3, GROUPDISPLAY_SUM_SUBGROUPS);
    // Group 5 has an ordinary id and no flags. It must still be missing from the text, because its
    // generated parent is left out with everything below it.
    add(*add(root, -4, GROUPDISPLAY_DISCOUNT_GROUP), 5, 0);
    add(root, -6, GROUPDISPLAY_ADJUSTMENT_GROUP);
    EXPECT_EQ(CGroupDisplay().m_nFlags, GROUPDISPLAY_ALWAYS_SHOWN);

    const std::string text = Write([&](CFileXML& out) { root.Write(out); });
    for (const char* id : {"<GROUPID>-4</GROUPID>", "<GROUPID>5</GROUPID>", "<GROUPID>-6</GROUPID>"})
        EXPECT_FALSE(Contains(text, id)) << id;
    CGroupDisplay reread;
    auto in = Open(text, "DISPLAYGROUP");
    reread.Read(*in);
    // Of the three groups under the root only the heading was written; the discount and adjustment
    // groups are rebuilt from their records, not read.
    ASSERT_EQ(reread.m_subgroups.GetSize(), 1);
    ASSERT_NE(reread.FindById(3), nullptr);
    EXPECT_EQ(reread.FindById(3)->m_members[0]->m_nTypeId, 4);

    const CGroupDisplay copy(root);
    // The copy is const to show that copying needs nothing more from it, while the search is made
    // through a non-const reference.
    CGroupDisplay* third = const_cast<CGroupDisplay&>(copy).FindById(3);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, root.FindById(3));
    // The amount is 3 * 1.5. It is checked on the copy and not on the reread group, since this
    // part is about copying in memory.
    EXPECT_EQ(third->m_fAmount, 4.5);
    EXPECT_EQ(third->m_nFlags, GROUPDISPLAY_SUM_SUBGROUPS);
    ASSERT_EQ(third->m_members.GetSize(), 1);
    // Different addresses show that the members were copied too, not shared between the two trees.
    EXPECT_NE(third->m_members[0], root.FindById(3)->m_members[0]);
    EXPECT_EQ(copy.m_subgroups.GetSize(), 3);  // a copy keeps the generated groups
}

TEST_F(DesignRecordFixture, DeepNestingIsPassedOverAndTheReadGoesOn) {
    constexpr int kDepth = 100000;
    std::string text = "<DESIGN>\n";
    // Each group opens inside the one before it and carries its depth as its id, so the walk below
    // can tell which levels were kept.
    for (int i = 0; i < kDepth; ++i) text += "<DISPLAYGROUP>\n<GROUPID>" + std::to_string(i) + "</GROUPID>\n";
    for (int i = 0; i < kDepth; ++i) text += "</DISPLAYGROUP>\n";
    // The label comes after all the closing tags. It is read only if the reader passes over the
    // surplus levels and ends up back at the DESIGN level.
    text += "<LABEL>after</LABEL>\n</DESIGN>\n";
    CDesignEffort design;
    Read(design, text);
    EXPECT_EQ(design.m_strLabel, L"after");
    int levels = 0;
    // Follows the first subgroup of each level down. Ids start at 0 at the root, so the id has to
    // equal the number of levels already counted.
    for (const CGroupDisplay* group = design.m_pDisplayGroupRoot; group;
         group = group->m_subgroups.IsEmpty() ? nullptr : group->m_subgroups[0]) {
        EXPECT_EQ(group->m_nGroupId, levels);
        ++levels;
    }
    // The levels kept include the root and stop exactly at the limit.
    EXPECT_EQ(levels, kMaxGroupNesting);
}

TEST_F(DesignRecordFixture, TheSettingsRecordsTakeTheApplicationsValues) {
    // The application's values are set first, because both records take them when they are
    // constructed.
    theApp.m_nClientId = 125;
    theApp.m_nPriceListId = 2097153;
    theApp.m_nCurrency = 978;
    const CDeployment deployment;
    EXPECT_EQ(deployment.m_nClientId, 125);
    EXPECT_EQ(deployment.m_nPriceListId, 2097153);
    EXPECT_EQ(deployment.m_nCurrency, 978);
    EXPECT_EQ(deployment.m_dwFlags, 0u);
    EXPECT_EQ(deployment.m_pClientOrg, nullptr);
    const CUser user;
    EXPECT_EQ(user.m_nClientId, 125);
    // The user's options start at fixed values that are not zero, while the quote flags below
    // start empty.
    EXPECT_EQ(user.m_dwPreferences, 0x2040u);
    EXPECT_EQ(user.m_dwUnitOptions, 4u);
    EXPECT_EQ(user.m_dwUserOptions, 4u);
    EXPECT_EQ(user.m_dwQuoteFlags, 0u);
    EXPECT_TRUE(user.m_priceListIds.empty());
}

}  // namespace
