// Option dependency limits: parsing, enforcing at install, refusing an option
// through CProperty::SetValue, and the MAXTAGTAG field of the rule language.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/Property.h"
#include "control/HalcyrinApp.h"
#include "project/Equipment.h"
#include "rules/OptionLimits.h"
#include "rules/RuleLogic.h"
#include "support/Support.h"

namespace {

class OptionLimits : public testsupport::AppFixture {
protected:
    // A list property of the group with options 1 (class 0x4) and 2 (class 0x8).
    CProperty* AddList(int32_t id, uint64_t group, int32_t selected) {
        auto* property = new CProperty;
        property->m_nPropertyId = id;
        property->m_nDataType = PROPTYPE_LIST;
        property->m_qwFilters = group;
        for (auto [optionId, filters] : {std::pair{1, uint64_t(0x4)}, std::pair{2, uint64_t(0x8)}}) {
            auto* option = new CPropertyOption;
            option->m_nOptionId = optionId;
            option->m_strLabel = optionId == 1 ? L"One" : L"Two";
            option->m_qwFilters = filters;
            property->m_options.Add(option);
        }
        if (selected) property->SetValue(CString(std::to_wstring(selected).c_str()), true);
        m_item.m_properties.Add(property);
        return property;
    }
    static std::string Code(const CProperty* property) { return property->m_strCode.ToUtf8(); }

    CEquipment m_item;
};

TEST_F(OptionLimits, Parsing) {
    const OptionLimit limit = ParseOptionLimit(L" 2 , 0x10 , 010 ,99");
    EXPECT_EQ(limit.n, 2);
    EXPECT_EQ(limit.optionClass, 16u);
    EXPECT_EQ(limit.propertyGroup, 8u);
    const OptionLimit missing = ParseOptionLimit(L"3");
    EXPECT_EQ(missing.n, 3);
    EXPECT_EQ(missing.optionClass, 0u);
    EXPECT_EQ(missing.propertyGroup, 0u);
}

TEST_F(OptionLimits, OneOfAClassInAGroup) {
    CProperty* first = AddList(1, 0x1, 1);
    CProperty* second = AddList(2, 0x1, 1);
    CProperty* third = AddList(3, 0x1, 1);
    CProperty* outside = AddList(4, 0x2, 1);
    AddOptionDependency(&m_item.m_properties, L"1,0x4,0x1");
    EXPECT_EQ(Code(first), "1");
    EXPECT_EQ(Code(second), "");
    EXPECT_EQ(Code(third), "");
    EXPECT_EQ(Code(outside), "1");  // outside the group: neither counts nor is cleared
    EXPECT_EQ(first->m_strOptionDependencies.ToUtf8(), "1,0x4,0x1|");
    EXPECT_TRUE(outside->m_strOptionDependencies.IsEmpty());
    // A limit refuses SetValue with an item; one of another class passes.
    EXPECT_FALSE(second->SetValue(L"1", true, 0, &m_item));
    EXPECT_EQ(Code(second), "");
    EXPECT_TRUE(second->SetValue(L"2", true, 0, &m_item));
    EXPECT_EQ(Code(second), "2");
    // A second write appends the limit again.
    AddOptionDependency(&m_item.m_properties, L"1,0x4,0x1");
    EXPECT_EQ(first->m_strOptionDependencies.ToUtf8(), "1,0x4,0x1|1,0x4,0x1|");
}

TEST_F(OptionLimits, ZeroStillAdmitsOneWhenNoOtherHoldsOne) {
    CProperty* first = AddList(1, 0x1, 1);
    CProperty* second = AddList(2, 0x1, 1);
    AddOptionDependency(&m_item.m_properties, L"0,4,1");
    EXPECT_EQ(Code(first), "");
    EXPECT_EQ(Code(second), "");
    EXPECT_TRUE(first->SetValue(L"1", true, 0, &m_item));
    EXPECT_FALSE(second->SetValue(L"1", true, 0, &m_item));
    AddList(3, 0x1, 7);  // a code naming no option does not count
    EXPECT_TRUE(EnforceOptionLimit(&m_item.m_properties, 1, 0x4, 0x1, second) == false);
    EXPECT_TRUE(EnforceOptionLimit(nullptr, 0, 0x4, 0x1, second));
}

TEST_F(OptionLimits, TheFieldWritesTheLimitInEveryMode) {
    AddList(1, 0x1, 1);
    CProperty* second = AddList(2, 0x1, 1);
    theApp.m_ruleLogic.ApplyEffects(L"($MAXTAGTAG$=\"1,0x4,0x1\")", &m_item, 0, RULE_MODE_APPLY);
    EXPECT_EQ(Code(second), "");
    EXPECT_FALSE(second->m_strOptionDependencies.IsEmpty());
    theApp.m_ruleLogic.SetContext(nullptr);
}

}  // namespace
