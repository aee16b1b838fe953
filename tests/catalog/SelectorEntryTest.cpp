// Selector entries: reading with their VALUE blocks, the criteria match, the
// price texts, the value texts and what the meta rules make of entries.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "catalog/Part.h"
#include "catalog/Product.h"
#include "catalog/Property.h"
#include "catalog/RecordFileUtil.h"
#include "catalog/SelectorEntry.h"
#include "foundation/AppState.h"
#include "pricing/PriceCostCache.h"
#include "project/Equipment.h"
#include "StoreTestUtil.h"
#include "support/PricedCache.h"
#include "support/Support.h"
#include "ui/PropertyButton.h"

namespace {

// Each Read starts on the SELECTORENTRY tag that NextTag has just reached, and must consume its
// whole entry, VALUE blocks included. Otherwise the second IsTag check, or the final NextTag that
// expects no more tags, would fail.
TEST(SelectorEntryTest, EntriesWithValueBlocks) {
    auto file = recordfile::OpenFixture("catalog/sel_entries.mod", FILE_TYPE_PRODUCT);
    CSelectorEntry first, second;
    ASSERT_TRUE(file->NextTag());
    ASSERT_TRUE(file->IsTag("SELECTORENTRY"));
    first.Read(*file);
    ASSERT_TRUE(file->NextTag());
    ASSERT_TRUE(file->IsTag("SELECTORENTRY"));
    second.Read(*file);

    EXPECT_EQ(first.m_nEntryId, 41);
    EXPECT_EQ(first.m_nEntryProd, 2097180);
    EXPECT_EQ(first.m_nEntryVer, 1);
    EXPECT_EQ(first.m_strLabel, L"Variant A");
    EXPECT_EQ(first.m_strConfig, L"cfg");
    EXPECT_EQ(first.m_strNote1, L"n1");
    EXPECT_EQ(first.m_strNote2, L"n2");
    EXPECT_EQ(first.m_strParts, L"|501|502|");
    // The size is asserted first because memcmp would read past the data if fewer than 6 bytes had
    // come in; ASSERT_EQ leaves the test at that point.
    ASSERT_EQ(first.m_image.GetSize(), 6u);
    EXPECT_EQ(std::memcmp(first.m_image.GetData(), "GIF89a", 6), 0);
    EXPECT_EQ(first.m_nFlags, SELECTORENTRY_PRICE_SUM);
    EXPECT_EQ(first.m_bSelected, 0);
    EXPECT_EQ(first.m_nMetaStatus, 0);

    // Asserted rather than expected, since the lines below index up to element 2.
    ASSERT_EQ(first.m_values.GetSize(), 3);
    const CSelectorValue& range = *first.m_values[0];
    EXPECT_EQ(range.m_nPropId, 5);
    EXPECT_DOUBLE_EQ(range.m_fValMin, 1.5);
    EXPECT_DOUBLE_EQ(range.m_fValMax, 10);
    EXPECT_EQ(range.m_strValue, L"1,3-4,");  // the element inside the block
    EXPECT_EQ(range.m_strNote, L"Value note");
    EXPECT_EQ(range.m_nFlags, SELECTORVALUE_OPTION_LIST);
    EXPECT_EQ(first.m_values[1]->m_nPropId, 9);
    EXPECT_TRUE(first.m_values[1]->m_strValue.IsEmpty());
    EXPECT_EQ(first.m_values[1]->m_nFlags, SELECTORVALUE_NOT_APPLICABLE);
    EXPECT_EQ(first.m_values[2]->m_nPropId, 11);

    EXPECT_EQ(second.m_nEntryId, 42);
    EXPECT_EQ(second.m_strLabel, L"Variant B");
    EXPECT_TRUE(second.m_values.IsEmpty());
    EXPECT_FALSE(file->NextTag());
}


CPropertyOption* Option(int32_t id, const wchar_t* label) {
    auto* option = new CPropertyOption();
    option->m_nOptionId = id;
    option->m_strLabel = label;
    return option;
}

// A selector criterion: PROPERTYID, DATATYPE, flags beyond the criterion bit,
// VALUE and CODE; list criteria get options 1 to 4.
CProperty* Criterion(int32_t id, int32_t dataType, uint32_t flags, const wchar_t* value, const wchar_t* code = L"") {
    // The caller gets a bare pointer: DisplayTexts wraps it in a unique_ptr, while CriteriaMatch
    // hands it to a pointer array.
    auto* property = new CProperty();
    property->m_nPropertyId = id;
    property->m_nDataType = dataType;
    property->m_dwPropFlagsDef = PROPFLAG_SELECTOR_CRITERION | flags;
    property->m_strValue = value;
    property->m_strCode = code;
    // Labels are the id times 12, so options 1, 3 and 4 read "12 ports", "36 ports" and "48
    // ports"; DisplayTexts relies on these. An id such as 9 has no option behind it, which
    // CriteriaMatch uses for a choice that selects nothing.
    if (dataType == PROPTYPE_LIST)
        for (int32_t option = 1; option <= 4; ++option)
            property->m_options.Add(Option(option, FormatString(L"%d ports", option * 12).GetString()));
    return property;
}

// Appends the value to the entry, so the order of calls fixes its index: in CriteriaMatch the
// third call becomes m_values[2], the one FindValue(3) must return.
CSelectorValue* Value(CSelectorEntry& entry, int32_t propId, const wchar_t* value, double low = 0, double high = 0) {
    auto* v = new CSelectorValue();
    v->m_nPropId = propId;
    v->m_strValue = value;
    v->m_fValMin = low;
    v->m_fValMax = high;
    entry.m_values.Add(v);
    return v;
}

TEST(SelectorEntryTest, CriteriaMatch) {
    CSelectorEntry entry;
    Value(entry, 1, L"2,3");        // list, several choices
    Value(entry, 2, L"1");          // boolean
    // The low end lies 0.0000001 above 10, so a criterion of exactly 10 passes only through the
    // tolerance, while 9.9 is too far off and fails.
    Value(entry, 3, L"", 10.0000001, 20);  // number
    // For a list with one choice the chosen option comes from CODE, not VALUE: both rows for
    // property 4 have "x" as VALUE, yet 3 falls in "2-3" and matches while 4 does not.
    Value(entry, 4, L"2-3");        // list, one choice
    EXPECT_EQ(entry.FindValue(3), entry.m_values[2]);
    EXPECT_EQ(entry.FindValue(7), nullptr);

    struct Case {
        int32_t id, dataType;
        uint32_t flags;
        const wchar_t *value, *code;
        bool matches;
    };
    // The number rows run against the range 10 to 20. With neither flag the value must lie inside.
    // AT_MOST alone lets 5 pass although it is below the range, and AT_LEAST alone lets 25 pass
    // although it is above, but not 5. With both flags 25 fails again, as it would with neither.
    const Case cases[] = {
        {1, PROPTYPE_LIST, PROPFLAG_MULTI_CHOICE, L"1,2", L"", true},    // any: 2 is there
        {1, PROPTYPE_LIST, PROPFLAG_MULTI_CHOICE, L"1,4", L"", false},   // any: none there
        {1, PROPTYPE_LIST, PROPFLAG_MULTI_CHOICE | PROPFLAG_CRITERION_ALL, L"2-3", L"", true},
        {1, PROPTYPE_LIST, PROPFLAG_MULTI_CHOICE | PROPFLAG_CRITERION_ALL, L"2,4", L"", false},
        {1, PROPTYPE_LIST, PROPFLAG_MULTI_CHOICE, L"9", L"", true},      // no option chosen
        {2, PROPTYPE_BOOLEAN, 0, L"TRUE", L"1", true},
        {2, PROPTYPE_BOOLEAN, 0, L"FALSE", L"0", true},  // only TRUE filters
        {4, PROPTYPE_LIST, 0, L"x", L"3", true},
        {4, PROPTYPE_LIST, 0, L"x", L"4", false},
        {3, PROPTYPE_DECIMAL, 0, L"10", L"", true},      // within the tolerance
        {3, PROPTYPE_DECIMAL, 0, L"9.9", L"", false},
        {3, PROPTYPE_INTEGER, 0, L"21", L"", false},
        {3, PROPTYPE_INTEGER, PROPFLAG_CRITERION_AT_MOST, L"5", L"", true},
        {3, PROPTYPE_INTEGER, PROPFLAG_CRITERION_AT_LEAST, L"25", L"", true},
        {3, PROPTYPE_INTEGER, PROPFLAG_CRITERION_AT_LEAST, L"5", L"", false},
        {3, PROPTYPE_INTEGER, PROPFLAG_CRITERION_AT_MOST | PROPFLAG_CRITERION_AT_LEAST, L"25", L"", false},
        {3, PROPTYPE_TEXT, 0, L"anything", L"", true},
        {3, PROPTYPE_INTEGER, 0, L"", L"", true},      // no VALUE nor CODE: no filter
        {7, PROPTYPE_INTEGER, 0, L"99", L"", true},    // the entry has no value for it
    };
    for (const Case& c : cases) {
        CTypedPtrArray<CProperty> criteria;
        criteria.Add(Criterion(c.id, c.dataType, c.flags, c.value, c.code));
        EXPECT_EQ(entry.MatchesCriteria(criteria), c.matches) << c.id << " " << CString(c.value).ToUtf8();
        // Without the criterion bit the same property must be ignored, so even the rows that just
        // failed to match now have to pass.
        criteria[0]->m_dwPropFlagsDef &= ~PROPFLAG_SELECTOR_CRITERION;
        EXPECT_TRUE(entry.MatchesCriteria(criteria));
    }
    // Every criterion must hold.
    CTypedPtrArray<CProperty> both;
    // The boolean criterion holds, since the entry has "1" for property 2, but option 4 is outside
    // "2-3"; that one miss must reject the entry.
    both.Add(Criterion(2, PROPTYPE_BOOLEAN, 0, L"TRUE", L"1"));
    both.Add(Criterion(4, PROPTYPE_LIST, 0, L"x", L"4"));
    EXPECT_FALSE(entry.MatchesCriteria(both));
}

class SelectorPriceTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        // The base fixture is set up before theApp is changed, and TearDown goes the other way
        // round. The pointer is cleared there because m_prices is a member of the fixture and dies
        // with it; a pointer left in theApp would dangle.
        AppFixture::SetUp();
        theApp.m_pPriceCostCache = &m_prices;
        // Part 505 is left out on purpose and stands for a part with no price, whereas 502 has the
        // price -1.
        for (const auto& [partId, price] : {std::pair{501, 100.0}, {502, -1.0}, {503, 50.0}, {504, 50.0}})
            m_prices.SetUnitPrice(partId, price);
    }
    void TearDown() override {
        theApp.m_pPriceCostCache = nullptr;
        AppFixture::TearDown();
    }
    testsupport::PricedCache m_prices;
};

TEST_F(SelectorPriceTest, PriceTexts) {
    struct Case {
        const wchar_t* parts;
        int32_t flags, currency;
        const char* text;
    };
    // Without the sum flag the text spans the lowest and highest usable price, and equal ends
    // collapse to one amount, as for 503 and 504. The sum skips the -1 as well: 100 + 50 gives
    // 150, not 149. A part id of 0 ends the walk, so "503|0|501" never reaches 501 and shows
    // $50.00 alone.
    const Case cases[] = {
        {L"501|502|503", 0, 840, "$50.00 - $100.00"},  // -1 cannot be priced alone
        {L"501|502|503", SELECTORENTRY_PRICE_SUM, 840, "$150.00"},
        {L"503|504", 0, 840, "$50.00"},
        {L"502|505", 0, 840, ""},
        {L"505", SELECTORENTRY_PRICE_SUM, 840, ""},
        {L"|501|503|", 0, 840, ""},  // a leading bar ends the walk
        {L"503|0|501", 0, 840, "$50.00"},
        {L"", 0, 840, ""},
    };
    for (const Case& c : cases) {
        CSelectorEntry entry;
        entry.m_strParts = c.parts;
        entry.m_nFlags = c.flags;
        // The old text must be overwritten in every case, also when the result is empty; the call
        // returns the text and stores it in m_strPriceText.
        entry.m_strPriceText = L"stale";
        EXPECT_EQ(entry.GetPriceRangeText(c.currency).ToUtf8(), c.text) << CString(c.parts).ToUtf8();
        EXPECT_EQ(entry.m_strPriceText.ToUtf8(), c.text);
    }
    CSelectorEntry euro;
    euro.m_strParts = L"503|501";
    // Only the amount, the separator and the absence of a dollar sign are checked, which leaves
    // the placing of the currency sign and the decimals open.
    const CString text = euro.GetPriceRangeText(978);
    EXPECT_NE(text.Find(L"50"), -1);
    EXPECT_EQ(text.Find(L"$"), -1);
    EXPECT_NE(text.Find(L" - "), -1);
    // Without prices at all.
    m_prices.ClearUnitPrices();
    // The same entry produced a range just before, so an empty result shows that the text is
    // worked out anew from the cache and not taken from the earlier call.
    EXPECT_TRUE(euro.GetPriceRangeText(840).IsEmpty());
}

TEST(SelectorValueTest, DisplayTexts) {
    std::unique_ptr<CProperty> property(Criterion(5, PROPTYPE_LIST, 0, L""));
    struct Case {
        int32_t flags;
        const wchar_t* value;
        double low, high;
        const wchar_t* note;
        bool withProperty;
        const char* text;
    };
    // NOT_APPLICABLE wins over RANGE. Range ends that differ by only 0.00000001 print as one
    // number. An option list needs the property to turn "1,3-4" into the labels of options 1, 3
    // and 4, and without it the text is empty. NOTE_AFTER puts a blank line before the note, or a
    // single break with ONE_LINE_BREAK, and adds no break when the note is empty.
    const Case cases[] = {
        {SELECTORVALUE_NOT_APPLICABLE | SELECTORVALUE_RANGE, L"x", 1, 2, L"", true, "N/A"},
        {SELECTORVALUE_RANGE, L"", 10.5, 20, L"", true, "10.5 - 20"},
        {SELECTORVALUE_RANGE, L"", 10, 10.00000001, L"", true, "10"},
        {SELECTORVALUE_OPTION_LIST, L"1,3-4", 0, 0, L"", true, "12 ports, 36 ports, 48 ports"},
        {SELECTORVALUE_OPTION_LIST, L"1,3-4", 0, 0, L"", false, ""},
        {0, L"plain", 0, 0, L"", true, "plain"},
        {SELECTORVALUE_NOTE_AFTER, L"plain", 0, 0, L"note", true, "plain\n\nnote"},
        {SELECTORVALUE_NOTE_AFTER | SELECTORVALUE_ONE_LINE_BREAK, L"plain", 0, 0, L"note", true, "plain\nnote"},
        {SELECTORVALUE_NOTE_AFTER, L"plain", 0, 0, L"", true, "plain"},
        {SELECTORVALUE_NOTE_INSTEAD, L"plain", 0, 0, L"note", true, "note"},
    };
    for (const Case& c : cases) {
        CSelectorValue value;
        value.m_nFlags = c.flags;
        value.m_strValue = c.value;
        value.m_fValMin = c.low;
        value.m_fValMax = c.high;
        value.m_strNote = c.note;
        EXPECT_EQ(value.GetDisplayText(c.withProperty ? property.get() : nullptr).ToUtf8(), c.text) << c.flags;
    }
}

// Adds nothing to AppFixture; its test runs without loading meta rules, in contrast to
// SelectorRulesTest.
class SelectorMetaTest : public testsupport::AppFixture {};

// The selector's entry 41 of product 0x20000D is at its end of sale, with a
// text for scope 4.
class SelectorRulesTest : public storetest::StoreFixture {};

TEST_F(SelectorRulesTest, StatusTextAndScope) {
    LoadMetaRules();
    CProduct product;
    product.m_nProductId = 0x20000D;
    CEquipment item;
    item.m_nProductId = product.m_nProductId;
    CSelectorEntry entry;
    entry.m_strLabel = L"Variant A";
    entry.m_nEntryId = 41;
    // IsVisible gives two results: the return value, and the status it leaves in m_nMetaStatus.
    EXPECT_FALSE(entry.IsVisible(product, &item));
    EXPECT_EQ(entry.m_nMetaStatus, META_STATUS_END_OF_SALE);
    CTypedPtrArray<CPropertyButton> buttons;
    struct Case {
        uint32_t options;
        const char* text;
    };
    for (const Case& c : {Case{4, "[EOS] Variant A (stock)"}, Case{8, "[EOS] Variant A"}}) {
        // The display text is rebuilt from m_strLabel on each call: the second pass has no
        // "(stock)" left over and carries the "[EOS]" mark only once.
        entry.UpdateButtons(nullptr, c.options, &item, &buttons);
        EXPECT_EQ(entry.m_strDisplayText.ToUtf8(), c.text) << c.options;
    }
    // Another entry, or the entry of another product, is untouched.
    entry.m_nEntryId = 42;
    EXPECT_TRUE(entry.IsVisible(product, &item));
    entry.UpdateButtons(nullptr, 4, &item, &buttons);
    EXPECT_EQ(entry.m_strDisplayText, L"Variant A");
    entry.m_nEntryId = 41;
    // Only the equipment changes here, not product: UpdateButtons is not given the product, so the
    // item's product id has to decide whether the rule applies.
    item.m_nProductId = 0x20000E;
    entry.UpdateButtons(nullptr, 4, &item, &buttons);
    EXPECT_EQ(entry.m_strDisplayText, L"Variant A");
    EXPECT_TRUE(buttons.IsEmpty());
}

TEST_F(SelectorMetaTest, StatusAndDisplayText) {
    CSelectorEntry entry;
    entry.m_strLabel = L"Variant A";
    entry.m_nEntryId = 41;
    // A value that no rule set, so the 0 expected below proves that IsVisible resets the status
    // rather than leaving it alone. Both calls must also cope with null equipment.
    entry.m_nMetaStatus = 99;
    CProduct product;
    EXPECT_TRUE(entry.IsVisible(product, nullptr));
    EXPECT_EQ(entry.m_nMetaStatus, 0);
    CTypedPtrArray<CPropertyButton> buttons;
    entry.UpdateButtons(nullptr, 4, nullptr, &buttons);
    EXPECT_EQ(entry.m_strDisplayText, L"Variant A");
    EXPECT_TRUE(buttons.IsEmpty());
    for (CPropertyButton* slot : entry.m_buttons) EXPECT_EQ(slot, nullptr);
}

}  // namespace
