// The passes over an item's properties on fixture products: which
// inter-property rules each pass runs, the domain restriction and its order,
// direct connections, environment rules in both modes and configuration trees.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PipelineFixture.h"
#include "project/Connection.h"

using namespace pipelinetest;

namespace {

class PropertyPassesTest : public PipelineFixture {
protected:
    // The keys of the domain restrictions run since the last call.
    std::vector<int64_t> DomainKeys() {
        std::vector<int64_t> keys;
        for (const auto& call : m_set->m_pipelineCalls)
            if (call.step == "Domain") keys.push_back(call.arg);
        m_set->m_pipelineCalls.clear();
        return keys;
    }
    static std::vector<int32_t> Excluded(CProperty* property) {
        std::vector<int32_t> ids;
        for (const CPropertyOption* option : property->m_options)
            if (option->m_bExcluded) ids.push_back(option->m_nOptionId);
        return ids;
    }
    static CRuleGroupState* Group(CEquipment* item, int32_t key, uint64_t enabled) {
        auto* group = new CRuleGroupState();
        group->m_nKey = key;
        group->m_qwEnabledMask = enabled;
        item->m_ruleGroups.Add(group);
        return group;
    }
};

TEST_F(PropertyPassesTest, EachPassSelectsItsRules) {
    // Rule n writes property n; FLAGS 0, 0x1, 0x4000, 0x4001 and the domain marker 0x1000.
    struct PassRow {
        int pass;
        const char* ran;  // per rule 1-5, '1' when it ran
    };
    const PassRow rows[] = {{0, "10000"}, {1, "01010"}, {2, "00110"}};
    int32_t id = 1;
    for (const PassRow& row : rows) {
        CEquipment* item = Add(kPassRules, id++);
        EXPECT_EQ(m_set->ApplyInterPropertyRules(item, row.pass, 0), 1);
        std::string ran;
        for (int32_t p = 1; p <= 5; ++p) ran += Prop(item, p)->m_strValue == L"ran" ? '1' : '0';
        EXPECT_EQ(ran, row.ran) << "pass " << row.pass;
        EXPECT_EQ(Text(theApp.m_ruleLogic.m_strRuleKind), "InterProperty Rule");
        // The marker triggers its group's restriction in pass 0 only.
        const std::vector<int64_t> expected = row.pass == 0 ? std::vector<int64_t>{0, 0} : std::vector<int64_t>{};
        EXPECT_EQ(DomainKeys(), expected);
    }
    // The last rule's FLAGS stay for later rule kinds.
    EXPECT_EQ(theApp.m_ruleLogic.m_dwIterationControl, 0x4001u);
}

TEST_F(PropertyPassesTest, GroupsAreRestrictedAsTheyEndThenGroupZero) {
    CEquipment* item = Add(kGroups, 1);
    m_set->m_pipelineCalls.clear();
    m_set->ApplyInterPropertyRules(item, 0, 0);
    EXPECT_EQ(DomainKeys(), (std::vector<int64_t>{2, 3, 0}));
    // Each rule writes property 1 of its own sub-item.
    EXPECT_EQ(Text(Prop(item, 0x20001)->m_strValue), "b");
    EXPECT_EQ(Text(Prop(item, 0x30001)->m_strValue), "c");
    m_set->ApplyInterPropertyRules(item, 1, 0);
    EXPECT_TRUE(DomainKeys().empty());
}

TEST_F(PropertyPassesTest, DomainsExcludeOptionsTouchingDisabledBits) {
    CEquipment* item = Add(kDomains, 1);
    CRuleGroupState* group = Group(item, 0, 0x1);
    m_set->ApplyDomainRestriction(item, 0);
    EXPECT_EQ(group->m_values, (std::vector<uint64_t>{0x3, 0xC}));
    // Options by FILTERS: 1 has 0x2, 2 has 0x1, 3 has 0x5, 4 has 0x30.
    EXPECT_EQ(Excluded(Prop(item, 7)), (std::vector<int32_t>{1, 3}));
}

TEST_F(PropertyPassesTest, PropertyTouchingADisabledDomainReturnsToItsDefault) {
    CEquipment* item = Add(kDomains, 1);
    Group(item, 0, 0x1);
    Prop(item, 8)->m_strValue = L"changed";  // FILTERS 0x4: domain 0xC, not enabled
    Prop(item, 9)->m_strValue = L"changed";  // FILTERS 0x1: enabled
    m_set->ApplyDomainRestriction(item, 0);
    EXPECT_EQ(Text(Prop(item, 8)->m_strValue), "def");
    EXPECT_EQ(Text(Prop(item, 9)->m_strValue), "changed");
}

TEST_F(PropertyPassesTest, WithoutDomainTokensEveryFilteredOptionNeedsAnEnabledBit) {
    CEquipment* item = Add(kNoDomains, 1);
    CRuleGroupState* group = Group(item, 0, 0);
    m_set->ApplyDomainRestriction(item, 0);
    EXPECT_EQ(group->m_values, (std::vector<uint64_t>{~uint64_t(0)}));
    EXPECT_EQ(Excluded(Prop(item, 7)), (std::vector<int32_t>{1, 2}));  // option 3 has no FILTERS

    // Without a record of the group, or on a model without domains, nothing happens.
    CEquipment* bare = Add(kNoDomains, 2);
    m_set->ApplyDomainRestriction(bare, 0);
    EXPECT_TRUE(Excluded(Prop(bare, 7)).empty());
    CEquipment* plain = Add(kPassRules, 3);
    Group(plain, 0, 0);
    m_set->ApplyDomainRestriction(plain, 0);
    EXPECT_TRUE(plain->m_ruleGroups[0]->m_values.empty());
}

TEST_F(PropertyPassesTest, DirectConnectionFollowsThePortsConnection) {
    CEquipment* item = Add(kDirect, 1);
    CPort* port = item->FindPort(1, true);
    ASSERT_NE(port, nullptr);
    CProperty* link = Prop(item, 30);
    CConnection connection;
    port->m_nConnectId = 7;
    port->m_pConnection = &connection;  // carries a connection: it cannot take another

    m_set->ApplyInterPropertyRules(item, 0, 0);
    ASSERT_GE(link->m_options.GetSize(), 1);
    EXPECT_EQ(link->m_options[0]->m_nOptionId, 32768);
    EXPECT_EQ(Text(link->m_options[0]->m_strLabel), "Direct Connection");
    EXPECT_EQ(link->m_options[0]->m_bExcluded, 0);
    EXPECT_EQ(Text(link->m_strCode), "32768");
    EXPECT_EQ(Text(link->m_strValue), "Direct Connection");
    EXPECT_NE(link->m_dwPropFlagsCur & PROPFLAG_READONLY, 0u);

    port->m_pConnection = nullptr;  // the connection went
    m_set->ApplyInterPropertyRules(item, 0, 0);
    EXPECT_EQ(link->m_options.GetSize(), 3);  // the option is made once
    EXPECT_EQ(link->m_options[0]->m_bExcluded, 1);
    EXPECT_EQ(Text(link->m_strCode), "1");
    EXPECT_EQ(Text(link->m_strValue), "Auto");
    EXPECT_EQ(link->m_dwPropFlagsCur & PROPFLAG_READONLY, 0u);
    port->m_nConnectId = 0;

    // Passes 1 and 2 leave the property alone.
    link->m_strCode = L"2";
    port->m_pConnection = &connection;
    m_set->ApplyInterPropertyRules(item, 1, 0);
    EXPECT_EQ(Text(link->m_strCode), "2");
    port->m_pConnection = nullptr;
}

TEST_F(PropertyPassesTest, EnvironmentRulesInNormalMode) {
    CEquipment* item = Add(kEnvironment, 1);
    EXPECT_TRUE(m_set->ApplyEnvironmentRules(item, false, false));
    EXPECT_EQ(Text(Prop(item, 5)->m_strValue), "k0");
    EXPECT_EQ(Text(Prop(item, 6)->m_strValue), "");  // kind 2 only when asked
    EXPECT_EQ(Text(Prop(item, 7)->m_strValue), "");  // kind 3 never runs its effect here
    EXPECT_EQ(Text(theApp.m_ruleLogic.m_strRuleKind), "Environment Rule");
    EXPECT_TRUE(item->m_environmentTargets.empty());

    EXPECT_TRUE(m_set->ApplyEnvironmentRules(item, true, false));
    EXPECT_EQ(Text(Prop(item, 6)->m_strValue), "k2");
    EXPECT_EQ(Text(Prop(item, 7)->m_strValue), "");

    // In the pipeline kind 2 follows validation flag 0x20000.
    CEquipment* other = Add(kEnvironment, 2);
    m_set->ValidateEquipment(other, nullptr, VALIDATE_STOP_ON_FAILURE);
    EXPECT_EQ(Text(Prop(other, 5)->m_strValue), "k0");
    EXPECT_EQ(Text(Prop(other, 6)->m_strValue), "");
    m_set->ValidateEquipment(other, nullptr, VALIDATE_NEW_ITEM);
    EXPECT_EQ(Text(Prop(other, 6)->m_strValue), "k2");
    EXPECT_EQ(Text(Prop(other, 7)->m_strValue), "");
}

TEST_F(PropertyPassesTest, CollectingModeRunsNotificationRulesAndReportsChangedTargets) {
    CEquipment* item = Add(kEnvironment, 1);
    // The rule writes '($PROP0$=...)$AND$($PROP7$=...)$AND$($PROP8$=...)': 0 names no target.
    EXPECT_TRUE(m_set->ApplyEnvironmentRules(item, true, true));
    EXPECT_EQ(Text(Prop(item, 7)->m_strValue), "n7");
    EXPECT_EQ(Text(Prop(item, 8)->m_strValue), "n8");
    EXPECT_EQ(Text(Prop(item, 5)->m_strValue), "");  // only kind 3 runs
    EXPECT_EQ(Text(Prop(item, 6)->m_strValue), "");
    EXPECT_EQ(item->m_environmentTargets, (std::vector<CProperty*>{Prop(item, 7), Prop(item, 8)}));

    // The values are already there: nothing changed, the list is made again.
    EXPECT_FALSE(m_set->ApplyEnvironmentRules(item, false, true));
    EXPECT_EQ(item->m_environmentTargets.size(), 2u);

    // A change of the second target alone is enough.
    Prop(item, 8)->m_strValue = L"old";
    EXPECT_TRUE(m_set->ApplyEnvironmentRules(item, false, true));
}

TEST_F(PropertyPassesTest, CollectedTargetsKeepIdsPastSixteenBits) {
    CEquipment* item = Add(kWideTarget, 1);
    CProperty* extended = Prop(item, SYSPROP_EXTENDED_LABEL);
    ASSERT_NE(extended, nullptr);
    EXPECT_TRUE(m_set->ApplyEnvironmentRules(item, false, true));
    EXPECT_EQ(Text(extended->m_strValue), "ext");
    EXPECT_EQ(item->m_environmentTargets, (std::vector<CProperty*>{extended}));
}

TEST_F(PropertyPassesTest, TreesRunInTheirPassAndWhenTheirConditionHolds) {
    CEquipment* item = Add(kTrees, 1);
    CProperty* late = Prop(item, 11);
    CProperty* gated = Prop(item, 12);
    auto enabled = [](CProperty* p, int32_t id) { return p->FindOption(id)->m_bEnabled != 0; };

    // Pass 0: the pass-1 tree does not run, the conditional one waits for its condition.
    EXPECT_EQ(m_set->ApplyConfigurationTrees(item, 0), 0);
    EXPECT_TRUE(enabled(late, 6));
    EXPECT_TRUE(enabled(gated, 6));

    Prop(item, 14)->m_strValue = L"on";
    EXPECT_EQ(m_set->ApplyConfigurationTrees(item, 0), 0);
    EXPECT_FALSE(enabled(gated, 6));
    EXPECT_TRUE(enabled(late, 6));

    // Pass 1 runs the pass-1 tree; its node loses option 6, which was current.
    late->SetValue(L"6", true);
    EXPECT_EQ(m_set->ApplyConfigurationTrees(item, 1), 1);
    EXPECT_FALSE(enabled(late, 6));
    EXPECT_TRUE(late->m_strCode.IsEmpty());
}

}  // namespace
