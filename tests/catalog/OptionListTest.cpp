// The options a copied property shares with its catalog definition: either
// side's change gives that side its own options, and a copy always holds what
// the copy constructor gives it.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "catalog/Property.h"

namespace {

std::unique_ptr<CProperty> Definition(bool shareable) {
    auto property = std::make_unique<CProperty>();
    property->m_nPropertyId = 3;
    property->m_nDataType = PROPTYPE_LIST;
    for (int32_t id = 1; id <= 3; ++id) {
        auto* option = new CPropertyOption;
        option->m_nOptionId = id;
        option->m_strLabel = id == 1 ? L"One" : id == 2 ? L"Two" : L"Three";
        property->m_options.Add(option);
    }
    if (shareable) property->m_options.AllowSharing();
    return property;
}

TEST(OptionList, EitherSidesChangeStaysOnItsSide) {
    auto definition = Definition(true);
    CProperty first(*definition);
    CProperty second(*definition);
    ASSERT_TRUE(first.m_options.IsSharedWith(definition->m_options));
    ASSERT_TRUE(second.m_options.IsSharedWith(definition->m_options));

    first.DisableOption(2, false, false);
    EXPECT_EQ(std::as_const(first.m_options)[1]->m_bEnabled, 0);
    EXPECT_EQ(std::as_const(second.m_options)[1]->m_bEnabled, 1);
    EXPECT_EQ(std::as_const(definition->m_options)[1]->m_bEnabled, 1);
    EXPECT_TRUE(second.m_options.IsSharedWith(definition->m_options));

    // The definition's own change leaves the copies as they were.
    definition->m_options[0]->m_strLabel = L"Uno";
    EXPECT_EQ(std::as_const(second.m_options)[0]->m_strLabel, CString(L"One"));
    EXPECT_EQ(std::as_const(first.m_options)[0]->m_strLabel, CString(L"One"));
    EXPECT_FALSE(second.m_options.IsSharedWith(definition->m_options));

    // Reading leaves the sharing; the value is set from the shared option.
    CProperty third(*definition);
    EXPECT_TRUE(third.SetValue(L"3", true));
    EXPECT_EQ(third.m_strValue, CString(L"Three"));
    EXPECT_EQ(third.m_strCode, CString(L"3"));
    EXPECT_TRUE(third.IsCurrentOptionValid());
    EXPECT_TRUE(third.m_options.IsSharedWith(definition->m_options));
}

TEST(OptionList, ACopyHoldsWhatTheCopyConstructorGives) {
    struct Case {
        bool shareable;
        bool disabledFirst;  // the definition's option 1 disabled before the copy
        bool shared;
    } cases[] = {
        {true, false, true},
        {true, true, false},   // a definition with a run-time mark lends nothing
        {false, false, false},  // a copy of an item's property copies
    };
    for (const Case& c : cases) {
        auto definition = Definition(c.shareable);
        if (c.disabledFirst) definition->DisableOption(1, false, true);
        CProperty copy(*definition);
        EXPECT_EQ(copy.m_options.IsSharedWith(definition->m_options), c.shared) << c.shareable << c.disabledFirst;
        ASSERT_EQ(copy.m_options.GetSize(), 3);
        // The marks as the definition has them.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(std::as_const(copy.m_options)[i]->m_bEnabled, 1);
            EXPECT_EQ(std::as_const(copy.m_options)[i]->m_bExcluded, c.disabledFirst && i == 0 ? 1 : 0);
        }
    }
}

}  // namespace
