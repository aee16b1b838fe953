// The per-site quote lists made from priced lines: which lines are quoted, the
// shares a part gets from the priced lines that hold it, the dependence text,
// and the site options that merge, rebuild, roll up and rename the lines.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog/Part.h"
#include "foundation/AppState.h"
#include "foundation/Deployment.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/User.h"
#include "project/VoklaDoc.h"
#include "rules/RuleLogic.h"
#include "support/QuoteDocument.h"
#include "support/Support.h"
#include "support/TestDesignSet.h"

using namespace testsupport;

namespace {

std::string Utf8(const CString& text) { return text.ToUtf8(); }

// A test scripts the design set's built lines with Build, prices their parts with Priced and then
// calls BuildSiteLines, which joins the two into the set's quote lines. The link between a built
// line and its price is the part object itself, so both sides must hold the same CPart or a copy
// that names it.
class QuoteLinesTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        theApp.m_pDeployment = &m_deployment;
        theApp.m_pUser = &m_user;
        m_design = testsupport::OpenQuoteDocument(m_doc);
        // The flags are cleared because a new header can bring its own defaults, such as the merge
        // mode that client 125 gets. Each test then sets only the flags it is about.
        m_design->m_dwVelkTsFlag = 0;
        m_design->m_dwQuoteFlags = 0;
        // The site makes its design set through this factory, which is what makes the cast to
        // CTestDesignSet below valid.
        m_site = new CSite(&CTestDesignSet::Make);
        m_site->m_nSiteId = 1;
        m_doc->m_sites.Add(m_site);
        m_set = static_cast<CTestDesignSet*>(m_site->m_pDesignSet);
    }
    // The document goes first, while the items its parts point to and the deployment still exist,
    // as those are members of the fixture. The global pointers are cleared because these members
    // end with the test.
    void TearDown() override {
        m_doc.reset();
        theApp.m_pDoc = nullptr;
        theApp.m_pUser = nullptr;
        theApp.m_pDeployment = nullptr;
        AppFixture::TearDown();
    }
    // Number and description follow from the id, so part 10 is "KQ-10" and "Part 10", the texts
    // the tests compare. Both owner fields get the same item.
    CPart* Part(int32_t partId, double quantity, CEquipment* owner, int32_t kind = LINEKIND_EQUIPMENT) {
        auto* part = new CPart;
        part->m_nPartId = partId;
        part->m_strPartNumber.Format(L"KQ-%d", partId);
        part->m_strDescription.Format(L"Part %d", partId);
        part->m_fLineQuantity = quantity;
        part->m_pLineOwner = owner;
        part->m_pLineSecondaryOwner = owner;
        part->m_nLineKind = kind;
        return part;
    }
    // A built line of one part owned by a new item.
    CLineItem* Built(int32_t partId, double quantity, int32_t kind = LINEKIND_EQUIPMENT) {
        // Each call adds a new item, so two lines made here never have the same owner. Tests that
        // need a common owner create the item themselves and use Part directly.
        return new CLineItem(Part(partId, quantity, &m_items.emplace_back(), kind), m_site, 0);
    }
    // The design set's built lines, made now.
    CTypedPtrArray<CLineItem>& Build(std::function<void(CTypedPtrArray<CLineItem>&)> script) {
        // The script stays stored in the set after the call. The returned reference is the set's
        // own array, and the tests price and change its lines before BuildSiteLines reads them.
        m_set->m_buildLines = std::move(script);
        return *m_set->GetLineItems(LINEITEMS_BUILT);
    }
    // A price line holding the given parts at a unit price.
    CLineItem* Priced(std::vector<CPart*> parts, double unitPrice, uint32_t flags = 0) {
        // Id and texts come from the first part, so the list must not be empty. The quantity is
        // the sum over the parts and the extended price follows from it: 3 units at 100 give 300.
        // Lines are added in call order, and that is the order in which a split part gets its
        // shares.
        auto* line = new CLineItem;
        line->m_nPartId = parts.front()->m_nPartId;
        line->m_strPartNumber = parts.front()->m_strPartNumber;
        line->m_strDescription = parts.front()->m_strDescription;
        line->m_dwFlags = flags;
        for (CPart* part : parts) {
            // The parts are added as not owned, since they normally belong to a built line. A test
            // that passes in its own copy sets m_bOwned on the returned line afterwards.
            line->AddSourcePart(part, false);
            line->m_fQuantity += part->m_fLineQuantity;
        }
        line->m_fExtPrice = unitPrice * line->m_fQuantity;
        m_design->m_priceLines.Add(line);
        return line;
    }
    std::vector<CLineItem*> SiteLines() const {
        std::vector<CLineItem*> out;
        // The quote lines also hold entries that carry display group flags, and these are skipped.
        // The pointers belong to the set, so the tests fetch them again after each BuildSiteLines.
        for (CLineItem* line : m_set->m_quoteLines)
            if (line->m_dwDisplayGroupFlags == 0) out.push_back(line);
        return out;
    }

    CDeployment m_deployment;
    CUser m_user;
    std::unique_ptr<CVoklaDoc> m_doc;
    CDesignEffort* m_design = nullptr;
    CSite* m_site = nullptr;
    CTestDesignSet* m_set = nullptr;
    // A deque, because parts keep pointers to these items and adding at its end does not move the
    // ones already there, as a vector could.
    std::deque<CEquipment> m_items;
};

TEST_F(QuoteLinesTest, WhichLinesAreQuoted) {
    struct Case {
        const char* name;
        int32_t partId, kind;
        uint32_t lineFlags, quoteFlags, userPreferences;
        bool quoted;
    };
    const uint32_t included = LINEFLAG_INCLUDED;
    // The two flags for included lines divide the work by kind: one leaves out lines of kind
    // LINEKIND_INCLUDED_PART, the other the included lines of other kinds, and neither touches the
    // other's. A line counts as included only with the full LINEFLAG_INCLUDED value;
    // LINEFLAG_PRICE_INCLUDED alone is not enough.
    const Case cases[] = {
        {"a plain line", 10, LINEKIND_EQUIPMENT, 0, 0, 0, true},
        {"not for the quote", 10, LINEKIND_EQUIPMENT, LINEFLAG_NOT_FOR_QUOTE, 0, 0, false},
        {"a generic cable", 3, LINEKIND_CABLE, 0, 0, 0, false},
        {"a generic cable the user quotes", 3, LINEKIND_CABLE, 0, 0, USERPREF_GENERIC_CABLES_QUOTED, true},
        {"an included part", 10, LINEKIND_INCLUDED_PART, included, 0, 0, true},
        {"included parts left out", 10, LINEKIND_INCLUDED_PART, included, QUOTEFLAG_NO_INCLUDED_PARTS, 0, false},
        {"an included line kept", 10, LINEKIND_PLUGIN, included, QUOTEFLAG_NO_INCLUDED_PARTS, 0, true},
        {"included lines left out", 10, LINEKIND_PLUGIN, included, QUOTEFLAG_NO_INCLUDED_LINES, 0, false},
        {"a part line is not an included line", 10, LINEKIND_INCLUDED_PART, included, QUOTEFLAG_NO_INCLUDED_LINES, 0,
         true},
        {"half included is not included", 10, LINEKIND_PLUGIN, LINEFLAG_PRICE_INCLUDED, QUOTEFLAG_NO_INCLUDED_LINES, 0,
         true},
        {"optional", 10, LINEKIND_EQUIPMENT, LINEFLAG_OPTIONAL, 0, 0, true},
        {"optional left out", 10, LINEKIND_EQUIPMENT, LINEFLAG_OPTIONAL, QUOTEFLAG_NO_OPTIONAL, 0, false},
    };
    for (const Case& c : cases) {
        CLineItem line;
        line.m_nPartId = c.partId;
        line.m_nKind = c.kind;
        line.m_dwFlags = c.lineFlags;
        // Quote flags and user preferences are both written in every round, so no case inherits a
        // setting from the one before.
        m_design->m_dwQuoteFlags = c.quoteFlags;
        m_user.m_dwPreferences = c.userPreferences;
        EXPECT_EQ(m_design->IsLineQuoted(line), c.quoted) << c.name;
    }
    theApp.m_pUser = nullptr;  // no user: generic cables are not quoted
    CLineItem cable;
    cable.m_nPartId = 3;
    EXPECT_FALSE(m_design->IsLineQuoted(cable));
}

TEST_F(QuoteLinesTest, TheDeploymentsLineFiltersLeaveMatchingLinesOut) {
    // A line is left out only when every field set in the filter matches. Here type 5 and
    // manufacturer 101 both match at first, and changing the manufacturer to 102 is enough to have
    // the line quoted again.
    auto* filter = new CLineFilter;
    filter->m_nProductTypeId = 5;
    filter->m_nManufacturerId = 101;
    m_deployment.m_lineFilters.Add(filter);
    CLineItem line;
    line.m_nPartId = 10;
    line.m_nProductTypeId = 5;
    line.m_nManufacturerId = 101;
    EXPECT_FALSE(m_design->IsLineQuoted(line));
    line.m_nManufacturerId = 102;
    EXPECT_TRUE(m_design->IsLineQuoted(line));
    // A 0 in the filter matches any value, so manufacturer 102 no longer stands in the way and the
    // part id decides: 10 is quoted, 11 is not. The filter is changed after it was added, so the
    // check has to read it anew on each call.
    filter->m_nManufacturerId = 0;
    filter->m_nPartId = 11;
    EXPECT_TRUE(m_design->IsLineQuoted(line));
    line.m_nPartId = 11;
    EXPECT_FALSE(m_design->IsLineQuoted(line));
}

TEST_F(QuoteLinesTest, APartSplitOverSeveralPricedLinesGivesEachShareInOrder) {
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) { out.Add(Built(10, 5)); });
    CPart* part = built[0]->m_sourceParts[0].m_pPart;
    // The engine's copies of the part: 3 units at 100, 2 at 80.
    auto* first = new CPart(*part);
    first->m_fLineQuantity = 3;
    first->m_bLineCopy = true;
    first->m_pLineCopyOf = part;
    auto* second = new CPart(*first);
    second->m_fLineQuantity = 2;
    CLineItem* a = Priced({first}, 100);
    CLineItem* b = Priced({second}, 80);
    // No built line holds the copies, so their price lines are marked as the holders.
    a->m_sourceParts[0].m_bOwned = b->m_sourceParts[0].m_bOwned = true;
    // Each call moves on to the next price line that holds the part and ends with null. The answer
    // therefore depends on the calls made before, and the build below still has to find both
    // shares after this search has run out.
    EXPECT_EQ(m_design->FindLineBySourcePart(part), a);
    EXPECT_EQ(m_design->FindLineBySourcePart(part), b);
    EXPECT_EQ(m_design->FindLineBySourcePart(part), nullptr);

    m_design->BuildSiteLines(m_site, false);
    const std::vector<CLineItem*> lines = SiteLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->m_fQuantity, 3);
    EXPECT_NEAR(lines[0]->GetNetExtendedPrice(false), 300, 1e-9);
    EXPECT_EQ(lines[1]->m_fQuantity, 2);
    EXPECT_NEAR(lines[1]->GetNetExtendedPrice(false), 160, 1e-9);
    EXPECT_EQ(lines[0]->m_nSiteId, 1);
    ASSERT_EQ(lines[0]->m_sourceParts.size(), 1u);
    // The share's part is a copy, but it still leads back to the same item as the design's part.
    EXPECT_EQ(lines[0]->m_sourceParts[0].m_pPart->m_pLineOwner, part->m_pLineOwner);
    // Merge mode 1 takes both shares into one line only when their unit prices agree.
    m_design->m_dwQuoteFlags = 1u << kMergeModeShift;
    // The unit prices are 300 / 3 = 100 and 160 / 2 = 80, so the shares stay apart.
    m_design->BuildSiteLines(m_site, false);
    EXPECT_EQ(SiteLines().size(), 2u);
    // 200 / 2 = 100 now equals the first share's unit price, and the two become one line of 3 + 2
    // = 5 units.
    b->m_fExtPrice = 200;
    m_design->BuildSiteLines(m_site, false);
    ASSERT_EQ(SiteLines().size(), 1u);
    EXPECT_EQ(SiteLines()[0]->m_fQuantity, 5);
}

// The quote's lines hold the priced parts themselves, kept alive by whichever
// holder goes last: the built lines, the price lines or the quote's copies.
TEST_F(QuoteLinesTest, QuoteLinesShareTheirPartsAndOutliveTheirSources) {
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) {
        CEquipment& owner = m_items.emplace_back();
        auto* top = new CLineItem(Part(10, 1, &owner), m_site, 0);
        top->m_subLines.Add(new CLineItem(Part(20, 2, &owner, LINEKIND_PLUGIN), m_site, 0));
        out.Add(top);
        out.Add(Built(11, 5));
    });
    // The addresses are noted before the build, because the checks below are about identity: the
    // quote lines must hold these very objects and not equal copies.
    CPart* whole = built[0]->m_sourceParts[0].m_pPart;
    CPart* plugin = built[0]->m_subLines[0]->m_sourceParts[0].m_pPart;
    CPart* split = built[1]->m_sourceParts[0].m_pPart;
    Priced({whole}, 100);
    Priced({plugin}, 30);
    // The engine's own copy of part 11 for 3 of its 5 units, the design's part for the rest.
    auto* copy = new CPart(*split);
    copy->m_fLineQuantity = 3;
    copy->m_bLineCopy = true;
    copy->m_pLineCopyOf = split;
    Priced({copy}, 10)->m_sourceParts[0].m_bOwned = true;
    Priced({split}, 8);
    m_design->BuildSiteLines(m_site, false);
    std::vector<CLineItem*> lines = SiteLines();
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(lines[0]->m_subLines.GetSize(), 1);
    EXPECT_EQ(lines[0]->m_sourceParts[0].m_pPart, whole);
    EXPECT_EQ(lines[0]->m_subLines[0]->m_sourceParts[0].m_pPart, plugin);
    EXPECT_EQ(lines[1]->m_sourceParts[0].m_pPart, copy);
    EXPECT_EQ(lines[2]->m_sourceParts[0].m_pPart, split);

    // A copy of the site's lines, as the quote gathers them, shares the same parts.
    std::unique_ptr<CLineItem> gathered(lines[0]->CopySharingParts());
    ASSERT_EQ(gathered->m_subLines.GetSize(), 1);
    EXPECT_EQ(gathered->m_sourceParts[0].m_pPart, whole);
    EXPECT_EQ(gathered->m_subLines[0]->m_sourceParts[0].m_pPart, plugin);
    EXPECT_EQ(gathered->GetSourceOwner(false), whole->m_pLineOwner);

    // The sources go first; every holder left still reads its parts.
    m_set->m_builtLines.RemoveAll();
    m_design->m_priceLines.RemoveAll();
    EXPECT_EQ(Utf8(lines[1]->m_sourceParts[0].m_pPart->m_strPartNumber), "KQ-11");
    EXPECT_EQ(lines[1]->m_sourceParts[0].m_pPart->m_fLineQuantity, 3);
    // The design's part still says 5 although 3 of its units were priced through the copy:
    // splitting does not change the part's own quantity.
    EXPECT_EQ(lines[2]->m_sourceParts[0].m_pPart->m_fLineQuantity, 5);
    // This also ends the lines in the local vector, and the gathered copy is now the last holder
    // of parts 10 and 20.
    m_set->m_quoteLines.RemoveAll();
    EXPECT_EQ(Utf8(gathered->m_sourceParts[0].m_pPart->m_strDescription), "Part 10");
    EXPECT_EQ(gathered->m_subLines[0]->m_sourceParts[0].m_pPart->m_fLineQuantity, 2);
    EXPECT_EQ(gathered->GetQuantity(true, true), 3);  // its own unit and the plug-in's two
}

// Each built line's quote lines are merged as soon as they are made; a site
// rebuilt in order merges the whole list afterwards. Both give the same lines,
// amounts and totals, to the last bit.
TEST_F(QuoteLinesTest, LinesMergedAsTheyAreMadeEqualTheWholeListMerged) {
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) {
        // Three items each have a part 10 with plug-ins below it, 2, 2 and 3 of them, and next to
        // it a line of part 11 with 1, 2 and 3 units.
        for (int i = 0; i < 3; ++i) {
            CEquipment& owner = m_items.emplace_back();
            auto* top = new CLineItem(Part(10, 1, &owner), m_site, 0);
            top->m_subLines.Add(new CLineItem(Part(20, i == 2 ? 3 : 2, &owner, LINEKIND_PLUGIN), m_site, 0));
            out.Add(top);
            out.Add(Built(11, i + 1));
        }
    });
    for (CLineItem* line : built) {
        // Prices such as 100.1, 7.3 and 30.7 have no exact binary form, so adding them in a
        // different order could change the last bits of a total. Round numbers would hide that.
        Priced({line->m_sourceParts[0].m_pPart}, line->m_nPartId == 10 ? 100.1 : 7.3);
        for (CLineItem* sub : line->m_subLines) Priced({sub->m_sourceParts[0].m_pPart}, 30.7);
    }
    // Writes a line and, indented by one more space, its sub-lines, so that a difference in
    // nesting shows as well as one in amounts. The number of source parts at the end tells how
    // many parts were merged into the line. It is a std::function so that the lambda can call
    // itself.
    std::function<std::string(const CLineItem&, int)> dump = [&](const CLineItem& line, int depth) {
        std::string text = std::string(size_t(depth), ' ') + Utf8(line.m_strLineNumber) + " " +
                           Utf8(line.m_strPartNumber) + " " + Utf8(line.m_strDescription) + " " +
                           std::to_string(line.m_fQuantity) + " " + std::to_string(line.m_fExtPrice) + " " +
                           std::to_string(line.m_sourceParts.size()) + "\n";
        for (const CLineItem* sub : line.m_subLines) text += dump(*sub, depth + 1);
        return text;
    };
    auto siteText = [&](uint32_t velkFlags) {
        m_design->m_dwVelkTsFlag = velkFlags;
        // Passing true gives the display group root the site's own totals. With false a single
        // site leaves the price total there at 0, as the roll-up test shows.
        m_design->BuildSiteLines(m_site, true);
        std::string text;
        for (const CLineItem* line : SiteLines()) text += dump(*line, 0);
        const CGroupDisplay& root = *m_design->GetDisplayGroupRoot();
        return std::make_pair(text, std::vector<double>{root.m_fPriceTotal, root.m_fCostTotal, root.m_fDiscountTotal,
                                                        root.m_fPriceReductionTotal});
    };
    for (const uint32_t flagComp : {0u, FLAGCOMP_ROLL_UP}) {
        m_design->m_dwFlagComp = flagComp;
        const auto atOnce = siteText(0);
        const auto wholeList = siteText(0x1);
        EXPECT_EQ(atOnce.first, wholeList.first) << flagComp;
        // The line text shows amounts to six decimals, while the totals are compared here as
        // doubles, without any tolerance.
        EXPECT_EQ(atOnce.second, wholeList.second) << flagComp;
        // The first two items' lines merge; the third's plug-in count keeps it apart.
        EXPECT_EQ(SiteLines().size(), 3u) << atOnce.first;
    }
}

TEST_F(QuoteLinesTest, ALinePricedFromAMissingItemShowsTheDependence) {
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) {
        out.Add(Built(10, 1));
        out.Add(Built(11, 1));
    });
    // The flag is set on the price line only. It is what replaces the description, and it must
    // also reach the quote line, while the neighbour without it keeps its own text.
    Priced({built[0]->m_sourceParts[0].m_pPart}, 100, LINEFLAG_CONFIG_ERROR);
    Priced({built[1]->m_sourceParts[0].m_pPart}, 50);
    m_design->BuildSiteLines(m_site, false);
    const std::vector<CLineItem*> lines = SiteLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Utf8(lines[0]->m_strDescription), "Pricing is dependent on an item that is not included in quote!");
    EXPECT_TRUE(lines[0]->m_dwFlags & LINEFLAG_CONFIG_ERROR);
    EXPECT_EQ(Utf8(lines[1]->m_strDescription), "Part 11");
    // A built line that is an error line itself keeps the priced description.
    built[0]->m_dwFlags |= LINEFLAG_CONFIG_ERROR;
    m_design->BuildSiteLines(m_site, false);
    EXPECT_EQ(Utf8(SiteLines()[0]->m_strDescription), "Part 10");
}

TEST_F(QuoteLinesTest, SubLinesFollowTheirLineAndCanRollUp) {
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) {
        CEquipment& owner = m_items.emplace_back();
        auto* top = new CLineItem(Part(10, 1, &owner), m_site, 0);
        top->m_subLines.Add(new CLineItem(Part(20, 2, &owner, LINEKIND_PLUGIN), m_site, 0));
        out.Add(top);
    });
    // Line and sub-line are priced separately. The total with sub-lines is 100 + 2 * 30 = 160.
    Priced({built[0]->m_sourceParts[0].m_pPart}, 100);
    Priced({built[0]->m_subLines[0]->m_sourceParts[0].m_pPart}, 30);
    m_design->BuildSiteLines(m_site, false);
    ASSERT_EQ(SiteLines().size(), 1u);
    CLineItem* top = SiteLines()[0];
    ASSERT_EQ(top->m_subLines.GetSize(), 1);
    EXPECT_EQ(top->m_subLines[0]->m_nKind, LINEKIND_PLUGIN);
    EXPECT_NEAR(top->GetNetExtendedPrice(true), 160, 1e-9);
    EXPECT_NEAR(m_design->GetDisplayGroupRoot()->m_fPriceTotal, 0, 1e-9);  // the single site took the quote's

    m_design->m_dwFlagComp = FLAGCOMP_ROLL_UP;
    m_design->BuildSiteLines(m_site, true);
    top = SiteLines()[0];
    EXPECT_NEAR(top->GetNetExtendedPrice(false), 160, 1e-9);
    EXPECT_EQ(top->m_subLines[0]->GetNetExtendedPrice(false), 0);
    EXPECT_NEAR(m_design->GetDisplayGroupRoot()->m_fPriceTotal, 160, 1e-9);  // the site's own
}

TEST_F(QuoteLinesTest, SiteOptionsRebuildMergeAndRenameTheLines) {
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) {
        out.Add(Built(10, 1));
        out.Add(Built(11, 1));
        out.Add(Built(10, 2));
    });
    for (CLineItem* line : built) Priced({line->m_sourceParts[0].m_pPart}, 10);
    // Merge mode 1 without merging back: one line per priced line of the
    // same unit price, in order.
    m_design->m_dwQuoteFlags = 1u << kMergeModeShift;
    // With this flag the site's lines are rebuilt in order. The two lines of part 10 have
    // different owners but the same unit price, so they become one line of 1 + 2 = 3 units at the
    // place of the first, before part 11.
    m_design->m_dwVelkTsFlag = 0x1;
    m_design->BuildSiteLines(m_site, false);
    std::vector<std::string> order;
    for (const CLineItem* line : SiteLines()) order.push_back(Utf8(line->m_strPartNumber));
    EXPECT_EQ(order, (std::vector<std::string>{"KQ-10", "KQ-11"}));
    EXPECT_EQ(SiteLines()[0]->m_fQuantity, 3);
    m_deployment.m_dwFlags = DEPLOY_MERGE_REBUILT_LINES;
    m_design->BuildSiteLines(m_site, false);
    EXPECT_EQ(SiteLines().size(), 2u);

    // Core-part pricing texts after the merge.
    m_deployment.m_dwFlags = 0;
    m_design->m_dwQuoteFlags = 0;
    m_design->m_dwDesignFlags = DESIGNFLAG_MERGE_AFTER_CORE;
    // The second price line belongs to part 11, as Priced was called in the order of the built
    // lines. Its part number is the one that appears in the added text.
    m_design->m_priceLines[1]->m_bCorePartPricing = 1;
    m_design->m_priceLines[1]->m_strPartNumber = L"KQ-CORE";
    m_design->BuildSiteLines(m_site, false);
    bool renamed = false;
    // The text is searched for in all lines, so the check does not depend on where the merge puts
    // the renamed one.
    for (const CLineItem* line : SiteLines())
        renamed |= Utf8(line->m_strDescription).find("  [KQ-CORE based pricing]") != std::string::npos;
    EXPECT_TRUE(renamed);
}

TEST_F(QuoteLinesTest, TheKestraneClientMergesEachLineAsItIsAdded) {
    SetClientId(125);
    // Made after the client id is set, because the merge mode is a default that the new header
    // takes from it. The fixture's design already exists and had its flags cleared, so the
    // header's flags are copied to it.
    CDesignEffort header;  // a new header of client 125 has merge mode 1
    EXPECT_EQ(header.GetMergeMode(), 1u);
    m_design->m_dwQuoteFlags = header.m_dwQuoteFlags;
    // One item owns the first two lines, which is what lets them merge into 1 + 2 = 3 units. The
    // third has the same part and unit price but an item of its own, and stays a separate line of
    // 4.
    CEquipment& owner = m_items.emplace_back();
    CTypedPtrArray<CLineItem>& built = Build([&](CTypedPtrArray<CLineItem>& out) {
        out.Add(new CLineItem(Part(10, 1, &owner), m_site, 0));
        out.Add(new CLineItem(Part(10, 2, &owner), m_site, 0));
        out.Add(Built(10, 4));  // another owner
    });
    for (CLineItem* line : built) Priced({line->m_sourceParts[0].m_pPart}, 10);
    m_design->BuildSiteLines(m_site, false);
    const std::vector<CLineItem*> lines = SiteLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->m_fQuantity, 3);
    EXPECT_EQ(lines[1]->m_fQuantity, 4);
}

}  // namespace
