// Display groups: which group gathers a line, the catch-all group, the
// generated discount and adjustment groups with their sequences, the emitted
// heading and total lines, and what a saved root keeps.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "foundation/FileXML.h"
#include "pricing/DesignEffort.h"
#include "pricing/GroupDisplay.h"
#include "pricing/LineItem.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// Builds small trees of display groups by hand, runs them through matching, rebuilding, saving and
// emitting, and compares the results with exact labels, ids, sequences and amounts. The helpers
// create groups, members and one-unit lines, while the fixture supplies a deployment and a
// document whose current design owns a group root. Tests that need only a tree use a local root;
// those that need discounts, adjustments or totals go through the design. There the order matters:
// RebuildDisplayGroups puts the generated groups in place, CopyTotals brings the amounts to the
// root, and EmitRootLines then turns both into lines.
std::string Utf8(const CString& text) { return text.ToUtf8(); }

// Appends at the end of the parent's array and leaves m_nSequence as constructed, so array order
// is creation order until something sorts. The caller gets a plain pointer to go on filling the
// group and never deletes it.
CGroupDisplay* Group(CGroupDisplay& parent, int32_t id, const wchar_t* label, int32_t flags = kNewGroupFlags) {
    auto* group = new CGroupDisplay;
    group->m_nGroupId = id;
    group->m_strLabel = label;
    group->m_nFlags = flags;
    parent.m_subgroups.Add(group);
    return group;
}

// Copies the group's id, so that id has to be set before members are added. A type, sub or tech
// left at 0 does not tie the member to a value: the spares member below has type 0 and still takes
// a line of type 5.
CGroupDisplayMember* Member(CGroupDisplay& group, int32_t type, int32_t sub = 0, int32_t tech = 0, int32_t flags = 0) {
    auto* member = new CGroupDisplayMember;
    member->m_nGroupId = group.m_nGroupId;
    member->m_nTypeId = type;
    member->m_nSubId = sub;
    member->m_nTechId = tech;
    member->m_nFlags = flags;
    group.m_members.Add(member);
    return member;
}

// Each line counts one unit at an extended price of 10, so an expected sum shows directly how many
// lines were gathered: 20 means two.
std::unique_ptr<CLineItem> Line(int32_t type, int32_t sub = 0, int32_t kind = LINEKIND_EQUIPMENT, uint32_t flags = 0) {
    auto line = std::make_unique<CLineItem>();
    line->m_nProductTypeId = type;
    line->m_nSubTypeId = sub;
    line->m_nKind = kind;
    line->m_dwFlags = flags;
    line->m_fQuantity = 1;
    line->m_fExtPrice = 10;
    return line;
}

// Lists only the direct subgroups, in their current array order, so it checks sorting as well as
// presence. Deeper levels need a call of their own.
std::vector<std::string> Labels(const CGroupDisplay& root) {
    std::vector<std::string> out;
    for (const CGroupDisplay* group : root.m_subgroups) out.push_back(Utf8(group->m_strLabel));
    return out;
}

// Gives each test a fresh document with one design that is also the current one, reachable through
// theApp as the pricing code expects.
class DisplayGroupTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The deployment is in place before the document and the design are constructed, and the
        // design's group root later takes its "Total" group from it.
        theApp.m_pDeployment = &m_deployment;
        m_doc = std::make_unique<CVoklaDoc>();
        theApp.m_pDoc = m_doc.get();
        m_design = new CDesignEffort;
        m_doc->m_designs.Add(m_design);
        m_doc->m_pCurrentDesign = m_design;
    }
    // The document goes first, while theApp still points to the deployment. Both pointers are then
    // cleared, because the objects behind them do not outlive this fixture and the next test would
    // find them dangling.
    void TearDown() override {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }

    // Declared ahead of m_doc, so it is also destroyed after it.
    CDeployment m_deployment;
    std::unique_ptr<CVoklaDoc> m_doc;
    // Points to the design added to m_doc; usable only until TearDown resets the document.
    CDesignEffort* m_design = nullptr;
};

// --- matching ---

TEST_F(DisplayGroupTest, TheBestScoringGroupGathersTheLine) {
    CGroupDisplay root;
    CGroupDisplay* byType = Group(root, 1, L"Switches");
    Member(*byType, 5);
    CGroupDisplay* bySubtype = Group(root, 2, L"Stackable switches");
    Member(*bySubtype, 5, 3);
    CGroupDisplay* spares = Group(root, 3, L"Spares");
    Member(*spares, 0, 0, 0, GROUPMEMBER_SPARES);
    // Has the same member as the first group, so both score alike and only their order in the
    // array decides.
    CGroupDisplay* twin = Group(root, 4, L"Switches again");
    Member(*twin, 5);
    struct Case {
        const char* name;
        std::unique_ptr<CLineItem> line;
        CGroupDisplay* group;
        int score;
    };
    // A line without a subtype scores 6 on the plain type member, whose sub is 0 as well, while
    // subtype 4 gets only 5 there: equal subtypes are worth one point, even when both are 0.
    Case cases[] = {
        {"type 5, subtype 3: 6 against 5", Line(5, 3), bySubtype, 6},
        {"type 5, subtype 4: only the type fits", Line(5, 4), byType, 5},
        {"a tie goes to the earlier group", Line(5), byType, 6},
        {"a spare outscores by ten", Line(5, 4, LINEKIND_SPARE), spares, 14},
    };
    // Taken by reference because each case holds a unique_ptr and cannot be copied.
    for (Case& c : cases) {
        EXPECT_EQ(root.FindGroupForLine(*c.line), c.group) << c.name;
        CGroupDisplay* best = nullptr;
        EXPECT_EQ(root.ScoreLine(*c.line, best), c.score) << c.name;
    }
    // The spares-only member never takes other lines: type 6 goes nowhere.
    const size_t before = root.m_subgroups.GetSize();
    CGroupDisplay* misc = root.FindGroupForLine(*Line(6));
    EXPECT_EQ(size_t(root.m_subgroups.GetSize()), before + 1);
    EXPECT_EQ(Utf8(misc->m_strLabel), "Miscellaneous Parts");
}

TEST_F(DisplayGroupTest, SubgroupsAndOptionalOnlyMembersScore) {
    CGroupDisplay root;
    CGroupDisplay* top = Group(root, 1, L"Network");
    Member(*top, 5);
    CGroupDisplay* inner = Group(*top, 2, L"Optional network");
    // Same type as the parent's member, but for optional lines only. An optional line must
    // therefore score higher here than in the parent, and a plain one must not land here at all.
    Member(*inner, 5, 0, 0, GROUPMEMBER_OPTIONAL);
    CGroupDisplay* accessories = Group(root, 3, L"Accessories");
    Member(*accessories, 0, 0, 0, GROUPMEMBER_ACCESSORIES);
    EXPECT_EQ(root.FindGroupForLine(*Line(5, 0, LINEKIND_EQUIPMENT, LINEFLAG_OPTIONAL)), inner);
    EXPECT_EQ(root.FindGroupForLine(*Line(5)), top);
    EXPECT_EQ(root.FindGroupForLine(*Line(7, 0, LINEKIND_ACCESSORY)), accessories);
}

TEST_F(DisplayGroupTest, TheCatchAllGroupTakesTheNextIdAndSequenceAndEveryLaterLine) {
    CGroupDisplay* root = m_design->GetDisplayGroupRoot();  // the deployment's "Total" of 1000
    CGroupDisplay* heading = Group(*root, 7, L"Heading");
    heading->m_nSequence = 4;
    CGroupDisplay* total = root->FindById(kTotalGroupId);
    total->m_nSequence = 1000;  // total groups count 0
    // Sequence 50 is the highest outside the total itself, yet the catch-all below gets 4 + 1 = 5:
    // the groups beneath a total are passed over too.
    Group(*total, 20, L"Below a total")->m_nSequence = 50;
    CGroupDisplay* misc = root->FindGroupForLine(*Line(5));
    // Ids, unlike sequences, do count the total group: the highest is 1000, so the next is 1001.
    EXPECT_EQ(misc->m_nGroupId, 1001);
    EXPECT_EQ(misc->m_nSequence, 5);
    EXPECT_EQ(misc->m_nFlags, kNewGroupFlags);
    ASSERT_EQ(misc->m_members.GetSize(), 1);
    EXPECT_EQ(misc->m_members[0]->m_nGroupId, 1001);
    // Neither the type, the subtype nor the spare kind matches the line that created the group, so
    // its single member must accept everything. Otherwise each unmatched line would add another
    // group.
    EXPECT_EQ(root->FindGroupForLine(*Line(9, 9, LINEKIND_SPARE)), misc);
    CGroupDisplay empty;
    EXPECT_EQ(empty.FindGroupForLine(*Line(1))->m_nGroupId, 1);  // never below 1
}

TEST_F(DisplayGroupTest, SummariesGatherLinesButNotExcludedOptionalOnes) {
    // Makes sure the root exists before lines are added, since AddLineToGroupSummary does not
    // create one, as the end of this test shows.
    m_design->GetDisplayGroupRoot();
    std::unique_ptr<CLineItem> a = Line(5);
    std::unique_ptr<CLineItem> optional = Line(5, 0, LINEKIND_EQUIPMENT, LINEFLAG_OPTIONAL);
    // With this flag an optional line stays out of the summaries, so the quantity below remains 1
    // instead of 2.
    m_deployment.m_dwFlags = DEPLOY_OPTIONAL_AS_ZERO;
    m_design->AddLineToGroupSummary(*a);
    m_design->AddLineToGroupSummary(*optional);
    // No group matches type 5, so the first line creates the catch-all, with the id after the
    // total's 1000.
    const CGroupDisplay* misc = m_design->GetDisplayGroupRoot()->FindById(1001);
    ASSERT_NE(misc, nullptr);
    ASSERT_NE(misc->m_pSummary, nullptr);
    EXPECT_EQ(misc->m_pSummary->m_fQuantity, 1);
    EXPECT_EQ(Utf8(misc->m_pSummary->m_strLabel), "Miscellaneous Parts");
    CDesignEffort rootless;
    rootless.m_pDisplayGroupRoot = nullptr;
    rootless.AddLineToGroupSummary(*a);  // nothing without a root
    EXPECT_EQ(rootless.m_pDisplayGroupRoot, nullptr);
}

// --- generated groups and sequences ---

TEST_F(DisplayGroupTest, GeneratedGroupsTakeTheirPlacesAndSequences) {
    CGroupDisplay* root = m_design->GetDisplayGroupRoot();
    Group(*root, 1, L"Hardware");
    Group(*root, 2, L"Services");
    Group(*root, 1100, L"Discounts", GROUPDISPLAY_DISCOUNTS);
    Group(*root, 1300, L"Subtotal", GROUPDISPLAY_SUBTOTAL);
    Group(*root, 1400, L"Extras", GROUPDISPLAY_EXTRA);
    Group(*root, 1500, L"Shipping", GROUPDISPLAY_SHIPPING);
    Group(*root, 1600, L"Grand total", GROUPDISPLAY_GRAND_TOTAL);
    // No discount has the id 99, so the rebuild must remove this group and not merely add the
    // current ones.
    Group(*root, -99, L"Stale", GROUPDISPLAY_DISCOUNT_GROUP);  // of an earlier pricing
    auto* grouped = new CDiscount;
    grouped->m_nDiscId = 5;
    grouped->m_strLabel = L"Volume";
    grouped->m_nFlags = DISCOUNT_OWN_GROUP;
    m_design->m_discounts.Add(grouped);
    // Adds to the design's own list, from which the rebuild makes the groups; the order of the
    // calls is the order of the adjustments.
    auto addAdjustment = [&](int32_t id, const wchar_t* label, int32_t flags, double value) {
        auto* a = new CQuoteAdjustment;
        a->m_nAdjustId = id;
        a->m_strLabel = label;
        a->m_nFlags = flags;
        a->m_fValue = value;
        m_design->m_adjustments.Add(a);
    };
    addAdjustment(1, L"A", 0, 10);
    addAdjustment(2, L"B", ADJUSTMENT_SECOND_TOTAL, 20);
    addAdjustment(3, L"Cost", ADJUSTMENT_COST, 5);
    m_design->RebuildDisplayGroups();
    // "Total" was in the root before the others were appended, yet it comes third here: the
    // rebuild sorts by sequence.
    EXPECT_EQ(Labels(*root), (std::vector<std::string>{"Hardware", "Services", "Total", "Discounts", "Volume",
                                                        "Subtotal", "Extras", "A", "Shipping", "B", "Grand total"}));
    std::vector<int32_t> sequences;
    for (const CGroupDisplay* group : root->m_subgroups) sequences.push_back(group->m_nSequence);
    // Volume gets 1200, between Discounts and Subtotal. A gets 1401, just behind Extras, while B
    // belongs to the second total and gets 1502, behind Shipping.
    EXPECT_EQ(sequences, (std::vector<int32_t>{1, 2, 1000, 1100, 1200, 1300, 1400, 1401, 1500, 1502, 1600}));
    // A generated group's id is the negated id of its source: discount 5 becomes -5 and adjustment
    // 2 becomes -2, which keeps them apart from the positive ids of configured groups.
    EXPECT_EQ(root->FindById(-5)->m_nFlags, GROUPDISPLAY_DISCOUNT_GROUP);
    EXPECT_EQ(root->FindById(-2)->m_fAmount, 20);
    EXPECT_EQ(root->FindById(-3), nullptr);  // a cost adjustment has no line
    EXPECT_EQ(root->FindById(-99), nullptr);

    const std::vector<std::string> before = Labels(*root);
    // Written, the root keeps none of them; read and priced, they are back.
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    root->Write(out);
    out.Close();
    // Copied into a string that stays alive through the reading below, where the reader is given
    // its data directly.
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    EXPECT_EQ(text.find("Volume"), std::string::npos);
    // Searched with its tags, because a bare "A" would also turn up inside other text.
    EXPECT_EQ(text.find("<LABEL>A</LABEL>"), std::string::npos);
    CFileXML in(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    // Moves forward to the group's opening tag, where Read takes over; the loop also ends when the
    // input runs out.
    while (in.NextTag() && !in.IsTag("DISPLAYGROUP")) {
    }
    auto* read = new CGroupDisplay;
    read->Read(in);
    // Eleven groups less the three generated ones: Volume, A and B.
    EXPECT_EQ(read->m_subgroups.GetSize(), 8);
    // From here on the design holds the tree just read, so the checks ask the design for its root
    // and no longer use the local pointer. The discounts and adjustments are still in the design,
    // which is what lets the rebuild restore their groups.
    m_design->m_pDisplayGroupRoot = read;
    m_design->RebuildDisplayGroups();
    EXPECT_EQ(Labels(*m_design->GetDisplayGroupRoot()), before);
    EXPECT_NE(m_design->GetDisplayGroupRoot()->FindById(-5), nullptr);
    EXPECT_EQ(m_design->GetDisplayGroupRoot()->m_subgroups.GetSize(), 11);
}

TEST_F(DisplayGroupTest, SortingIsStableAndReachesEveryLevel) {
    CGroupDisplay root;
    CGroupDisplay* b = Group(root, 1, L"b");
    b->m_nSequence = 2;
    // Shares sequence 1 with the next group, so only a stable sort is sure to keep a1 ahead of a2.
    Group(root, 2, L"a1")->m_nSequence = 1;
    Group(root, 3, L"a2")->m_nSequence = 1;
    Group(*b, 4, L"y")->m_nSequence = 9;
    Group(*b, 5, L"x")->m_nSequence = 3;
    root.SortBySequence();
    EXPECT_EQ(Labels(root), (std::vector<std::string>{"a1", "a2", "b"}));
    EXPECT_EQ(Labels(*b), (std::vector<std::string>{"x", "y"}));
    // Starts after the number passed in and returns the last one given: a1 is 1, a2 is 2, b is 3,
    // x is 4 and y is 5.
    EXPECT_EQ(root.RenumberSequences(0), 5);
    EXPECT_EQ(b->m_subgroups[0]->m_nSequence, 4);  // depth first: b is 3, its subgroups 4 and 5
}

// --- emitting ---

TEST_F(DisplayGroupTest, HeadingsGoToTheGroupListIndentedAndTotalsToTheLines) {
    CGroupDisplay root;
    // Flags of 0 leave it to the content whether a heading appears. This group has none of its own
    // and is listed only because Switches below it does.
    CGroupDisplay* hardware = Group(root, 1, L"Hardware", 0);
    CGroupDisplay* switches = Group(*hardware, 2, L"Switches", 0);
    switches->m_pSummary = new CLineItemSummary;
    switches->m_pSummary->AddLine(*Line(5));
    // Its sum takes in every level beneath it: 10 from One plus 10 from Two, which is nested
    // inside One, gives the 20 checked below.
    CGroupDisplay* summed = Group(root, 3, L"All summed", GROUPDISPLAY_SUM_SUBGROUPS);
    CGroupDisplay* part1 = Group(*summed, 4, L"One", 0);
    part1->m_pSummary = new CLineItemSummary;
    part1->m_pSummary->AddLine(*Line(5));
    CGroupDisplay* part2 = Group(*part1, 5, L"Two", 0);
    part2->m_pSummary = new CLineItemSummary;
    part2->m_pSummary->AddLine(*Line(6));
    Group(root, 6, L"Empty", 0);  // no content: no heading
    // Just as empty as the group before it, but the default flags keep its heading in the list.
    Group(root, 7, L"Shown empty");
    Group(root, kTotalGroupId, L"Total", GROUPDISPLAY_TOTAL);
    Group(root, 1300, L"Nothing", GROUPDISPLAY_SUBTOTAL)->m_nFlags = GROUPDISPLAY_SUBTOTAL;

    // Set by hand, as there is no design to copy totals from. The total lines take their price
    // from here, while the quantity of 3 is counted from the summaries during the emission.
    root.m_fPriceTotal = 30;
    CTypedPtrArray<CLineItem> groupLines;
    CTypedPtrArray<CLineItem> lines;
    root.EmitRootLines(&groupLines, lines, false);
    std::vector<std::string> labels;
    // The cast relies on every entry of the group list being a summary, total lines included. Each
    // nesting level adds ten spaces to the label.
    for (const CLineItem* line : groupLines) labels.push_back(Utf8(static_cast<const CLineItemSummary*>(line)->m_strLabel));
    EXPECT_EQ(labels, (std::vector<std::string>{"Hardware", "          Switches", "All summed", "          One",
                                                 "                    Two", "Shown empty", "Total", "Nothing"}));
    // Hardware has no lines of its own and no sum: an empty heading.
    EXPECT_EQ(groupLines[0]->m_dwDisplayGroupFlags, GROUPLINE_EMPTY_HEADING);
    EXPECT_EQ(groupLines[1]->m_nDisplayGroupId, 2);
    EXPECT_NEAR(groupLines[2]->m_fExtPrice, 20, 1e-9);  // One and Two
    EXPECT_EQ(groupLines[2]->m_dwDisplayGroupFlags, 0u);
    EXPECT_EQ(switches->m_pSummary, nullptr);  // moved to the list
    EXPECT_EQ(root.m_fQuantityTotal, 3);
    // Total and Nothing both get a line because the price total is 30; once it is set to 0 further
    // down, both disappear.
    ASSERT_EQ(lines.GetSize(), 2);
    EXPECT_EQ(Utf8(lines[0]->m_strDescription), "Total");
    EXPECT_EQ(lines[0]->m_fQuantity, 3);
    EXPECT_NEAR(lines[0]->GetNetExtendedPrice(false), 30, 1e-9);
    EXPECT_EQ(lines[0]->m_nDisplayGroupId, kTotalGroupId);

    // Without a group list only total lines are made; zero ones without 0x4 are left out.
    root.m_fPriceTotal = 0;
    CTypedPtrArray<CLineItem> siteLines;
    root.EmitRootLines(nullptr, siteLines, false);
    EXPECT_TRUE(siteLines.IsEmpty());
}

TEST_F(DisplayGroupTest, TheGrandTotalAddsEveryAmountOfTheQuote) {
    m_design->m_fPriceTotal = 1000;          // P
    m_design->m_fPriceReductionTotal = 100;  // R
    m_design->m_fDiscountTotal = 50;         // D
    m_design->m_fAdjustmentsTotal1 = 7;      // A1
    m_design->m_fShippingCharge = 11;        // S
    m_design->m_fAdjustmentsTotal2 = 13;     // A2
    m_design->m_fCostTotal = 600;
    CGroupDisplay* root = m_design->GetDisplayGroupRoot();
    // Added out of order on purpose of the check on labels below, which expects them sorted by the
    // rebuild.
    Group(*root, 1100, L"Quote discount", GROUPDISPLAY_DISCOUNTS);
    Group(*root, 1600, L"Grand total", GROUPDISPLAY_GRAND_TOTAL);
    Group(*root, 1400, L"Extras", GROUPDISPLAY_EXTRA);
    Group(*root, 1300, L"Subtotal", GROUPDISPLAY_SUBTOTAL);
    auto* whole = new CDiscount;
    whole->m_nApplyTo = DISCOUNT_APPLY_QUOTE;
    whole->m_nType = DISCOUNT_TYPE_PERCENT;
    whole->m_fValue = 10;  // of P - R - D = 850: G = 85
    m_design->m_discounts.Add(whole);
    m_design->RebuildDisplayGroups();
    // Must come before the emission, which works from the amounts held by the root.
    root->CopyTotals(m_design);
    CTypedPtrArray<CLineItem> groupLines;
    CTypedPtrArray<CLineItem> lines;
    root->EmitRootLines(&groupLines, lines, false);
    std::vector<std::string> labels;
    for (const CLineItem* line : lines) labels.push_back(Utf8(line->m_strDescription));
    // No extra amounts: that line is left out.
    ASSERT_EQ(labels, (std::vector<std::string>{"Total", "Quote discount", "Subtotal", "Grand total"}));
    EXPECT_NEAR(lines[1]->m_fDiscount, 85, 1e-9);
    // The subtotal's net price is P - R = 900, before any discount; its discount field holds D + G
    // = 50 + 85 = 135 separately.
    EXPECT_NEAR(lines[2]->GetNetExtendedPrice(false), 900, 1e-9);
    EXPECT_NEAR(lines[2]->m_fDiscount, 135, 1e-9);
    const CLineItem* grand = lines[3];
    // Comes to 796; the 0 stands for the absent extra amounts.
    EXPECT_NEAR(grand->GetNetExtendedPrice(false), 1000 - 100 - 50 - 85 + 0 + 11 + 7 + 13, 1e-9);
    // Shipping and both adjustment totals: 11 + 7 + 13 = 31. The same 31 is added to the cost
    // below, 600 + 31 = 631.
    EXPECT_NEAR(grand->m_fGroupAmountB, 31, 1e-9);
    EXPECT_NEAR(grand->m_fExtCost, 631, 1e-9);
    EXPECT_NEAR(m_design->m_fDiscountGroupTotal, 85, 1e-9);  // the group-list pass hands it on
}

TEST_F(DisplayGroupTest, ASitesPassMarksWhatCannotBeAllocated) {
    CGroupDisplay* root = m_design->GetDisplayGroupRoot();
    m_design->m_fShippingCharge = 15;
    Group(*root, 1500, L"Shipping", GROUPDISPLAY_SHIPPING);
    Group(*root, 1600, L"Grand total", GROUPDISPLAY_GRAND_TOTAL);
    auto* adjustment = new CQuoteAdjustment;
    adjustment->m_nAdjustId = 3;
    adjustment->m_strLabel = L"Install";
    adjustment->m_fValue = 40;
    m_design->m_adjustments.Add(adjustment);
    m_design->RebuildDisplayGroups();
    root->CopyTotals(nullptr);
    // Set after CopyTotals so that the call cannot overwrite it. It stands for the one amount
    // known for a site, and the only one printed as a price below.
    root->m_fPriceTotal = 100;
    CTypedPtrArray<CLineItem> siteLines;
    root->EmitRootLines(nullptr, siteLines, true);
    std::vector<std::string> texts;
    for (const CLineItem* line : siteLines)
        texts.push_back(Utf8(line->m_strDescription) + "=" + Utf8(line->GetColumnText(15, 840, 0, 0)));
    // Install has no second-total flag, so it is placed ahead of Shipping. The grand total cannot
    // be given either, since it would include the two amounts that have no share per site.
    EXPECT_EQ(texts, (std::vector<std::string>{"Total=$100.00", "Install=[can't allocate]", "Shipping=[can't allocate]",
                                                "Grand total=..."}));
    // The single site takes the quote's own amounts.
    root->CopyTotals(m_design);
    CTypedPtrArray<CLineItem> single;
    root->EmitRootLines(nullptr, single, false);
    for (const CLineItem* line : single) EXPECT_EQ(line->m_dwDisplayGroupFlags & 0x18000u, 0u);
}

}  // namespace
