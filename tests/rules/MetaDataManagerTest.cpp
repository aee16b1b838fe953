// The meta-data manager under a fixed clock: activity and audiences,
// applicability, status answers, selectability, icons and texts, text actions,
// property buttons and their layout, the text cache and the refresh.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>

#include "FunctionsFixture.h"
#include "catalog/CatalogItem.h"
#include "catalog/ItemTextCache.h"
#include "catalog/SelectorEntry.h"
#include "catalog/Part.h"
#include "foundation/FileTypes.h"
#include "foundation/FileXML.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/UiTest.h"
#include "pricing/DesignEffort.h"
#include "rules/MetaDataManager.h"
#include "rules/MetaRule.h"
#include "rules/PipelineFlags.h"
#include "ui/MemoryDC.h"
#include "ui/PropertyButton.h"

namespace {

using namespace functionstest;

// Every date in these tests is written as an offset in seconds from this moment, so the results do
// not depend on the machine's clock.
constexpr int64_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr int32_t kOldModule = 0x300006;  // PARTSTATUS 2 since 2024, not in the index

// The fixture puts the manager under a settable clock and gives the document one current design,
// whose price lists serve as the audience. The helpers below build rules straight into the store
// or a product. IsRuleActive and IsRuleApplicable judge the rule they are handed, but the status,
// text and button queries see a new store rule only after a Refresh has taken it into the active
// lists.
class MetaTest : public FunctionsFixture {
protected:
    void SetUp() override {
        FunctionsFixture::SetUp();
        m_clock = std::make_unique<testsupport::FixedClock>(kNow);
        // The same object is both a member of the design list and the current design. PriceLists
        // writes through the current-design pointer, so it must be set before any test body runs.
        auto* design = new CDesignEffort;
        m_doc->m_designs.Add(design);
        m_doc->m_pCurrentDesign = design;
    }
    // The order matters: the buttons point at the manager's image list and at rules, and the
    // manager keeps raw pointers to rules, so both let go before the base fixture takes its
    // objects down. Deleting an empty slot is harmless, so the loop needs no null test.
    void TearDown() override {
        for (CPropertyButton*& button : m_buttons) delete button;
        meta().Reset();
        m_clock.reset();
        FunctionsFixture::TearDown();
    }
    static CMetaDataManager& meta() { return theApp.m_metaDataManager; }


    // A rule of the store (or of a product), active since an hour ago.
    CMetaRule* Rule(uint32_t flags = 0, std::vector<int32_t> parts = {}, CProduct* product = nullptr) {
        auto* rule = new CMetaRule;
        // Ids count up from 1 within a test, so a rule made later also has the higher id. They
        // stay far below 0x200000, so no test rule is tied to a part range unless the test sets
        // the id itself.
        rule->m_nRuleId = ++m_nextId;
        rule->m_dwFlags = flags;
        rule->m_parts = std::move(parts);
        rule->m_tDateBeg = kNow - 3600;
        (product ? product->m_metaRules : m_store->m_metaRules).Add(rule);
        // The list it was added to holds the rule from here on. The pointer is returned so that a
        // test can go on changing the rule in place.
        return rule;
    }
    // Builds an action whose id is its 1-based position in the rule. Up to three item keys can be
    // given; keys left out keep the defaults of CMetaAction.
    static CMetaAction* Action(CMetaRule* rule, uint32_t type, int32_t icon, uint32_t where, uint32_t flags = 0,
                               std::initializer_list<int32_t> items = {}) {
        auto* action = new CMetaAction;
        action->m_nActionId = uint32_t(rule->m_actions.GetSize() + 1);
        action->m_nType = type;
        action->m_nIconOrTag = icon;
        action->m_dwWhere = where;
        action->m_dwFlags = flags;
        const int32_t* item = items.begin();
        if (items.size() > 0) action->m_nItem1 = item[0];
        if (items.size() > 1) action->m_nItem2 = item[1];
        if (items.size() > 2) action->m_nItem3 = item[2];
        rule->m_actions.Add(action);
        // IsRuleApplicable answers from the masks merged here, so type, place and flags must be
        // set before this call. Tests may still change keys, host and conditions afterwards, but a
        // later change of type or place would not reach the rule's masks.
        rule->MergeActionMasks(*action);
        return action;
    }
    static CMetaAction* Text(CMetaRule* rule, uint32_t type, const wchar_t* oldText, const wchar_t* newText,
                             uint32_t where, uint32_t flags = 0) {
        CMetaAction* action = Action(rule, type, 0, where, flags);
        action->m_strOldTxt = oldText;
        action->m_strNewTxt = newText;
        return action;
    }
    // An audience entry counts as soon as the rule is judged again. For a store rule's place in
    // the active lists that means the next Refresh.
    static void Audience(CMetaRule* rule, uint32_t type, int32_t item, uint32_t flags = 0) {
        auto* audience = new CMetaAudience;
        audience->m_nType = type;
        audience->m_nItem = item;
        audience->m_dwFlags = flags;
        rule->m_audiences.Add(audience);
    }
    // The manager works from its own copy of the audience, so changing the design's list does
    // nothing until the Refresh. The same Refresh also rebuilds the active rule lists, which is
    // why many tests need no separate call.
    void PriceLists(std::vector<int32_t> ids) {
        m_doc->m_pCurrentDesign->m_priceListIds = std::move(ids);
        meta().Refresh();
    }

    std::unique_ptr<testsupport::FixedClock> m_clock;
    uint32_t m_nextId = 0;
    CPropertyButton* m_buttons[kMetaButtonSlots + 1] = {};  // one slot past the five, to see it stays empty
};

// ---- activity and applicability ----

TEST_F(MetaTest, ActivityDatesAudiencesAndLookAhead) {
    PriceLists({7});
    CMetaRule* later = Rule();
    // The second argument of IsRuleActive asks for look-ahead, which admits rules that start soon.
    // Four hours ahead passes and nine hours does not, so the window ends somewhere between the
    // two.
    later->m_tDateBeg = kNow + 4 * 3600;
    EXPECT_FALSE(meta().IsRuleActive(*later, false));
    EXPECT_TRUE(meta().IsRuleActive(*later, true));
    later->m_tDateBeg = kNow + 9 * 3600;
    EXPECT_FALSE(meta().IsRuleActive(*later, true));

    CMetaRule* ended = Rule();
    // An end date in the past has no effect by itself; it counts once METARULE_END_DATE is set in
    // the rule's flags.
    ended->m_tDateEnd = kNow - 60;
    EXPECT_TRUE(meta().IsRuleActive(*ended, false));
    ended->m_dwFlags |= METARULE_END_DATE;
    EXPECT_FALSE(meta().IsRuleActive(*ended, false));

    struct Case {
        // The rows show how entries combine. Unflagged entries are alternatives: with list 3, {1,
        // 7} fails but {10, 0} lets the rule through. Flag 1 makes an entry a further condition:
        // {1, 7} holds for list 7, yet the rule fails with {3, 5, 1} and passes with {3, 32, 1}.
        // Flag 2 inverts an entry, so {1, 7, 2} passes for list 3 and fails for list 7.
        std::vector<std::array<uint32_t, 3>> audiences;  // TYPE, ITEM, FLAGS
        std::vector<int32_t> priceLists;
        bool active, lookAhead;
    } const cases[] = {
        {{{1, 7, 0}, {3, 5, 1}}, {7}, false, false},
        {{{1, 7, 0}, {3, 32, 1}}, {7}, true, false},
        {{{1, 7, 0}, {3, 32, 1}}, {3}, false, false},
        {{{1, 7, 0}, {10, 0, 0}}, {3}, true, false},
        {{{1, 7, 2}}, {3}, true, false},
        {{{1, 7, 2}}, {7}, false, false},
        {{{4, 7, 0}}, {7}, false, false},
        {{{1, 9, 0}}, {7}, true, true},
        {{{2, 9, 0}}, {7}, true, true},
        {{{6, 9, 0}}, {7}, true, true},
        {{{3, 5, 0}, {1, 9, 0}}, {7}, true, true},   // look-ahead ends at the TYPE 1
        {{{3, 5, 0}}, {7}, false, true},
    };
    for (const Case& c : cases) {
        PriceLists(c.priceLists);
        // The rules of earlier rows stay in the store, which does no harm because IsRuleActive
        // looks at the rule passed in and at no other.
        CMetaRule* rule = Rule();
        for (const auto& a : c.audiences) Audience(rule, a[0], int32_t(a[1]), a[2]);
        // The id printed on failure finds the row: two rules were made above, so the first row has
        // id 3 and the row index is the id minus 3.
        EXPECT_EQ(meta().IsRuleActive(*rule, c.lookAhead), c.active) << m_nextId;
        // The audience-status flag makes a rule active whoever asks.
        rule->m_dwFlags |= METARULE_AUDIENCE_STATUS;
        EXPECT_TRUE(meta().IsRuleActive(*rule, c.lookAhead));
    }
}

TEST_F(MetaTest, ApplicabilityByMasksPartRangesAndAudience) {
    CMetaRule* rule = Rule();
    Action(rule, META_ACTION_STATUS, 4, META_PLACE_PART);
    // The two numbers after the rule are the wanted action type and place. The rule has one status
    // action at the part place, so 1, 1 matches, while another type (2) or another place (8) fails
    // on the merged masks.
    EXPECT_TRUE(meta().IsRuleApplicable(*rule, 1, 1, META_SCOPE_ALL, kLineCard));
    EXPECT_FALSE(meta().IsRuleApplicable(*rule, 2, 1, META_SCOPE_ALL, kLineCard));
    EXPECT_FALSE(meta().IsRuleApplicable(*rule, 1, 8, META_SCOPE_ALL, kLineCard));
    // A RULEID past 0x1FFFFF names the part range of its bits 21-31.
    rule->m_nRuleId = 0x400001;
    EXPECT_FALSE(meta().IsRuleApplicable(*rule, 1, 1, META_SCOPE_ALL, kLineCard));
    // 0x400001 shifted right by 21 is 2, and so is 0x400123, so this part lies in the range the
    // rule names. The line card does not, until the any-range flag lifts the check.
    EXPECT_TRUE(meta().IsRuleApplicable(*rule, 1, 1, META_SCOPE_ALL, 0x400123));
    rule->m_dwFlags |= METARULE_ANY_PART_RANGE;
    EXPECT_TRUE(meta().IsRuleApplicable(*rule, 1, 1, META_SCOPE_ALL, kLineCard));
    // An audience-status rule gives other answers only to its audience.
    rule->m_dwFlags |= METARULE_AUDIENCE_STATUS;
    // With a button action merged in, type 2 passes the masks. The refusal below can then come
    // from the audience alone.
    Action(rule, META_ACTION_BUTTON, 60, META_PLACE_PART);
    Audience(rule, 1, 7);
    PriceLists({3});
    EXPECT_TRUE(meta().IsRuleApplicable(*rule, 1, 1, META_SCOPE_ALL, kLineCard));
    EXPECT_FALSE(meta().IsRuleApplicable(*rule, 2, 1, META_SCOPE_ALL, kLineCard));
    PriceLists({7});
    EXPECT_TRUE(meta().IsRuleApplicable(*rule, 2, 1, META_SCOPE_ALL, kLineCard));
}

// ---- status ----

TEST_F(MetaTest, PartStatusFromThePartTheIndexOrTheLoadedPart) {
    CPart given;
    given.m_nPartId = kLineCard;
    struct Case {
        int32_t status;
        int64_t date;
        int32_t answer;
    } const cases[] = {
        {2, kNow - 10, META_STATUS_END_OF_SALE}, {3, kNow - 10, META_STATUS_PRE_RELEASE},
        {0, kNow + 10, META_STATUS_PRE_RELEASE}, {1, kNow + 10, META_STATUS_PRE_RELEASE},
        {2, kNow + 10, 0},                       {0, kNow - 10, 0},
    };
    // The date decides whether a stored status has taken effect. Status 2 means end of sale once
    // its date has passed and nothing before that, while 0 and 1 with a date still ahead count as
    // pre-release.
    for (const Case& c : cases) {
        given.m_nPartStatus = c.status;
        given.m_tPartStatusDate = c.date;
        EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kLineCard, 0, 0, &given), c.answer) << c.status;
    }
    // Without a part in the last argument the manager has to find the status itself. The old
    // module is not in the index, so its answer depends on the part being loaded.
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kPowerSupply, 0, 0, nullptr), META_STATUS_PRE_RELEASE);
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kOldModule, 0, 0, nullptr), META_STATUS_END_OF_SALE);
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kLineCard, 0, 0, nullptr), 0);
}

TEST_F(MetaTest, StatusRulesNewestFirstThenTheModelsOwn) {
    CEquipment* item = Place(500, 1);
    testsupport::AddChildObjectRule(*item->m_pModel, 501, L"$TRUE$");  // keeps the plug-in
    CEquipment* plugin = Plug(item, 501, 2);
    CMetaRule* older = Rule(0, {kLineCard});
    Action(older, META_ACTION_STATUS, 8, META_PLACE_PART);
    CMetaRule* newer = Rule(0x40, {kLineCard});
    // A WHERE of 0 does not tie the action to a place, so it answers for the part place too.
    Action(newer, META_ACTION_STATUS, 4, 0);
    CMetaRule* own = Rule(0, {kLineCard, kCable}, item->m_pModel);
    Action(own, META_ACTION_STATUS, 1, META_PLACE_PART);
    meta().Refresh();
    // The newer store rule decides: its action gives 4 and the rule's flag 0x40 is carried into
    // the answer, making 0x44. The older rule's 8 and the model's own 1 are not mixed in.
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, item, kLineCard, 0, 0, nullptr), 0x44);
    // No store rule lists the cable, so the question goes on to the rules of the item's model.
    // Without an item there is no model to ask, and the next line gets 0.
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, item, kCable, 0, 0, nullptr), 1);
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kCable, 0, 0, nullptr), 0);
    // The flag on a product's rule is looked at on each query, so setting it takes effect without
    // a Refresh.
    own->m_dwFlags |= METARULE_INACTIVE;
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, item, kCable, 0, 0, nullptr), 0);

    // Options by their three keys; host and self conditions.
    CMetaRule* option = Rule();
    CMetaAction* eol = Action(option, META_ACTION_STATUS, 8, META_PLACE_OPTION, 0, {501, 12, 2});
    meta().Refresh();
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 8);
    // All three keys must agree; here the third is 1 where the action has 2.
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 1, nullptr), 0);
    // The active lists hold pointers to the rules, not copies, so this and the following edits of
    // the action are seen without another Refresh.
    eol->m_nHostId = 500;
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 8);  // its parent
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, nullptr, 501, 12, 2, nullptr), 0);
    // The host condition is evaluated on the host, not on the plug-in. The answer stays 0 until
    // property 5 of the parent item reads "on".
    eol->m_strHostConfig = L"$PROP5$=on";
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 0);
    Prop(item, 5).m_strValue = L"on";
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 8);
    // The self condition names the same property number but reads it from the plug-in, so the
    // parent's "on" does not satisfy it. Host and self conditions must both hold.
    eol->m_strSelfConfig = L"$PROP5$=me";
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 0);
    Prop(plugin, 5).m_strValue = L"me";
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 8);
    eol->m_nHostId = 501;  // the item itself, for the part place only; here an ancestor is wanted
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_OPTION, plugin, 501, 12, 2, nullptr), 0);
}

TEST_F(MetaTest, APreReleaseRuleAnswersItsAudienceAndEveryoneElse) {
    CMetaRule* rule = Rule(METARULE_AUDIENCE_STATUS, {kCable});
    Action(rule, META_ACTION_STATUS, 2, META_PLACE_PART);
    Audience(rule, 1, 7);
    PriceLists({3});
    // Those outside the audience get not available (1) in place of the action's pre-release (2).
    // In both answers the bit 0x100000 stands beside the lifecycle bits, and the formatting below
    // is not disturbed by it.
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kCable, 0, 0, nullptr), 0x100001);
    PriceLists({7});
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kCable, 0, 0, nullptr), 0x100002);
    EXPECT_EQ(FormatLifecycleStatus(0x100002, true, false, false), L"[PRE]");
}

TEST_F(MetaTest, SelectabilityAndTheAcceptanceMark) {
    CProduct record;
    // Allowing a status is not enough for every case: 0x40001 is refused even then, while 0x21
    // passes without it although 0x1 alone is refused. Allowing 0x4 or 0x8 also marks the record
    // as accepted, and a marked record then passes without being allowed. Passing through the
    // end-of-sale switch, or being allowed for 0x2 or 0x10, leaves no mark.
    struct Case {
        int32_t status;
        bool allow, showEndOfSale, accepted;
        bool selectable, acceptedAfter;
    } const cases[] = {
        {0, false, false, false, true, false},         {0x40000, false, false, false, true, false},
        {0x21, false, false, false, true, false},      {0x40001, true, false, false, false, false},
        {0x1, false, false, false, false, false},      {0x2, true, false, false, true, false},
        {0x10, false, false, false, false, false},     {0x10, true, false, false, true, false},
        {0x4, false, false, false, false, false},      {0x4, false, true, false, true, false},
        {0x8, false, false, true, true, true},         {0x8, true, false, false, true, true},
        {0x4, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        theApp.m_bShowEndOfSale = c.showEndOfSale;
        // One record serves all rows and the call may write to it, so the mark is set afresh
        // before each one.
        record.m_bAccepted = c.accepted;
        EXPECT_EQ(meta().IsStatusSelectable(c.status, c.allow, &record), c.selectable) << std::hex << c.status;
        EXPECT_EQ(record.m_bAccepted != 0, c.acceptedAfter) << std::hex << c.status;
    }
    // The record is optional: the answer is the same without one, and there is simply nowhere to
    // keep the mark.
    EXPECT_TRUE(meta().IsStatusSelectable(0x4, true, nullptr));
}

// These are free functions that need no store, clock or document, so the test does without the
// fixture.
TEST(MetaTexts, IconsAndLifecycleTexts) {
    struct Case {
        int32_t status;
        int32_t icon;
        const wchar_t* shortText;
        const wchar_t* longText;
    } const cases[] = {
        {0, 0, L"", L""},
        {0x10, 0, L"", L""},
        {0x1, 54, L"[NA]", L"[Not Available]"},
        {0x2, 51, L"[PRE]", L"[Pre-Release]"},
        {0x4, 52, L"[EOS]", L"[Discontinued]"},
        {0x8, 53, L"[EOL]", L"[Discontinued]"},
        {0x5, 54, L"[EOS]", L"[Discontinued]"},
        {0xA, 51, L"[EOL]", L"[Discontinued]"},
    };
    // Icon and text rank combined bits differently. For 0x5 the icon is that of not available (54)
    // while the text says discontinued; for 0xA the icon is that of pre-release (51) while the
    // text is end of life.
    for (const Case& c : cases) {
        EXPECT_EQ(GetStatusIconIndex(c.status), c.icon) << c.status;
        EXPECT_EQ(FormatLifecycleStatus(c.status, true, false, false), c.shortText);
        EXPECT_EQ(FormatLifecycleStatus(c.status, false, false, false), c.longText);
    }
    // The third argument adds a separating blank after the text. With the fourth set as well, the
    // blank moves to the front and the text is in capitals. A status with no text gets no blank
    // either, so callers can join the result unconditionally.
    EXPECT_EQ(FormatLifecycleStatus(0x2, true, true, false), L"[PRE] ");
    EXPECT_EQ(FormatLifecycleStatus(0x2, false, true, true), L" [PRE-RELEASE]");
    EXPECT_EQ(FormatLifecycleStatus(0x10, false, true, true), L"");
}

// ---- text actions ----

TEST_F(MetaTest, TextActionsChainModelRulesFirst) {
    CEquipment* item = Place(500, 1);
    CMetaRule* store = Rule(0, {kLineCard});
    Text(store, META_ACTION_APPEND, L"", L" (store)", META_PLACE_PART, 0x18);
    // The new text contains the old one. The replacement goes over the text once, so "card"
    // becomes "card card" and does not keep growing.
    Text(store, META_ACTION_REPLACE, L"card", L"card card", META_PLACE_PART, 0x18);
    // An empty old text matches nothing, so this action leaves the text alone.
    Text(store, META_ACTION_REPLACE, L"", L"never", META_PLACE_PART, 0x18);
    // Flag 0x100 beside the two kind bits keeps the action from being applied, so "Line" survives
    // in the results below.
    Text(store, META_ACTION_REPLACE, L"Line", L"Blocked", META_PLACE_PART, 0x118);
    CMetaRule* own = Rule(0, {kLineCard}, item->m_pModel);
    Text(own, META_ACTION_PREPEND, L"", L"New ", META_PLACE_PART, 0x18);
    meta().Refresh();
    // Each action works on the result of the one before: the model's rule makes "New Line card",
    // then the store's actions follow in their order within the rule. Without an item the model's
    // rule drops out, as the next check shows.
    EXPECT_EQ(meta().ApplyTextActions(L"Line card", 1, META_SCOPE_ALL, item, kLineCard, 0, 0, false),
              L"New Line card card (store)");
    EXPECT_EQ(meta().ApplyTextActions(L"Line card", 1, META_SCOPE_ALL, nullptr, kLineCard, 0, 0, false),
              L"Line card card (store)");
    // A place with two kinds of texts takes only the actions of its kind; WHERE 0 has no kind.
    CMetaRule* kinds = Rule(0, {kPowerSupply});
    Text(kinds, META_ACTION_APPEND, L"", L"+number", META_PLACE_PART, 0x8);
    Text(kinds, META_ACTION_APPEND, L"", L"+description", META_PLACE_PART, 0x10);
    Text(kinds, META_ACTION_APPEND, L"", L"+any", 0, 0);
    Text(kinds, 0xC, L"P", L"never", META_PLACE_PART, 0x18);  // not exactly one kind: nothing
    meta().Refresh();
    // The last argument picks the kind of text: false takes the actions with flag 0x8, true those
    // with 0x10. The action without a kind joins in both times.
    EXPECT_EQ(meta().ApplyTextActions(L"PS", 1, META_SCOPE_ALL, nullptr, kPowerSupply, 0, 0, false),
              L"PS+number+any");
    EXPECT_EQ(meta().ApplyTextActions(L"PS", 1, META_SCOPE_ALL, nullptr, kPowerSupply, 0, 0, true),
              L"PS+description+any");

    // Through the part: the texts start from the originals each time.
    CPart* part = m_store->GetPart(kPowerSupply);
    ASSERT_NE(part, nullptr);
    part->ApplyMetaData(nullptr, nullptr, false);
    part->ApplyMetaData(nullptr, nullptr, false);
    // Had the second call built on the result of the first, the number would end in "+number+any"
    // twice.
    EXPECT_EQ(part->m_strPartNumber, L"PS-1+number+any");
    EXPECT_EQ(part->m_strDescription.ToUtf8(), "Power supply+description+any");
}

TEST_F(MetaTest, SuffixRowsEndWithThePartNumberAndPrice) {
    // A whole price is expected without decimals, while 10.5 further down is expected with two.
    m_prices.SetPrice(kRackKit, 10);
    const CString expected(L"   [\u00a0X\u00a0\u00a0\u00a0$10\u00a0]");
    EXPECT_EQ(FormatPartNumberPriceSuffix(kRackKit, true, true), expected);
    // For these two places the third key is a part id, and the suffix comes from that part with no
    // text rule involved. With a key of 0 the text comes back unchanged.
    EXPECT_EQ(meta().ApplyTextActions(L"Kit", 256, META_SCOPE_ALL, nullptr, 3, 4, kRackKit, false), L"Kit" + expected);
    EXPECT_EQ(meta().ApplyTextActions(L"Kit", 512, META_SCOPE_ALL, nullptr, 3, 4, kRackKit, false), L"Kit" + expected);
    EXPECT_EQ(meta().ApplyTextActions(L"Kit", 256, META_SCOPE_ALL, nullptr, 3, 4, 0, false), L"Kit");
    EXPECT_EQ(FormatPartNumberPriceSuffix(kRackKit, true, false), L"   [\u00a0X\u00a0]");
    m_prices.SetPrice(kRackKit, 10.5);
    m_doc->m_pCurrentDesign->m_nCurrency = 978;
    // Find returns -1 when nothing is found, so being greater than 4 checks two things at once:
    // the price is there, and it stands behind the three blanks, the bracket and the no-break
    // space that open the suffix.
    EXPECT_GT(FormatPartNumberPriceSuffix(kRackKit, false, true).Find(L"10.50"), 4);
    // When there is no suffix to give, the result is empty and not an empty pair of brackets.
    EXPECT_EQ(FormatPartNumberPriceSuffix(0x300099, true, true), L"");
}

// ---- buttons ----

TEST_F(MetaTest, ButtonsFillFiveSlotsAtMost) {
    // Oldest to newest; the fifth repeats the third.
    const int32_t images[] = {59, 60, 61, 62, 63, 62, 64};
    for (int n = 0; n < 7; ++n) {
        CMetaRule* rule = Rule(0, {kLineCard});
        // The fifth rule alone (image 63) carries the action flag 0x400, to be recognised by its
        // button flags below.
        Action(rule, META_ACTION_BUTTON, images[n], 0x2, n == 4 ? 0x400 : 0)->m_strHover = L"hover";
    }
    meta().Refresh();
    // The last argument is the slot to begin at: 0 here, and 4 in the next test, where four slots
    // are already filled.
    meta().AddPropertyButtons(m_buttons, 0x2, META_SCOPE_ALL, 0, 0, 0, nullptr, nullptr, nullptr, 0);
    // Newest first; the repeat adds none, and the sixth (59) finds no slot.
    const int32_t shown[] = {64, 62, 63, 61, 60};
    for (int i = 0; i < kMetaButtonSlots; ++i) {
        ASSERT_NE(m_buttons[i], nullptr) << i;
        EXPECT_EQ(m_buttons[i]->m_images[0], shown[i]) << i;
        // The button keeps one image per state. Checking the first and the last shows that the
        // action's image was set throughout.
        EXPECT_EQ(m_buttons[i]->m_images[7], shown[i]);
        EXPECT_EQ(m_buttons[i]->m_strToolTip, L"hover");
        EXPECT_EQ(m_buttons[i]->m_pImageList, &meta().m_statusImages);
        // Slot 2 holds image 63, whose action has flag 0x400; that adds 8 to the usual 257.
        EXPECT_EQ(m_buttons[i]->m_dwFlags, i == 2 ? 265u : 257u);
        EXPECT_FALSE(m_buttons[i]->m_bOnDescriptionLine);
    }
    EXPECT_EQ(m_buttons[kMetaButtonSlots], nullptr);
    // Asked again, the slots' buttons are reused and none is made twice.
    CPropertyButton* first = m_buttons[0];
    meta().AddPropertyButtons(m_buttons, 0x2, META_SCOPE_ALL, 0, 0, 0, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(m_buttons[0], first);
    EXPECT_EQ(m_buttons[kMetaButtonSlots], nullptr);
}

TEST_F(MetaTest, OneActionOfBothKindsAddsNoSixthButton) {
    CMetaRule* rule = Rule(0, {kLineCard});
    // Flags 0x18 name both kinds, so this one action yields two buttons: one for the number line
    // and one for the description line. Both point back to the same action and rule.
    CMetaAction* both = Action(rule, META_ACTION_BUTTON, 70, META_PLACE_OPTION, 0x18, {501, 12, 1});
    meta().Refresh();
    meta().AddPropertyButtons(m_buttons, META_PLACE_OPTION, META_SCOPE_ALL, 501, 12, 1, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(m_buttons[1], nullptr);
    EXPECT_FALSE(m_buttons[0]->m_bOnDescriptionLine);
    EXPECT_TRUE(m_buttons[1]->m_bOnDescriptionLine);
    EXPECT_EQ(m_buttons[0]->m_pMetaAction, both);
    EXPECT_EQ(m_buttons[1]->m_pMetaRule, rule);
    EXPECT_EQ(m_buttons[2], nullptr);

    // Four already there: the first kind takes the fifth slot, the second none.
    for (CPropertyButton*& button : m_buttons) {
        // Slots must be set to null after the delete: AddPropertyButtons reuses the buttons it
        // finds, and TearDown deletes whatever is left.
        delete button;
        button = nullptr;
    }
    for (int i = 0; i < 4; ++i) m_buttons[i] = new CPropertyButton(nullptr, 257, 1, nullptr);
    meta().AddPropertyButtons(m_buttons, META_PLACE_OPTION, META_SCOPE_ALL, 501, 12, 1, nullptr, nullptr, nullptr, 4);
    ASSERT_NE(m_buttons[4], nullptr);
    EXPECT_FALSE(m_buttons[4]->m_bOnDescriptionLine);
    EXPECT_EQ(m_buttons[kMetaButtonSlots], nullptr);

    // Part places match by PARTS; list places of parts also by the given part.
    for (CPropertyButton*& button : m_buttons) {
        delete button;
        button = nullptr;
    }
    CMetaRule* parts = Rule(0, {kCable});
    Action(parts, META_ACTION_BUTTON, 71, 0, 0);
    meta().Refresh();
    CPart* cable = m_store->GetPart(kCable);
    // The keys 1, 2, 3 fit no action, so the match comes from the cable's id in the rule's PARTS.
    // The rule for image 70 is still active but asks for option 501, 12, 1 and adds nothing.
    meta().AddPropertyButtons(m_buttons, 0x9, META_SCOPE_ALL, 1, 2, 3, cable, nullptr, nullptr, 0);
    ASSERT_NE(m_buttons[0], nullptr);
    EXPECT_EQ(m_buttons[0]->m_images[0], 71);
    EXPECT_EQ(m_buttons[1], nullptr);
}

TEST_F(MetaTest, SelectorAndCatalogRowsGetTheirButtons) {
    CMetaRule* rule = Rule();
    // The two kinds use different keys: a selector entry is matched by the second one (41 is its
    // entry id), a catalog row by the first (9 is its item id).
    Action(rule, META_ACTION_BUTTON, 66, META_KIND_SELECTOR_ENTRY, 0, {0, 41, 0})->m_strHover = L"entry";
    Action(rule, META_ACTION_BUTTON, 67, META_KIND_CATALOG_ITEM, 0, {9, 0, 0})->m_strHover = L"row";
    Text(rule, META_ACTION_PREPEND, L"", L"New: ", META_KIND_SELECTOR_ENTRY)->m_nItem2 = 41;
    meta().Refresh();

    CSelectorEntry entry;
    entry.m_strLabel = L"Variant A";
    entry.m_nEntryId = 41;
    CTypedPtrArray<CPropertyButton> owned;  // the caller's list owns the buttons
    entry.UpdateButtons(nullptr, 4, nullptr, &owned);
    EXPECT_EQ(entry.m_strDisplayText, L"New: Variant A");
    ASSERT_EQ(owned.GetSize(), 1);
    EXPECT_EQ(owned[0]->m_strToolTip, L"entry");
    // The entry's slot and the list hold the same pointer, so the entry must not delete the button
    // as well.
    EXPECT_EQ(entry.m_buttons[0], owned[0]);

    CCatalogItem row;
    row.m_nItemId = 9;
    std::vector<CPropertyButton*> shown;
    row.UpdateButtons(nullptr, &shown, nullptr, nullptr, nullptr);
    ASSERT_NE(row.m_buttons[0], nullptr);
    EXPECT_EQ(row.m_buttons[0]->m_strToolTip, L"row");
    EXPECT_EQ(row.m_buttons[1], nullptr);
}

TEST_F(MetaTest, ButtonLayoutAndDrawing) {
    // The pixel numbers below, 16 for a button, 8 for a half one and 2 between them, hold for 96
    // dpi.
    SetDpi(96);
    CImageList* status = &meta().m_statusImages;
    m_buttons[0] = new CPropertyButton(nullptr, 257, 60, status);
    m_buttons[1] = new CPropertyButton(nullptr, 257, 70, status);  // half width
    m_buttons[2] = new CPropertyButton(nullptr, 257, 61, status);
    m_buttons[2]->m_bOnDescriptionLine = true;
    m_buttons[3] = new CPropertyButton(nullptr, 257, 62, status);
    EXPECT_EQ(CountPropertyButtons(m_buttons, false), 3);
    EXPECT_EQ(CountPropertyButtons(m_buttons, true), 1);
    EXPECT_TRUE(PositionPropertyButtons(m_buttons, 100, 7, false));
    EXPECT_EQ(m_buttons[0]->m_rect.left, 100);
    // The step to a button is the gap of 2 plus that button's own width: 100 + 2 + 8 = 110 for the
    // half-width one, then 110 + 2 + 16 = 128 for the next.
    EXPECT_EQ(m_buttons[1]->m_rect.left, 100 + 2 + 8);
    EXPECT_EQ(m_buttons[3]->m_rect.left, 110 + 2 + 16);
    EXPECT_EQ(m_buttons[3]->m_rect.top, 7);
    EXPECT_EQ(m_buttons[3]->m_rect.Width(), 16);
    // The button of the description line is passed over: it takes up no room on this line and
    // keeps its empty rectangle until its own line is laid out.
    EXPECT_EQ(m_buttons[2]->m_rect.left, 0);
    EXPECT_TRUE(PositionPropertyButtons(m_buttons, 5, 1, true));
    EXPECT_EQ(m_buttons[2]->m_rect.left, 5);
    CPropertyButton* none[kMetaButtonSlots] = {};
    // The result tells whether any button was placed.
    EXPECT_FALSE(PositionPropertyButtons(none, 5, 1, false));

    DestroyAllWindows();
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 40, nullptr, nullptr));
    // The memory DC keeps its bitmap here. The slot is declared outside the inner block so that it
    // outlives the DC, and it is emptied before the windows are destroyed.
    COwnedPtr<CBitmap> slot;
    {
        CClientDC target(&view);
        CMemoryDC dc(&target, &slot, 0xFFFFFF, &view);
        // The label is measured with the DC that draws it, so the expected positions hold whatever
        // font is in use.
        const int32_t textWidth = dc.GetTextExtent(CString(L"Label")).cx;
        ASSERT_GT(textWidth, 0);
        // Wide: text and buttons centred together; 16 + 2 + 8 + 2 + 16 of buttons, no margin beside a half width.
        const int32_t needed = textWidth + 44;
        DrawTextWithPropertyButtons(&dc, CRect(0, 10, 400, 30), L"Label", m_buttons, 0);
        EXPECT_EQ(m_buttons[0]->m_rect.left, (400 - needed) / 2 + textWidth);
        // The rectangle is 20 high and a button 16, which leaves 2 above it: 10 + 2 = 12. In the
        // narrow case the height of 21 leaves 5, and the odd pixel goes on top: 10 + 3 = 13.
        EXPECT_EQ(m_buttons[0]->m_rect.top, 12);
        // Narrow: the buttons end at the right edge.
        DrawTextWithPropertyButtons(&dc, CRect(0, 10, textWidth + 20, 31), L"Label", m_buttons, 0);
        // The rectangle is 20 wider than the label, but the buttons need 44, so they are placed
        // from the right edge and run into the room of the text.
        EXPECT_EQ(m_buttons[3]->m_rect.right, textWidth + 20);
        EXPECT_EQ(m_buttons[0]->m_rect.top, 13);
        // Without a half-width button the margin of 10 comes back.
        for (int32_t& image : m_buttons[1]->m_images) image = 60;
        DrawTextWithPropertyButtons(&dc, CRect(0, 0, 400, 16), L"Label", m_buttons, 0);
        // Three full buttons with two gaps take 16 + 2 + 16 + 2 + 16 = 52, and the margin of 10
        // stands between label and buttons.
        EXPECT_EQ(m_buttons[0]->m_rect.left, (400 - (textWidth + 10 + 52)) / 2 + textWidth + 10);
    }
    slot = nullptr;
    DestroyAllWindows();
}

TEST(MetaTexts, TheItemTextCache) {
    CItemTextCache cache;
    CString text;
    EXPECT_FALSE(FindCachedItemText(cache, 1, 0x1, 0, text));
    // A row is kept for an item id and a text. The mask collects the places that share this text,
    // and the secondary key must match as well for a hit.
    StoreCachedItemText(cache, 1, 0x1, 5, L"one");
    EXPECT_TRUE(FindCachedItemText(cache, 1, 0x1, 5, text));
    EXPECT_EQ(text, L"one");
    EXPECT_FALSE(FindCachedItemText(cache, 1, 0x1, 6, text));  // another secondary key
    EXPECT_FALSE(FindCachedItemText(cache, 1, 0x2, 5, text));  // another mask
    // The same text adds the bits; a new secondary key is kept.
    StoreCachedItemText(cache, 1, 0x2, 6, L"one");
    ASSERT_EQ(cache.size(), 1u);
    // 0x1 and 0x2 now share one row. The secondary key belongs to the whole row, so the lookup of
    // 0x1 below succeeds with 6 although that bit was stored with 5.
    EXPECT_EQ(cache[0].m_dwMask, 0x3u);
    EXPECT_TRUE(FindCachedItemText(cache, 1, 0x1, 6, text));
    // Same mask, new text: the row takes it.
    StoreCachedItemText(cache, 2, 0x4, 0, L"a");
    StoreCachedItemText(cache, 2, 0x4, 0, L"b");
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache[1].m_strText, L"b");
    // Another text and mask: the row gives up the bits and a row is added.
    StoreCachedItemText(cache, 1, 0x2, 7, L"two");
    ASSERT_EQ(cache.size(), 3u);
    // Bit 0x2 moves to the new text: 0x3 without 0x2 leaves 0x1. If the old row kept the bit, two
    // rows would claim the same place with different texts.
    EXPECT_EQ(cache[0].m_dwMask, 0x1u);
    EXPECT_TRUE(FindCachedItemText(cache, 1, 0x2, 7, text));
    EXPECT_EQ(text, L"two");
    EXPECT_TRUE(FindCachedItemText(cache, 1, 0x1, 6, text));
    EXPECT_EQ(text, L"one");
}

// ---- refresh ----

TEST_F(MetaTest, RefreshTakesTheAudienceSplitsTheListsAndValidatesEveryTopLevelItem) {
    CMetaRule* first = Rule();
    CMetaRule* second = Rule(METARULE_SECOND_LIST);
    CMetaRule* later = Rule();
    // A Refresh does not look ahead: a start one minute away is enough to keep this rule out of
    // the active list.
    later->m_tDateBeg = kNow + 60;
    CProduct* model = Model(500);
    CMetaRule* own = Rule(0, {}, model);
    CMetaRule* ownLater = Rule(0, {}, model);
    ownLater->m_tDateBeg = kNow + 60;
    CEquipment* a = Place(500, 1);
    Place(501, 2);
    CTestDesignSet* other = AddSite(2);
    Place(500, 3, other);
    // A validation that adds an item: the new one is not walked.
    m_set->m_validate = [&](CEquipment* item, CProperty*, uint32_t) {
        // Placing an item from within the validation changes the list being walked. The count of
        // two further down shows that item 9 is left out.
        if (item == a) Place(501, 9);
        return 0;
    };
    other->m_validate = [](CEquipment*, CProperty*, uint32_t) { return 0; };
    m_doc->m_pCurrentDesign->m_priceListIds = {7, 8};
    meta().Refresh();
    EXPECT_EQ(meta().AudienceIds(), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(meta().ActiveRules(false), std::vector<CMetaRule*>{first});
    // The flag METARULE_SECOND_LIST decides which of the two lists takes a rule; it appears in one
    // of them and not in both.
    EXPECT_EQ(meta().ActiveRules(true), std::vector<CMetaRule*>{second});
    EXPECT_EQ(own->m_dwFlags & METARULE_INACTIVE, 0u);
    // Rules of a product do not go into the manager's lists. The Refresh marks them in place, and
    // it clears the mark again once their date has come.
    EXPECT_EQ(ownLater->m_dwFlags & METARULE_INACTIVE, METARULE_INACTIVE);
    ASSERT_EQ(m_set->m_validations.size(), 2u);
    EXPECT_EQ(m_set->m_validations[0].equipmentId, 1);
    EXPECT_EQ(m_set->m_validations[1].equipmentId, 2);
    EXPECT_EQ(m_set->m_validations[0].flags, VALIDATE_META_REFRESH);
    ASSERT_EQ(other->m_validations.size(), 1u);
    EXPECT_EQ(other->m_validations[0].equipmentId, 3);

    // Later the rule comes in; without a document the user's first list is the audience.
    m_clock->Advance(120);
    m_user->m_priceListIds = {3};
    theApp.m_pDoc = nullptr;
    meta().Refresh();
    // The pointer is put back before the checks, so a failing one cannot leave the rest of the run
    // without a document.
    theApp.m_pDoc = m_doc.get();
    EXPECT_EQ(meta().AudienceIds(), std::vector<int32_t>{3});
    EXPECT_EQ(meta().ActiveRules(false), (std::vector<CMetaRule*>{first, later}));
    EXPECT_EQ(ownLater->m_dwFlags & METARULE_INACTIVE, 0u);
    EXPECT_EQ(m_set->m_validations.size(), 2u);  // no document, nothing validated

    // Without a store nothing changes.
    theApp.m_pProductSpecSet = nullptr;
    meta().Refresh();
    theApp.m_pProductSpecSet = m_store.get();
    // The lists from the Refresh before, with the first and the later rule, are still in place.
    EXPECT_EQ(meta().ActiveRules(false).size(), 2u);
}

TEST_F(MetaTest, TheMetaFileReadAsAtStartUp) {
    CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_META_RULES);
    ASSERT_TRUE(theApp.LoadMiscFile(L"meta_1.mod", file));
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_META_RULES, false, true));
    int read = 0;
    // This loop follows the start-up path: each rule is read in full before it is judged.
    // Look-ahead keeps rules that will start shortly, and a rule that is turned down is freed with
    // its unique_ptr.
    while (file.NextTag()) {
        if (!file.IsTag("METARULE")) continue;
        auto rule = std::make_unique<CMetaRule>();
        rule->Read(file);
        ++read;
        // release() hands the rule to the store's list, which takes plain pointers.
        if (meta().IsRuleActive(*rule, true)) m_store->m_metaRules.Add(rule.release());
    }
    EXPECT_EQ(read, 3);
    ASSERT_EQ(m_store->m_metaRules.GetSize(), 2);  // the one starting in 2030 is dropped
    // Adding rules to the store does not make them active; the Refresh inside PriceLists does.
    PriceLists({3});

    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kLineCard, 0, 0, nullptr), META_STATUS_END_OF_LIFE);
    // The mask removes the bits that accompany the lifecycle status, so the check is about the
    // lifecycle alone.
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kCable, 0, 0, nullptr) & META_STATUS_LIFECYCLE,
              META_STATUS_NOT_AVAILABLE);
    PriceLists({7});
    EXPECT_EQ(meta().GetItemStatus(META_PLACE_PART, nullptr, kCable, 0, 0, nullptr) & META_STATUS_LIFECYCLE,
              META_STATUS_PRE_RELEASE);
    CPart* card = m_store->GetPart(kLineCard);
    ASSERT_NE(card, nullptr);
    card->ApplyMetaData(nullptr, nullptr, true);
    EXPECT_EQ(card->m_nMetaStatus, META_STATUS_END_OF_LIFE);
    // 14 is the length of " (last orders)", including the leading blank.
    EXPECT_EQ(card->m_strDescription.Right(14), L" (last orders)");
    ASSERT_NE(card->m_buttons[0], nullptr);
    EXPECT_FALSE(card->m_buttons[0]->IsVisible());  // the view that lays them out shows them
    EXPECT_EQ(card->m_buttons[0]->m_strToolTip, L"Successor: LC-2");
    EXPECT_EQ(card->m_buttons[0]->m_pMetaAction->m_strLaunchData, L"https://example.invalid/lc-2");
    EXPECT_EQ(card->m_buttons[0]->m_dwFlags & QBS_HAND_CURSOR, QBS_HAND_CURSOR);
    EXPECT_EQ(card->m_buttons[1], nullptr);
    // The test frees the button itself and clears the slot, so that the part, which stays in the
    // store, holds no dangling pointer.
    delete card->m_buttons[0];
    card->m_buttons[0] = nullptr;
}

TEST_F(MetaTest, TheAudienceIsACopyThatOutlivesTheDesign) {
    // Under AddressSanitizer: a product load after a new project reads no freed list.
    m_doc->m_pCurrentDesign->m_priceListIds = {7};
    meta().Refresh();
    // The design whose price lists supplied the audience goes away here, and no Refresh follows.
    // What the manager knows of the audience is its own copy.
    m_doc->NewProject();
    CProduct* product = m_store->GetProduct(502, 1);
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(product->m_metaRules.GetSize(), 1);
    // The rules of a product are judged when it is loaded, and the audience 7 taken earlier still
    // counts.
    EXPECT_EQ(product->m_metaRules[0]->m_dwFlags & METARULE_INACTIVE, 0u);
    EXPECT_EQ(meta().AudienceIds(), std::vector<int32_t>{7});
}

TEST_F(MetaTest, QueriesDuringARefreshSeeOneListOrTheOther) {
    // Condition-free option rules; the clock moves across the second rule's DATEBEG.
    CMetaRule* always = Rule();
    Action(always, META_ACTION_STATUS, 4, META_PLACE_OPTION, 0, {501, 12, 2});
    Text(always, META_ACTION_APPEND, L"", L"+a", META_PLACE_OPTION, 0x8)->m_nItem1 = 501;
    CMetaRule* flips = Rule();
    // The start date is inclusive: the rule is active at kNow and inactive one second before, so
    // moving the clock by a single second switches it.
    flips->m_tDateBeg = kNow;
    Action(flips, META_ACTION_STATUS, 8, META_PLACE_OPTION, 0, {501, 12, 2});
    Text(flips, META_ACTION_APPEND, L"", L"+b", META_PLACE_OPTION, 0x8)->m_nItem1 = 501;
    // The text action is the second one of each rule. Its first key was set above; these are the
    // other two.
    for (CMetaRule* rule : {always, flips}) {
        rule->m_actions[1]->m_nItem2 = 12;
        rule->m_actions[1]->m_nItem3 = 2;
    }
    meta().Refresh();
    theApp.m_pDoc = nullptr;  // the refresh then touches no design

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // No item is passed, so the reader works on rules alone and does not touch the design
            // objects of the main thread.
            const int32_t status = meta().GetItemStatus(META_PLACE_OPTION, nullptr, 501, 12, 2, nullptr);
            const CString text =
                meta().ApplyTextActions(L"C", META_PLACE_OPTION, META_SCOPE_ALL, nullptr, 501, 12, 2, false);
            // 4 comes from the first rule alone, 8 from the newer one when it is active. A 0 would
            // mean the reader saw a list with neither rule in it. Status and text are checked
            // apart because a refresh may fall between the two queries, so 4 together with "C+a+b"
            // is allowed.
            if (status != 4 && status != 8) ++wrong;
            if (text != L"C+a" && text != L"C+a+b") ++wrong;
        }
    });
    for (int i = 0; i < 400; ++i) {
        // Even rounds set the clock to kNow and bring the second rule in; odd rounds set it a
        // second back and take it out, so each Refresh after the first changes the list.
        m_clock->Set(i % 2 ? kNow - 1 : kNow);
        meta().Refresh();
    }
    stop = true;
    // The reader must have ended before the document pointer is restored and the fixture is taken
    // down, since it uses the manager and its rules until then.
    reader.join();
    theApp.m_pDoc = m_doc.get();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
