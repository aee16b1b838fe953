// Add-on definitions: the add-on file read field by field, applicability,
// default and required selections, the grid's columns and selection rules,
// and the term menu.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "StoreTestUtil.h"
#include "catalog/Addon.h"
#include "catalog/Part.h"
#include "foundation/FileXML.h"
#include "pricing/LineItem.h"
#include "project/AddonSelection.h"
#include "project/Equipment.h"
#include "rules/MetaDataManager.h"
#include "ui/AddonViewCol.h"
#include "ui/PropertyButton.h"

using storetest::StoreFixture;
using testsupport::MessageBoxRecorder;

namespace {

// The ids carry the manufacturer number from bit 21 upward: 0x3FF001 >> 21 is 1, and so is 2097153
// >> 21. The add-on and the parts below therefore belong to manufacturer 1, which the
// applicability test relies on when it brings in an id of manufacturer 5.
constexpr int32_t kSupport = 0x3FF001;
constexpr int32_t kSwitch = 2097153;  // listed in the first group
constexpr int32_t kOneYear = 2100225;  // CUSTOM1 ROUTER
constexpr int32_t kThreeYear = 2100226;  // CUSTOM3 A1
constexpr int32_t kOnsite = 2100227;  // CUSTOM1 and CUSTOM2 C2, CUSTOM3 B2
constexpr int32_t kGold = 2100228;
constexpr int32_t kSilver = 2100229;
constexpr int32_t kInstallation = 2100230;  // CUSTOM2 C2 only
// Used wherever a test needs a part whose load fails: each attempt to load it has to raise exactly
// one message box and give no part.
constexpr int32_t kNoFilePart = 0x201001;  // its block has no file

// Puts the body between a complete header and the closing tag, so that a test can read an add-on
// file from memory. The type lands in FILE_TYPE and has to equal the one later passed to
// CheckFileType. The body must bring its own complete elements and line ends.
std::string TaggedBody(const std::string& body, int32_t type = FILE_TYPE_ADDONS) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>" + std::to_string(type) +
           "</FILE_TYPE>\n<FILE_VERSION>0</FILE_VERSION>\n<FILE_DATE>2026-11-02:09:00:00</FILE_DATE>\n"
           "<APPLICATION>0</APPLICATION>\n<APP_VERSION>328283</APP_VERSION>\n<USER_ORG>1</USER_ORG>\n<USER>0</USER>\n" +
           body + "</QUORVEL_FILE_EX>\n";
}

// Walks the tags at the top level and hands each ADDON to CAddon::Read, which must consume
// everything up to that element's end tag. If it stopped early, this loop would meet the inner
// tags and skip them, and the add-on's later fields would be lost.
void ReadAddons(CFileXML& file, CTypedPtrArray<CAddon>& addons) {
    while (file.NextTag()) {
        if (!file.IsTag("ADDON")) continue;
        auto* addon = new CAddon;
        // Added before it is read, so the array holds the add-on whatever Read finds in it.
        addons.Add(addon);
        addon->Read(file);
    }
}

// A category with the id, parent and width, appended to parent's children when given.
CAddonCategory* AddCategory(CAddonCategory* parent, int32_t catId, double width, int32_t flags = 0) {
    auto* category = new CAddonCategory;
    category->m_nCatId = catId;
    // Parent id 0 stands for a root. The id and the parent's child list are set together here
    // because downward walks use the children and upward walks use the id; the test with parent
    // cycles breaks the agreement on purpose.
    category->m_nParentId = parent ? parent->m_nCatId : 0;
    category->m_fWidth = width;
    category->m_nFlags = flags;
    if (parent) parent->m_children.Add(category);
    return category;
}

// Appends, so the order of the calls is the order of the group's parts. FindPart takes the first
// fit and SelectPartByQuantity the last of equal minimums, which makes that order part of each
// test's data.
CAddonPart* AddPart(CAddonGroup& group, uint32_t partId, int32_t catId, uint32_t flags) {
    auto* part = new CAddonPart;
    part->m_nPartId = partId;
    part->m_nCatId = catId;
    part->m_dwFlags = flags;
    group.m_parts.Add(part);
    return part;
}

class AddonTest : public StoreFixture {
protected:
    // The ASSERT macros return from this helper only, not from the test that called it. After a
    // failed load the test goes on, so the first failure reported is the one to look at.
    void LoadFixture() {
        CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_ADDONS);
        ASSERT_TRUE(theApp.LoadMiscFile(L"addon_1.mod", file));
        // The load alone does not judge the type; this check does, and it has to come before the
        // reading of the add-ons.
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_ADDONS, false, true));
        ReadAddons(file, m_addons);
        ASSERT_EQ(m_addons.GetSize(), 2);
    }
    // Valid only after LoadFixture, since m_addons is empty until then.
    CAddon& Support() { return *m_addons[0]; }

    CTypedPtrArray<CAddon> m_addons;
};

TEST_F(AddonTest, TheAddonFileReadsFieldByField) {
    LoadFixture();
    const CAddon& addon = Support();
    EXPECT_EQ(addon.m_nAddonId, kSupport);
    EXPECT_EQ(addon.m_strLabel, L"Support services");
    // This is the width as stored in the file. GetLeafCategories(true) overwrites the same field
    // with the laid-out width, 200 for this add-on, so it must be checked before any layout.
    EXPECT_EQ(addon.m_nWidth, 300);
    EXPECT_EQ(addon.m_dwFlags, 0x215u);
    EXPECT_EQ(addon.m_strFilters, L"support");
    ASSERT_EQ(addon.m_categories.GetSize(), 1);
    ASSERT_EQ(addon.m_groups.GetSize(), 2);

    const CAddonCategory& root = *addon.m_categories[0];
    ASSERT_EQ(root.m_children.GetSize(), 2);
    const CAddonCategory& hardware = *root.m_children[0];
    EXPECT_EQ(hardware.m_nCatId, 10);
    EXPECT_EQ(hardware.m_nParentId, 1);
    // The byte 0xFF never occurs in valid UTF-8, so a reader that decoded this text would lose or
    // replace it and fail here.
    EXPECT_EQ(hardware.m_strDesc, "Caf\xe9 \xff");  // 8-bit bytes as they are
    EXPECT_EQ(hardware.m_nMinSel, 1);
    EXPECT_DOUBLE_EQ(hardware.m_fWidth, 60);
    EXPECT_EQ(hardware.m_clrColor, 0xFF00u);
    // One word packs several values: the same 0x150000 makes GetTermUnitText answer Year, and
    // GetTermCount takes its 1 from this word too.
    EXPECT_EQ(hardware.m_nFlags, 0x150001);
    EXPECT_EQ(hardware.GetTermCount(), 1);
    EXPECT_EQ(hardware.m_strKeyword, L"hw");
    EXPECT_EQ(hardware.m_strPartReg, L"PN-*");
    EXPECT_EQ(hardware.m_strTermChk, L"1,3,5,");
    ASSERT_EQ(hardware.m_children.GetSize(), 2);
    // Missing elements keep their defaults.
    const CAddonCategory& nextDay = *hardware.m_children[0];
    EXPECT_EQ(nextDay.m_clrColor, 0xFFFFFFu);
    EXPECT_EQ(nextDay.m_nMaxSel, 0);
    EXPECT_TRUE(nextDay.m_strDesc.empty());
    EXPECT_EQ(nextDay.m_nLevels, 0);
    EXPECT_EQ(nextDay.m_fExtraWidth, 0);
    const CAddonCategory& software = *root.m_children[1];
    EXPECT_EQ(software.m_nMaxSel, 2);
    ASSERT_EQ(software.m_children.GetSize(), 3);
    // The commas at both ends belong to the stored value. The ids name categories 11 and 12 under
    // the other branch, so a requirement can reach across the tree.
    EXPECT_EQ(software.m_children[2]->m_strRequire, L",11,12,");
    EXPECT_EQ(software.m_children[2]->m_nFlags, ADDONCAT_REQUIRE);

    const CAddonGroup& group = *addon.m_groups[0];
    EXPECT_EQ(group.m_nGroupId, 1);
    EXPECT_EQ(group.m_strLabel, L"Access switches");
    EXPECT_EQ(group.m_dwFlags, ADDONGROUP_REQUIRED);
    // 2097153 appears twice because the reader keeps duplicates and file order; the list is not
    // treated as a set.
    EXPECT_EQ(group.m_productIds, (std::vector<uint32_t>{2097153, 2097154, 2097153}));
    ASSERT_EQ(group.m_parts.GetSize(), 4);
    const CAddonPart& hosted = *group.m_parts[1];
    EXPECT_EQ(hosted.m_nPartId, uint32_t(kThreeYear));
    EXPECT_EQ(hosted.m_nCatId, 12);
    EXPECT_EQ(hosted.m_nHostId, 5u);
    EXPECT_EQ(hosted.m_strHostConfig, L"stack");
    EXPECT_EQ(hosted.m_dwFlags, ADDONPART_HOST_TYPE1);
    const CAddonPart& listed = *group.m_parts[3];
    // With INCLUDED_LIST the part's own id stays 0 and the list supplies the parts. GetPartId then
    // answers with the number that opens the first entry, here kGold.
    EXPECT_EQ(listed.m_nPartId, 0u);
    EXPECT_EQ(listed.m_dwFlags, ADDONPART_INCLUDED_LIST);
    // Entries are separated by a bar, and the fields inside an entry by the character 0x1E. The
    // first field is the part id; the second entry shows that the texts after it may be absent.
    EXPECT_EQ(listed.m_strInclAddons, FormatString(L"%d\x1eGold\x1eplan|%d|2100999", kGold, kSilver));
    EXPECT_EQ(listed.GetPartId(), uint32_t(kGold));
    EXPECT_EQ(addon.m_groups[1]->m_strMemData, L",A1,B2,");

    // The second add-on holds only its id.
    const CAddon& bare = *m_addons[1];
    EXPECT_EQ(bare.m_nAddonId, 0x3FF002);
    EXPECT_EQ(bare.m_dwFlags, ADDON_DEFAULT_FLAGS);
    EXPECT_EQ(bare.m_nWidth, 0);
    EXPECT_TRUE(bare.m_categories.IsEmpty());

    // The same file is no catalog tree.
    CFileXML other(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_LISTING);
    // Loading succeeds although another type was asked for. The mismatch must show up in
    // CheckFileType, which compares against the type stored in the file.
    ASSERT_TRUE(theApp.LoadMiscFile(L"addon_1.mod", other));
    EXPECT_FALSE(other.CheckFileType(FILE_TYPE_LISTING, false, true));
}

// A reader that recursed once per level could exhaust the stack on 100000 nested categories. Read
// has to stop building at kMaxDepth and yet consume the deeper elements, so that whatever follows
// them is still read at the right level.
TEST_F(AddonTest, CategoriesNestedWithoutEndArePassedOver) {
    const int depth = 100000;
    std::string body = "<ADDON>\n<ADDONID>1</ADDONID>\n";
    for (int i = 1; i <= depth; ++i) body += "<ADDONCATEGORY>\n<CATID>" + std::to_string(i) + "</CATID>\n";
    for (int i = 1; i <= depth; ++i) body += "</ADDONCATEGORY>\n";
    // The label stands after the last closing category tag. It reaches the first add-on only if
    // the reader has come back to exactly that level, and the second add-on proves that the ADDON
    // end tag was matched as well.
    body += "<LABEL>After</LABEL>\n</ADDON>\n<ADDON>\n<ADDONID>2</ADDONID>\n</ADDON>\n";
    const std::string text = TaggedBody(body);
    // The reader gets a pointer and a length, so the text is kept in a named local that outlives
    // it.
    CFileXML file(FXF_READ, FILE_TYPE_ADDONS, text.data(), text.size());
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_ADDONS, false, true));
    ReadAddons(file, m_addons);
    ASSERT_EQ(m_addons.GetSize(), 2);
    EXPECT_EQ(m_addons[0]->m_strLabel, L"After");
    EXPECT_EQ(m_addons[1]->m_nAddonId, 2);
    int levels = 0;
    // Follows first children only, which is enough because each level has a single child. The
    // outermost category counts as level 1.
    for (const CAddonCategory* node = m_addons[0]->m_categories[0]; node;
         node = node->m_children.IsEmpty() ? nullptr : node->m_children[0])
        ++levels;
    EXPECT_EQ(levels, CAddonCategory::kMaxDepth);
}

TEST_F(AddonTest, MalformedTextsNeverCrash) {
    CAddonPart part;
    part.m_dwFlags = ADDONPART_INCLUDED_LIST;
    // Each text lacks a usable part id in one way: empty entries, letters, a lone field separator,
    // a number too large even for 64 bits, and signed numbers. All must give 0, not a wrapped or
    // negative id.
    for (const wchar_t* list : {L"", L"|", L"||", L"abc|\x1e|", L"99999999999999999999|", L"\x1e", L"-5|+3"}) {
        part.m_strInclAddons = list;
        EXPECT_EQ(part.GetPartId(), 0u) << CString(list).ToUtf8();
        int position = -1;
        CString label;
        // The bound of 10 keeps the test finite should GetPart keep succeeding on one of these
        // texts. The label must still be empty after the walk.
        for (int i = 0; i < 10 && part.GetPart(position, label); ++i) {}
        EXPECT_TRUE(label.IsEmpty());
    }
    CAddonCategory category;
    // Open ranges, a range of letters, a lone minus and a number beyond 64 bits. Only the upper
    // bound is checked for every command, because negative answers such as -1 are legitimate
    // results.
    for (const wchar_t* terms : {L",", L"-", L",,-,", L"a-b", L"5-", L"-3", L"99999999999999999999"}) {
        category.m_strTermChk = terms;
        for (int command = kTermCommandFirst; command <= kTermCommandLast; ++command)
            EXPECT_LE(category.TermFromCommand(command), 65535) << CString(terms).ToUtf8();
    }
    CAddonGroup group;
    group.m_dwFlags = ADDONGROUP_BY_CUSTOM1;
    // A list of one comma holds no value, so the part's CUSTOM1 text ROUTER cannot be found in it.
    group.m_strMemData = L",";
    MessageBoxRecorder boxes;
    EXPECT_FALSE(group.Matches(kOneYear));
}

TEST_F(AddonTest, ApplicabilityByManufacturerRuleStateAndMembers) {
    LoadFixture();
    CAddon& addon = Support();
    EXPECT_EQ(addon.FindGroup(kSwitch, nullptr), addon.m_groups[0]);  // a PID hit
    // Manufacturer 5 against an add-on of manufacturer 1, then every manufacturer.
    const int32_t foreign = (5 << 21) | 1;
    // The foreign id is put into the group first. The product list would now accept it, so the
    // null result below can only come from the manufacturer comparison.
    addon.m_groups[0]->m_productIds.push_back(uint32_t(foreign));
    EXPECT_EQ(addon.FindGroup(foreign, nullptr), nullptr);
    addon.m_dwFlags |= ADDON_ANY_MANUFACTURER;
    EXPECT_EQ(addon.FindGroup(foreign, nullptr), addon.m_groups[0]);

    // A rule state entry of kind 2 with 0x2 hides the add-on on the item.
    CEquipment item(nullptr);
    // The entry's first field is the state, changed to 0x2 further down, and its last is the id it
    // applies to. State 0x1 leaves the add-on on offer, so an entry's mere presence does not hide
    // it.
    item.m_ruleStates.push_back({0x1, 2, 0, kSupport});
    EXPECT_EQ(addon.FindGroup(kSwitch, &item), addon.m_groups[0]);
    item.m_ruleStates[0].m_dwState = 0x2;
    EXPECT_EQ(addon.FindGroup(kSwitch, &item), nullptr);

    // Membership by custom texts: CUSTOM3 before CUSTOM2 before CUSTOM1.
    CAddonGroup group;
    group.m_strMemData = L",A1,C2,ROUTER,";
    struct Case {
        uint32_t flags;
        int32_t partId;
        bool matches;
    };
    // The highest custom field switched on decides alone, with no fall back to a lower one. For
    // kOnsite, 0xE tests CUSTOM3, whose B2 is not in the list, and fails although its CUSTOM2
    // value C2 is listed; 0x6 leaves CUSTOM3 out and matches on C2. Likewise 0x6 rejects kOneYear,
    // although its CUSTOM1 value ROUTER is listed.
    const Case cases[] = {
        {ADDONGROUP_BY_CUSTOM3, kThreeYear, true},   // CUSTOM3 A1
        {ADDONGROUP_BY_CUSTOM3, kOnsite, false},     // CUSTOM3 B2
        {0xE, kOnsite, false},                       // CUSTOM3 decides
        {0x6, kOnsite, true},                        // CUSTOM2 C2
        {0x6, kOneYear, false},                      // no CUSTOM2
        {ADDONGROUP_BY_CUSTOM1, kOneYear, true},     // CUSTOM1 ROUTER
        {ADDONGROUP_BY_CUSTOM1, kInstallation, false},  // an empty CUSTOM1 is no value
        {0, kThreeYear, false},                      // no PID
    };
    for (const Case& c : cases) {
        group.m_dwFlags = c.flags;
        EXPECT_EQ(group.Matches(c.partId), c.matches) << c.flags << " " << c.partId;
    }
    group.m_dwFlags = ADDONGROUP_BY_CUSTOM1;
    // Two commas in a row make an empty entry. A plain search for the value wrapped in commas
    // would find it for a part with an empty CUSTOM1, so the empty value has to be refused
    // beforehand.
    group.m_strMemData = L",A1,,B2,";
    EXPECT_FALSE(group.Matches(kInstallation));
    // A part whose file is missing: one box, no match.
    MessageBoxRecorder boxes;
    // CUSTOM3 can only be compared once the part's data is loaded, which is what brings the
    // missing file into play here.
    group.m_dwFlags = ADDONGROUP_BY_CUSTOM3;
    EXPECT_FALSE(group.Matches(kNoFilePart));
    EXPECT_NE(boxes.TakeOne().text.Find(L"Unable to load part data"), -1);
}

TEST_F(AddonTest, PartsByHostTypeAndFromTheIncludedList) {
    CAddonGroup group;
    // The order matters: parts 1 to 3 share category 5, and FindPart returns the first whose host
    // test passes. Part 3 has no host bits and accepts any host type, so it serves as the fallback
    // behind the other two.
    AddPart(group, 1, 5, ADDONPART_HOST_TYPE2);
    AddPart(group, 2, 5, ADDONPART_HOST_TYPE1 | ADDONPART_HOST_INVERT);
    AddPart(group, 3, 5, 0);
    AddPart(group, 4, 6, ADDONPART_HOST_TYPE3 | ADDONPART_HOST_TYPE4);
    struct Case {
        int32_t catId, hostType;
        uint32_t partId;  // 0 none
    };
    // Host type 3 in category 5 shows the walk: part 1 lacks the bit for type 3, part 2 is
    // inverted and its type 1 bit does not cover type 3, so part 2 wins before part 3 is looked
    // at. In category 6, part 4 carries the bits for types 3 and 4 and so answers both, but not
    // type 1.
    const Case cases[] = {
        {5, 2, 1},  // its own bit
        {5, 1, 3},  // inverted bit set: passed over, the untested part follows
        {5, 3, 2},  // inverted bit clear
        {5, 0, 2},  // no host type: no bit, the inverted test passes
        {6, 3, 4}, {6, 4, 4}, {6, 1, 0}, {7, 1, 0},
    };
    for (const Case& c : cases) {
        const CAddonPart* part = group.FindPart(c.catId, c.hostType);
        EXPECT_EQ(part ? part->m_nPartId : 0u, c.partId) << c.catId << " " << c.hostType;
    }

    // Two entries of the list, then a part that cannot be loaded ends the walk.
    CAddonPart listed;
    listed.m_dwFlags = ADDONPART_INCLUDED_LIST;
    // A loadable kGold follows the part without a file. If the walk skipped the failure instead of
    // ending, the third call would return that last entry.
    listed.m_strInclAddons = FormatString(L"%d\x1eGold\x1eplan|%d|%d|%d", kGold, kSilver, kNoFilePart, kGold);
    // The caller owns the position: -1 starts the walk, and each call moves it on to the next
    // entry.
    int position = -1;
    // Starts with old text so that the test notices a call that leaves the label untouched. The
    // second entry has no texts, and its label must come back empty.
    CString label = L"stale";
    const CPart* part = listed.GetPart(position, label);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_nPartId, kGold);
    EXPECT_EQ(label, L" plan");
    part = listed.GetPart(position, label);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_nPartId, kSilver);
    EXPECT_TRUE(label.IsEmpty());
    MessageBoxRecorder boxes;
    EXPECT_EQ(listed.GetPart(position, label), nullptr);
    EXPECT_EQ(boxes.Take().size(), 1u);

    // Without the list: PARTID's part at the start only.
    CAddonPart single;
    single.m_nPartId = kOneYear;
    position = -1;
    part = single.GetPart(position, label);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_nPartId, kOneYear);
    // A second call with the advanced position gives null, so a caller can use one loop for parts
    // with and without a list.
    EXPECT_EQ(single.GetPart(position, label), nullptr);
}

class AddonSelectionTest : public AddonTest {
protected:
    // An add-on of manufacturer 1 with one group for the switch: parts of
    // categories 11 (default), 12 and 21 (default).
    void SetUp() override {
        // The base fixture has to be set up first; the add-on, item and line below are built on
        // top of it.
        AddonTest::SetUp();
        m_addon.m_nAddonId = kSupport;
        m_addon.m_dwFlags = ADDON_ADD_DEFAULTS;
        auto* group = new CAddonGroup;
        group->m_productIds = {uint32_t(kSwitch)};
        m_addon.m_groups.Add(group);
        AddPart(*group, kOneYear, 11, ADDONPART_DEFAULT);
        AddPart(*group, kThreeYear, 12, 0);
        AddPart(*group, kOnsite, 21, ADDONPART_DEFAULT);
        // The item is entered as both owner and secondary owner, so GetSourceOwner gives m_item
        // for either argument. The default pass can reach the item's earlier selections through
        // the line.
        m_line.AddSourcePart(nullptr, &m_item, &m_item);
    }
    // The add-on id is fixed to kSupport, the id SetUp gives m_addon, so these selections count as
    // that add-on's own. A test that changes m_nAddonId cannot use them for the changed add-on.
    CAddonSelection* Select(CTypedPtrArray<CAddonSelection>& list, int32_t partId, int32_t catId, int32_t flags = 0) {
        auto* selection = new CAddonSelection;
        selection->m_nPartId = partId;
        selection->m_nAddonId = kSupport;
        selection->m_nCatId = catId;
        selection->m_nFlags = flags;
        list.Add(selection);
        return selection;
    }

    CAddon m_addon;
    // Declared before m_line, which points to it, and so destroyed after it.
    CEquipment m_item{nullptr};
    CLineItem m_line;
    CTypedPtrArray<CAddonSelection> m_selections;
};

TEST_F(AddonSelectionTest, TheDefaultPassAddsOrMarks) {
    // The part id in a selection is that of the item it was made for, here the switch, and not the
    // add-on part kOneYear. The category tells which choice was taken. Its flags start at 0, so
    // the DEFAULT mark below must come from the pass.
    Select(m_selections, kSwitch, 11);
    m_addon.AddDefaultSelections(kSwitch, m_selections, true, false, nullptr);
    ASSERT_EQ(m_selections.GetSize(), 2);
    EXPECT_EQ(m_selections[0]->m_nFlags, ADDONSEL_DEFAULT);  // marked, not added again
    EXPECT_EQ(m_selections[1]->m_nCatId, 21);
    EXPECT_EQ(m_selections[1]->m_nFlags, ADDONSEL_DEFAULT);
    EXPECT_EQ(m_selections[1]->m_nAddonId, kSupport);
    // Without the add-on's flag or the caller's, nothing.
    CTypedPtrArray<CAddonSelection> none;
    // Both conditions are tried separately: this call keeps the add-on's ADD_DEFAULTS flag and
    // passes false, the next one clears the flag and passes true.
    m_addon.AddDefaultSelections(kSwitch, none, false, false, nullptr);
    m_addon.m_dwFlags = 0;
    m_addon.AddDefaultSelections(kSwitch, none, true, false, nullptr);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(AddonSelectionTest, AnAddonWithdrawnByAMetaRuleOffersNothing) {
    // Has to run before the status queries and the default pass, since both depend on the loaded
    // rules.
    LoadMetaRules();
    CMetaDataManager& meta = theApp.m_metaDataManager;
    // The rule names the add-on at the add-on place (64) only, not at the
    // accessories' add-on group place (256).
    EXPECT_EQ(meta.GetItemStatus(META_KIND_ADDON, nullptr, kSupport, 0, 0, nullptr), META_STATUS_NOT_AVAILABLE);
    EXPECT_EQ(meta.GetItemStatus(META_PLACE_ADDON_GROUP, nullptr, kSupport, 0, 0, nullptr), 0);
    // The group still matches the switch and ADD_DEFAULTS is still set, so only the rule's status
    // can keep the two defaults out.
    m_addon.AddDefaultSelections(kSwitch, m_selections, true, false, nullptr);
    EXPECT_TRUE(m_selections.IsEmpty());
    // Another add-on with the same group still offers its defaults.
    m_addon.m_nAddonId = kSupport + 1;
    m_addon.AddDefaultSelections(kSwitch, m_selections, true, false, nullptr);
    EXPECT_EQ(m_selections.GetSize(), 2);
}

TEST_F(AddonSelectionTest, AReusedCategoryEndsTheOperation) {
    // ADD_DEFAULTS stays set from SetUp. Without the early end, categories 11 and 21 would be
    // added beside the reused 12.
    m_addon.m_dwFlags |= ADDON_REUSE_CATEGORY | ADDON_REQUIRED;
    // The earlier choice carries a different part id from the switch; only its category 12 is
    // taken over.
    Select(m_item.m_addonSelections, 0x200999, 12);  // an earlier choice on the source item
    m_addon.AddDefaultSelections(kSwitch, m_selections, true, true, &m_line);
    ASSERT_EQ(m_selections.GetSize(), 1);
    EXPECT_EQ(m_selections[0]->m_nCatId, 12);
    EXPECT_EQ(m_line.m_dwFlags, 0u);  // the required check is skipped

    // A reused category without parts selects nothing: the default pass follows.
    m_item.m_addonSelections[0]->m_nCatId = 99;
    CTypedPtrArray<CAddonSelection> fallen;
    m_addon.AddDefaultSelections(kSwitch, fallen, true, true, &m_line);
    ASSERT_EQ(fallen.GetSize(), 2);
    EXPECT_EQ(fallen[0]->m_nCatId, 11);
    EXPECT_EQ(fallen[1]->m_nCatId, 21);
    EXPECT_EQ(m_line.m_dwFlags, LINEFLAG_ADDON_PRESENT);
}

TEST_F(AddonSelectionTest, RequiredSelectionsMarkTheLine) {
    // Plain assignment drops ADD_DEFAULTS, so the pass adds nothing and the required check sees
    // the list exactly as the test left it.
    m_addon.m_dwFlags = ADDON_REQUIRED;
    m_addon.AddDefaultSelections(kSwitch, m_selections, true, false, &m_line);
    EXPECT_EQ(m_line.m_dwFlags, LINEFLAG_ADDON_MISSING);
    Select(m_selections, kSwitch, 12);
    m_addon.AddDefaultSelections(kSwitch, m_selections, true, false, &m_line);
    // The whole word is compared, so PRESENT has to replace MISSING and not merely join it.
    EXPECT_EQ(m_line.m_dwFlags, LINEFLAG_ADDON_PRESENT);
    // Once present, a later empty list leaves the mark.
    CTypedPtrArray<CAddonSelection> empty;
    m_addon.AddDefaultSelections(kSwitch, empty, true, false, &m_line);
    EXPECT_EQ(m_line.m_dwFlags, LINEFLAG_ADDON_PRESENT);

    // By the group's flag.
    CLineItem line;
    m_addon.m_dwFlags = ADDON_REQUIRED_BY_GROUP;
    m_addon.AddDefaultSelections(kSwitch, empty, true, false, &line);
    // REQUIRED_BY_GROUP only passes the question on to the matching group. The line stays unmarked
    // until that group has its own REQUIRED flag.
    EXPECT_EQ(line.m_dwFlags, 0u);
    m_addon.m_groups[0]->m_dwFlags = ADDONGROUP_REQUIRED;
    m_addon.AddDefaultSelections(kSwitch, empty, true, false, &line);
    EXPECT_EQ(line.m_dwFlags, LINEFLAG_ADDON_MISSING);
    // No group for the item: the line is not marked.
    CLineItem other;
    // kSwitch + 5 is not among the group's product ids, so no group applies and nothing can be
    // required of it.
    m_addon.AddDefaultSelections(kSwitch + 5, empty, true, false, &other);
    EXPECT_EQ(other.m_dwFlags, 0u);
}

TEST_F(AddonSelectionTest, SelectedCategoryPastTheMarkerAndThroughAPlugin) {
    // Passed by reference and used both ways: the walk stores the part id of a marker selection in
    // it, then passes over selections with that part id.
    int32_t marker = 0;
    EXPECT_EQ(m_addon.FindSelectedCategory(nullptr, marker), -1);
    EXPECT_EQ(m_addon.FindSelectedCategory(&m_line, marker), -1);  // not an equipment item
    // The marker's own selections are passed over.
    Select(m_item.m_addonSelections, 0x200777, 0, ADDONSEL_PART_MARKER);
    Select(m_item.m_addonSelections, 0x200777, 31);
    EXPECT_EQ(m_addon.FindSelectedCategory(&m_item, marker), -1);
    EXPECT_EQ(marker, 0x200777);
    auto* plugin = new CEquipment(nullptr);
    m_item.m_plugins.Add(plugin);
    Select(plugin->m_addonSelections, 0x200888, 32);
    // Cleared so that the walk has to find the marker again. The item's own selection in category
    // 31 is then passed over once more, and the plugin's selection, which has another part id,
    // supplies 32.
    marker = 0;
    EXPECT_EQ(m_addon.FindSelectedCategory(&m_item, marker), 32);
}

TEST_F(AddonSelectionTest, TheLargestMinimumAtMostTheQuantityWins) {
    // The item must carry an id from the group's product list, otherwise no group would apply to
    // it.
    m_item.m_nPartId = kSwitch;
    auto& group = *m_addon.m_groups[0];
    // Removes the three parts from SetUp, leaving only the quantity steps below.
    group.m_parts.RemoveAll();
    AddPart(group, kGold, 41, 0);                // minimum 0 counts as 1
    // The minimum sits in the flag word from bit 8 upward: 10 << 8 is 0xA00. Categories 42 and 43
    // share it to show which one wins a tie.
    AddPart(group, kGold, 42, 10u << 8);
    AddPart(group, kGold, 43, 10u << 8);
    AddPart(group, kGold, 44, 20u << 8);
    AddPart(group, kSilver, 45, 2u << 8);
    // For quantity 12 the minimums of kGold are 1, 10, 10 and 20. The 20 is too high and 10 is the
    // largest left; the later of the two equal entries, category 43, is selected, and the minimum
    // it was chosen by is returned.
    EXPECT_EQ(m_addon.SelectPartByQuantity(m_item, kGold, 12), 10);
    ASSERT_EQ(m_item.m_addonSelections.GetSize(), 1);
    EXPECT_EQ(m_item.m_addonSelections[0]->m_nCatId, 43);
    EXPECT_EQ(m_item.m_addonSelections[0]->m_nPartId, kSwitch);
    // Quantity 1 is below the only minimum of kSilver, 2, and kInstallation is not in the group at
    // all. Both give 0 and, as the count below shows, add no selection.
    EXPECT_EQ(m_addon.SelectPartByQuantity(m_item, kSilver, 1), 0);
    EXPECT_EQ(m_addon.SelectPartByQuantity(m_item, kInstallation, 50), 0);
    EXPECT_EQ(m_item.m_addonSelections.GetSize(), 1);
}

class AddonGridTest : public AddonTest {
protected:
    // Cells for every leaf of the add-on's columns, with a button each.
    void MakeRow(CAddon& addon) {
        // Passing true lays the columns out afresh, so the row has one cell for each visible leaf
        // in column order.
        for (CAddonCategory* leaf : addon.GetLeafCategories(true)) {
            auto* cell = new CAddonViewCol;
            cell->m_pAddon = &addon;
            cell->m_pCategory = leaf;
            cell->m_pButton = new CPropertyButton(nullptr, 0, 0, nullptr);
            // The two vectors of unique pointers own the buttons and cells; the row and the cells
            // only point to them. Clearing the row therefore destroys nothing.
            m_buttons.emplace_back(cell->m_pButton);
            m_cells.emplace_back(cell);
            m_row.push_back(cell);
        }
    }
    CAddonViewCol* Cell(int32_t catId) {
        for (CAddonViewCol* cell : m_row)
            if (cell->m_pCategory->m_nCatId == catId) return cell;
        return nullptr;
    }
    // Plays a click: the cell and its button are marked first and the limits applied afterwards,
    // so LimitSelections counts the new choice along with the old ones. The category must have a
    // cell in the row, since the result of Cell is used unchecked.
    void Choose(CAddon& addon, int32_t catId) {
        CAddonViewCol* cell = Cell(catId);
        cell->m_bSelected = true;
        cell->m_pButton->SetChecked(true);
        cell->m_pCategory->LimitSelections(m_row, cell->m_pCategory, addon);
    }
    std::vector<int32_t> Selected() const {
        std::vector<int32_t> ids;
        for (const CAddonViewCol* cell : m_row)
            if (cell->m_bSelected) ids.push_back(cell->m_pCategory->m_nCatId);
        return ids;
    }

    std::vector<std::unique_ptr<CAddonViewCol>> m_cells;
    std::vector<std::unique_ptr<CPropertyButton>> m_buttons;
    CAddonGridRow m_row;
};

TEST_F(AddonGridTest, ColumnsWidthsAndLevels) {
    LoadFixture();
    CAddon& addon = Support();
    // Taken by reference, so the later layout with changed flags shows through the same name.
    const auto& leaves = addon.GetLeafCategories(true);
    ASSERT_EQ(leaves.size(), 5u);
    std::vector<int32_t> ids, levels;
    double total = 0;
    for (const CAddonCategory* leaf : leaves) {
        ids.push_back(leaf->m_nCatId);
        levels.push_back(leaf->m_nLevels);
        total += leaf->m_fWidth;
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{11, 12, 21, 22, 23}));
    // The level tells how far up the tree a column parts from the one before it. 11 starts the row
    // with 0; 12 shares parent 10 with it and gets 1; 21 lies in the other branch, two steps up to
    // the common root, and gets 2; 22 and 23 are siblings again.
    EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 1, 1}));
    EXPECT_EQ(addon.m_nWidth, 200);  // 200 over the root's 100
    EXPECT_DOUBLE_EQ(addon.m_categories[0]->m_fWidth, 100);

    // Transparent levels do not count; the add-on without categories lays out nothing.
    for (CAddonCategory* level : addon.m_categories[0]->m_children) level->m_nFlags |= ADDONCAT_TRANSPARENT;
    // Levels are worked out during the layout, so the changed flags take effect only after this
    // call. Column 21 then drops from 2 to 1 because the branch level above it no longer counts.
    addon.GetLeafCategories(true);
    EXPECT_EQ(leaves[1]->m_nLevels, 1);
    EXPECT_EQ(leaves[2]->m_nLevels, 1);
    EXPECT_TRUE(m_addons[1]->GetLeafCategories(true).empty());
    EXPECT_EQ(m_addons[1]->m_nWidth, 0);
}

TEST_F(AddonGridTest, ACategoryWithoutWidthGivesFiniteShares) {
    CAddon addon;
    CAddonCategory* root = AddCategory(nullptr, 1, 80);
    addon.m_categories.Add(root);
    // The leaves' shares depend on their parent's width. Dividing 40 or 60 by this 0 would give an
    // infinite or undefined share, which the finite check catches.
    CAddonCategory* bare = AddCategory(root, 2, 0);  // no WIDTH
    AddCategory(bare, 3, 40);
    AddCategory(bare, 4, 60);
    bare->m_fExtraWidth = 0;
    for (const CAddonCategory* leaf : addon.GetLeafCategories(true)) {
        EXPECT_TRUE(std::isfinite(leaf->m_fExtraWidth)) << leaf->m_nCatId;
        EXPECT_GE(leaf->m_fExtraWidth, 0) << leaf->m_nCatId;
    }
    EXPECT_EQ(addon.m_nWidth, 80);
}

TEST_F(AddonGridTest, HiddenCategoriesHandTheirWidthOn) {
    LoadFixture();
    CAddon& addon = Support();
    CAddonCategory* software = addon.FindCategory(20);
    CAddonCategory* helpDesk = addon.FindCategory(22);
    // Lays the columns out anew on each call, so a changed status or width shows up at once in the
    // ids and levels it returns.
    auto columns = [&] {
        std::vector<int32_t> ids, levels;
        for (const CAddonCategory* leaf : addon.GetLeafCategories(true)) {
            ids.push_back(leaf->m_nCatId);
            levels.push_back(leaf->m_nLevels);
        }
        return std::make_pair(ids, levels);
    };
    // Which statuses hide a column.
    struct Case {
        int32_t status;
        bool shown;
    };
    const Case cases[] = {
        {META_STATUS_NOT_AVAILABLE, false},
        {META_STATUS_PRE_RELEASE, false},
        {META_STATUS_END_OF_LIFE, false},
        {META_STATUS_END_OF_SALE | META_STATUS_ALWAYS_SELECTABLE, true},
        {0, true},
    };
    for (const Case& c : cases) {
        helpDesk->m_nMetaStatus = c.status;
        const auto ids = columns().first;
        EXPECT_EQ(std::find(ids.begin(), ids.end(), 22) != ids.end(), c.shown) << c.status;
    }

    // The hidden column's WIDTH goes to its siblings in proportion.
    helpDesk->m_nMetaStatus = META_STATUS_NOT_AVAILABLE;
    // An impossible width used as a tell-tale: if the layout visited the hidden column, it would
    // overwrite the value.
    helpDesk->m_fExtraWidth = -7;
    // With 22 gone, 23 follows 21 directly. They share a parent, so its level stays 1.
    EXPECT_EQ(columns(), std::make_pair(std::vector<int32_t>{11, 12, 21, 23}, std::vector<int32_t>{0, 1, 2, 1}));
    // The shares come to 90 here and 120 for column 23, both three times the column's own figure,
    // which keeps the ratio of 30 to 40.
    EXPECT_DOUBLE_EQ(addon.FindCategory(21)->m_fExtraWidth, 30.0 / 10 * 30);
    EXPECT_DOUBLE_EQ(addon.FindCategory(23)->m_fExtraWidth, 40.0 / 10 * 30);
    EXPECT_EQ(helpDesk->m_fExtraWidth, -7);  // not walked

    // A parent without WIDTH, or with less than its hidden child, has no
    // share to hand on: no negative widths.
    for (double width : {0.0, 20.0, 30.0}) {
        software->m_fWidth = width;
        columns();
        // Passing false reads the columns of the layout made just before, without another pass.
        for (const CAddonCategory* leaf : addon.GetLeafCategories(false)) {
            EXPECT_TRUE(std::isfinite(leaf->m_fExtraWidth)) << width << " " << leaf->m_nCatId;
            EXPECT_GE(leaf->m_fExtraWidth, 0) << width << " " << leaf->m_nCatId;
        }
    }

    // A hidden branch takes its columns with it; the next column starts the row.
    addon.FindCategory(10)->m_nMetaStatus = META_STATUS_NOT_AVAILABLE;
    // Column 21 had level 2 while 12 stood before it. As the first column left, it gets 0.
    EXPECT_EQ(columns(), std::make_pair(std::vector<int32_t>{21, 23}, std::vector<int32_t>{0, 1}));
}

TEST_F(AddonGridTest, UpwardWalksEndAtACategoryMetBefore) {
    // A leaf whose parent is itself, and two categories naming each other.
    for (bool selfParent : {true, false}) {
        CAddon addon;
        CAddonCategory* root = AddCategory(nullptr, 1, 100, ADDONCAT_SINGLE_CHOICE);
        addon.m_categories.Add(root);
        CAddonCategory* a = AddCategory(root, 2, 50);
        CAddonCategory* b = AddCategory(root, 3, 50);
        // Only the parent ids are bent; the child lists still form a proper tree, so the layout
        // finds both leaves. A walk that climbs by parent id would circle at 2 or 3 for ever
        // unless it remembers the categories it has met.
        if (selfParent) {
            a->m_nParentId = 2;
            b->m_nParentId = 3;
        } else {
            a->m_nParentId = 3;
            b->m_nParentId = 2;
        }
        root->m_nParentId = 1;
        // The cells of the first round point to an add-on that no longer exists, so the row has to
        // be emptied before the next one is built. m_cells keeps the old cells until the test
        // ends.
        m_row.clear();
        MakeRow(addon);
        ASSERT_EQ(addon.m_leaves.size(), 2u);
        // Only a lower bound is asked for, since the climb is cut short by the cycle and never
        // reaches a true common ancestor.
        EXPECT_GE(addon.m_leaves[1]->m_nLevels, 1);
        Choose(addon, 2);
        Choose(addon, 3);  // ends, whatever it deselects
        EXPECT_FALSE(Selected().empty());
    }
}

TEST_F(AddonGridTest, LimitsPerLevel) {
    LoadFixture();
    CAddon& addon = Support();
    MakeRow(addon);
    // Single choice: the second deselects the first, and its button.
    Choose(addon, 11);
    Choose(addon, 12);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{12}));
    // The button's check mark must follow the cell's selection, otherwise the grid would show two
    // choices where one holds.
    EXPECT_FALSE(Cell(11)->m_pButton->IsChecked());
    // MAXSEL 2: a third choice leaves only the third.
    Choose(addon, 21);
    Choose(addon, 22);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{12, 21, 22}));
    Choose(addon, 23);
    // Passing the limit clears every other choice below category 20, not just the oldest. The 12
    // stays because it lies under category 10, whose limit is counted separately.
    EXPECT_EQ(Selected(), (std::vector<int32_t>{12, 23}));
    // A negative MAXSEL sets no limit.
    addon.FindCategory(20)->m_nMaxSel = -1;
    Choose(addon, 21);
    Choose(addon, 22);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{12, 21, 22, 23}));
    EXPECT_TRUE(addon.FindCategory(20)->IsSelected(m_row));
    // Clears the whole branch below category 20 and leaves the choice in the other branch alone.
    addon.FindCategory(20)->Deselect(m_row);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{12}));
}

TEST_F(AddonGridTest, RequiredCategoriesAndTheirBox) {
    LoadFixture();
    CAddon& addon = Support();
    MakeRow(addon);
    MessageBoxRecorder boxes;
    // 23 requires 11 or 12: chosen alone it goes, with the box for the clicked column.
    Cell(23)->m_bSelected = true;
    // The selection is set directly, without Choose, so that only the requirement is tested and
    // not the limits. The second argument is the column the user clicked: the box appears only
    // when that very column is the one taken back.
    addon.CheckRequiredCategories(m_row, addon.FindCategory(23));
    const auto box = boxes.TakeOne();
    EXPECT_EQ(box.text, L"You must select one of the required items before selecting this item.");
    EXPECT_EQ(box.style, MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(Selected().empty());
    // Deselected by another click: no box.
    Cell(23)->m_bSelected = true;
    // Column 23 still loses its selection, but silently, because the click was on 21. The count of
    // 0 holds since TakeOne removed the earlier box.
    addon.CheckRequiredCategories(m_row, addon.FindCategory(21));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_TRUE(Selected().empty());
    // With a required one selected it stays.
    Cell(12)->m_bSelected = true;
    Cell(23)->m_bSelected = true;
    addon.CheckRequiredCategories(m_row, addon.FindCategory(23));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{12, 23}));
}

TEST_F(AddonGridTest, ButtonsFollowTheCollapsedMark) {
    LoadFixture();
    CAddon& addon = Support();
    CAddonCategory* root = addon.m_categories[0];
    CPropertyButton header(nullptr, 0, 0, nullptr), leaf(nullptr, 0, 0, nullptr);
    root->m_buttons[0] = &header;
    // This is category 12, two levels below the root. A change made through the root proves that
    // EnableButtons goes down the whole tree and covers the button slots beyond the first.
    root->m_children[0]->m_children[1]->m_buttons[4] = &leaf;
    addon.m_bCollapsed = 1;
    root->EnableButtons(&addon);
    EXPECT_FALSE(header.IsWindowEnabled());
    EXPECT_FALSE(leaf.IsWindowEnabled());
    addon.m_bCollapsed = 0;
    root->EnableButtons(&addon);
    EXPECT_TRUE(leaf.IsWindowEnabled());
    // A null add-on means letting go: the button pointers are cleared in the whole tree. Here that
    // happens before the two local buttons disappear, so the categories keep no pointer to them.
    root->EnableButtons(nullptr);
    EXPECT_EQ(root->m_buttons[0], nullptr);
    EXPECT_EQ(root->m_children[0]->m_children[1]->m_buttons[4], nullptr);
}

TEST(AddonTermTest, TermsFromCommands) {
    struct Case {
        const wchar_t* termChk;
        int32_t flags;
        int command;
        int32_t term;
    };
    // A flag word with a term count of 1 and no term unit.
    const int32_t one = 1 << ADDONCAT_TERM_COUNT_SHIFT;
    // The commands count from 44564. The first gives the term count from the flags, the next ones
    // the allowed terms in order: 1-3,10-20 yields 1, 2, 3, 10 for 44565 to 44568. A command past
    // the end of a shorter list gives 0, and 44569 gives -1.
    const Case cases[] = {
        {L"12,24,36", one, 44564, 1},  {L"12,24,36", one, 44565, 12}, {L"12,24,36", one, 44566, 24},
        {L"12,24,36", one, 44567, 36}, {L"12,24,36", one, 44568, 0},
        // The range-list form with its trailing comma offers the same terms.
        {L"12,24,36,", one, 44565, 12}, {L"12,24,36,", one, 44567, 36}, {L"12,24,36,", one, 44568, 0},
        // Empty: 0 to 255, five terms, then the last entry.
        {L"", 0, 44564, 0}, {L"", 0, 44568, 4}, {L"", 0, 44569, -1}, {L"", one, 44564, 1},
        {L"1-3,10-20", 0, 44565, 1}, {L"1-3,10-20", 0, 44568, 10}, {L"1-3,10-20", 0, 44569, -1},
        // A maximum in the billions: the walk ends at 65535.
        {L"1,4000000000", 0, 44565, 1}, {L"1,4000000000", 0, 44566, 0},
    };
    for (const Case& c : cases) {
        CAddonCategory category;
        category.m_strTermChk = c.termChk;
        category.m_nFlags = c.flags;
        EXPECT_EQ(category.TermFromCommand(c.command), c.term) << CString(c.termChk).ToUtf8() << " " << c.command;
    }
    CAddonCategory category;
    // The first value is the hardware category's flag word from the add-on file without its lowest
    // bit. The last two show that an unknown or absent unit gives an empty text, not a default
    // unit.
    for (const auto& [flags, text] : std::vector<std::pair<int32_t, const wchar_t*>>{
             {0x150000, L"Year"}, {0x60000, L"Month"}, {0x70000, L"Day"}, {0x40000, L""}, {0, L""}}) {
        category.m_nFlags = flags;
        EXPECT_EQ(category.GetTermUnitText(), text) << flags;
    }
}

TEST(LineItemTest, DeepCopyAndSourceOwners) {
    CLineItem line;
    // Without source parts the answer is null, so callers have to be ready for a line that has no
    // owner.
    EXPECT_EQ(line.GetSourceOwner(false), nullptr);
    CEquipment owner(nullptr), secondary(nullptr);
    CPart part;
    part.m_nPartId = 77;
    line.m_nPartId = 5;
    line.m_strPartNumber = L"PN-5";
    line.m_fQuantity = 2.5;
    line.m_nKind = LINEKIND_PART;
    line.m_dwFlags = LINEFLAG_NEW;
    line.m_nLineNumber = 3;
    line.AddSourcePart(&part, &owner, &secondary);
    auto* sub = new CLineItem;
    sub->m_nPartId = 6;
    // The sub-line gets its own owner, different from the outer line's, so that a copy mixing up
    // the two levels would be noticed.
    sub->AddSourcePart(&part, &secondary, nullptr);
    line.m_subLines.Add(sub);
    EXPECT_EQ(line.GetSourceOwner(false), &owner);
    EXPECT_EQ(line.GetSourceOwner(true), &secondary);

    // With both flags true the copy is deep: sub-lines and source parts are new objects holding
    // equal values.
    const CLineItem copy(line, true, true);
    EXPECT_EQ(copy.m_strPartNumber, L"PN-5");
    EXPECT_EQ(copy.m_fQuantity, 2.5);
    EXPECT_EQ(copy.m_nKind, LINEKIND_PART);
    EXPECT_EQ(copy.m_dwFlags, LINEFLAG_NEW);
    EXPECT_EQ(copy.m_nLineNumber, 3);
    ASSERT_EQ(copy.m_subLines.GetSize(), 1);
    EXPECT_NE(copy.m_subLines[0], sub);
    ASSERT_EQ(copy.m_sourceParts.size(), 1u);
    // The part is duplicated, while the owners are not: the copy points to the same equipment as
    // the line it came from. That equipment must therefore outlive both lines.
    EXPECT_NE(copy.m_sourceParts[0].m_pPart, &part);
    EXPECT_EQ(copy.m_sourceParts[0].m_pPart->m_nPartId, 77);
    EXPECT_EQ(copy.GetSourceOwner(true), &secondary);
    EXPECT_EQ(copy.m_subLines[0]->GetSourceOwner(false), &secondary);

    // With both flags false the sub-lines and source parts stay behind, so such a copy has no
    // source owner either.
    const CLineItem flat(line, false, false);
    EXPECT_TRUE(flat.m_subLines.IsEmpty());
    EXPECT_TRUE(flat.m_sourceParts.empty());
}

}  // namespace
