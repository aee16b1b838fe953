// The priced quote of the sample project, over the sample catalog and its two
// price lists, in a control started as the host starts it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "platform/base/Settings.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "pricing/SampleControlFixture.h"
#include "project/VoklaDoc.h"
#include "support/Support.h"

using namespace testsupport;

namespace {

// Euros for one dollar. The euro test multiplies dollar amounts by it, so it has to match the rate
// the sample price data yields.
constexpr double kSampleEuroRate = 0.92;

class QuoteSample : public SampleControlFixture {
protected:
    void SetUp() override {
        SampleControlFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone. Without this check
        // the next line would go through a control that may not have started.
        if (HasFatalFailure()) return;
        m_design = m_ctrl->m_pDoc->m_pCurrentDesign;
    }
    CTypedPtrArray<CLineItem>& Quote() { return *m_design->GetLineItems(QUOTELINES_QUOTE); }
    // A part line is one with no display group flag, which keeps totals out of the sums. The
    // pointers are borrowed from the list, so take them again after another pricing.
    static std::vector<const CLineItem*> PartLines(const CTypedPtrArray<CLineItem>& lines) {
        std::vector<const CLineItem*> out;
        for (const CLineItem* line : lines)
            if (line->m_dwDisplayGroupFlags == 0) out.push_back(line);
        return out;
    }
    static const CLineItem* Total(const CTypedPtrArray<CLineItem>& lines) {
        for (const CLineItem* line : lines)
            if (line->m_dwDisplayGroupFlags & GROUPDISPLAY_TOTAL) return line;
        return nullptr;
    }
    // The extended price does not have the line's own discount taken off, so it is subtracted
    // here.
    static double Net(const CLineItem& line) { return line.GetNetExtendedPrice(true) - line.GetDiscount(true); }
    // Each line's net and the total's, priced again.
    std::vector<double> Nets() {
        std::vector<double> nets;
        // The reprice flag asks for a new pricing instead of the kept quote. The amounts are
        // copied out as numbers, so an earlier result can still be compared after the next
        // pricing.
        CTypedPtrArray<CLineItem>& lines = *m_design->GetLineItems(QUOTELINES_QUOTE | QUOTELINES_REPRICE);
        for (const CLineItem* line : PartLines(lines)) nets.push_back(Net(*line));
        nets.push_back(Net(*Total(lines)));
        return nets;
    }

    MessageBoxRecorder m_boxes;
    CDesignEffort* m_design = nullptr;
};

TEST_F(QuoteSample, TheSampleQuoteIsNumberedPricedAndTotalled) {
    CTypedPtrArray<CLineItem>& lines = Quote();
    const std::vector<const CLineItem*> parts = PartLines(lines);
    // Parts 0 and 1 are indexed below, so a shorter list has to end the test here.
    ASSERT_GE(parts.size(), 3u);
    double sum = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i]->m_nLineNumber, int32_t(i + 1));
        // A line without price or rate could add zero to both the sum and the total, and the
        // comparison below would still hold.
        EXPECT_FALSE(parts[i]->m_dwFlags & (LINEFLAG_NO_PRICE_DATA | LINEFLAG_NO_RATE)) << parts[i]->m_strPartNumber.ToUtf8();
        sum += Net(*parts[i]);
    }
    // The list's prices: KS-2024 at 1495, KC-6 at 3200.
    EXPECT_EQ(parts[0]->m_strPartNumber.ToUtf8(), "KS-2024");
    EXPECT_NEAR(parts[0]->GetUnitPrice(false, false, false), 1495, 1e-9);
    EXPECT_EQ(parts[1]->m_strPartNumber.ToUtf8(), "KC-6");
    EXPECT_NEAR(parts[1]->GetUnitPrice(false, false, false), 3200, 1e-9);
    const CLineItem* total = Total(lines);
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(Net(*total), sum, 1e-6);
    // The heading of the lines is in the group line list.
    bool heading = false;
    for (const CLineItem* line : m_design->m_groupLines)
        heading |= static_cast<const CLineItemSummary*>(line)->m_strLabel == L"Miscellaneous Parts";
    EXPECT_TRUE(heading);
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(QuoteSample, APriceListPercentageAndTheEuroFollowTheQuote) {
    const std::vector<double> before = Nets();
    // Ten percent off in dollars, currency 840: the line at 1495 becomes 1345.50. The total, last
    // in the vector, has to shrink by the same factor.
    m_ctrl->m_pDoc->SetPriceList(10, kSampleList, 840);
    const std::vector<double> lowered = Nets();
    ASSERT_EQ(lowered.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(lowered[i], before[i] * 0.9, 1e-6) << i;

    // The percentage goes back to 0, so only the currency differs from the first pricing: 1495 *
    // 0.92 = 1375.40. The tolerance is one cent.
    m_ctrl->m_pDoc->SetPriceList(0, kSampleList, 978);
    const std::vector<double> euros = Nets();
    ASSERT_EQ(euros.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(euros[i], before[i] * kSampleEuroRate, 0.01) << i;
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(QuoteSample, TwoEqualSwitchesGiveOneLineOfTwo) {
    CSiteDesignSet* set = m_ctrl->m_pDoc->m_sites[0]->m_pDesignSet;
    CEquipment* switchItem = set->m_equipment[0];
    // Removing from the end leaves element 0 in place, so switchItem still points at a live item
    // when its product id is read below.
    while (set->m_equipment.GetSize() > 1)
        set->RemoveEquipment(set->m_equipment[set->m_equipment.GetSize() - 1], true);
    CEquipment* second = set->AddEquipment(m_ctrl->m_pProductSpecSet->GetProduct(switchItem->m_nProductId, 1), nullptr,
                                           0, 0, 0, nullptr, 0, CString());
    ASSERT_NE(second, nullptr);
    // The equipment has changed, so lines built earlier must not be used for the quote below.
    set->InvalidateLineItems();
    CTypedPtrArray<CLineItem>& lines = Quote();
    const std::vector<const CLineItem*> parts = PartLines(lines);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->m_fQuantity, 2);
    EXPECT_NEAR(Net(*parts[0]), Net(*Total(lines)), 1e-9);
    // One merged line carries the whole quote: 2 * 1495 = 2990, equal to the total.
    EXPECT_NEAR(Net(*parts[0]), 2 * 1495, 1e-9);
}

}  // namespace
