// Adding equipment to a design set (ids, numbering, placement, child items,
// the initialisation rule) and removing it (bonds, dependants, pending plug-ins).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/MessageBox.h"
#include "pricing/DesignEffort.h"
#include "project/Connection.h"
#include "project/System.h"
#include "rules/RuleLogic.h"
#include "tests/project/DesignSetFixture.h"

using namespace dstest;

namespace {

// Exercises how a design set takes equipment in and lets it go, with a fresh set on one site for
// each test. Items arrive in two ways: Add goes through AddEquipment, which hands out id, label
// number, position and child items, while Place and Plug put in an item with a chosen id as the
// starting state. Results are read from the items' fields, from m_equipment, whose order several
// tests rely on, and from the calls the test design set records. Validation and property changes
// have no effect unless a test installs its own callback.
class DesignSetAdd : public DesignSetFixture {};
class DesignSetRemove : public DesignSetFixture {};

// The next id comes from a highest-used mark and not from the list: once 3 is removed the largest
// id left is 2, yet the next item gets 4. Reusing 3 would let a leftover reference to the removed
// item reach the new one.
TEST_F(DesignSetAdd, IdsCountUpAndAreNotHandedOutAgain) {
    EXPECT_EQ(Add(kModule)->m_nEquipmentId, 1);
    EXPECT_EQ(Add(kModule)->m_nEquipmentId, 2);
    CEquipment* third = Add(kModule);
    EXPECT_EQ(third->m_nEquipmentId, 3);
    m_set->RemoveEquipment(third, true);
    EXPECT_EQ(Add(kModule)->m_nEquipmentId, 4);

    // Path endpoints count down from the lowest id in use.
    EXPECT_EQ(Add(13)->m_nEquipmentId, -1);
    // Product 13 counts on the negative side, so the four positive ids handed out before do not
    // affect it.
    EXPECT_EQ(Add(13)->m_nEquipmentId, -2);
}

TEST_F(DesignSetAdd, IdsContinueAboveTheItemsOfAFile) {
    Place(kModule, 40);
    // Place sets id 40 without going through AddEquipment, so the mark has to catch up with the
    // ids found in the set: 40 + 1 = 41. Otherwise two items could end up with the same id.
    EXPECT_EQ(Add(kModule)->m_nEquipmentId, 41);
    // Plug-ins count too.
    Plug(Place(kChassis, 50), kCard, 60);
    // Looking at top-level items alone would give 51, one above the chassis, and a later add would
    // collide with the plug-in's 60.
    EXPECT_EQ(Add(kModule)->m_nEquipmentId, 61);
}

TEST_F(DesignSetAdd, NoIdPastTheRangeOfPortKeys) {
    testsupport::MessageBoxRecorder boxes;
    // 32767 is the last positive id, so the next add would need 32768. It is refused with a null
    // result and one stop box.
    Place(kModule, 32767);
    EXPECT_EQ(Add(kModule), nullptr);
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(U(box.text), "ERROR: No free equipment id is left in this design.");
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONSTOP);
    // Only the placed item is listed: a refused add must leave nothing half-made in the set.
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);

    // The same limit holds downwards: below -32767 no path endpoint gets an id.
    Place(13, -32767);
    EXPECT_EQ(Add(13), nullptr);
    boxes.TakeOne();
    // Without a model there is nothing to build, so callers have to expect null here as well as
    // when the ids run out.
    EXPECT_EQ(m_set->AddEquipment(nullptr, nullptr, 0, 0, 0, nullptr, 0, CString()), nullptr);
}

TEST_F(DesignSetAdd, LabelNumbers) {
    CEquipment* first = Add(kModule);
    EXPECT_EQ(first->m_nLabelNumber, -1);  // alone: not numbered
    CEquipment* second = Add(kModule);
    // Adding the second item also changes the first: its -1 becomes 1 and the newcomer gets 2. The
    // field and the SYSPROP_ID_NUMBER text must move together, which is why both are read.
    EXPECT_EQ(first->m_nLabelNumber, 1);
    EXPECT_EQ(U(first->GetPropertyText(SYSPROP_ID_NUMBER, false)), "1");
    EXPECT_EQ(second->m_nLabelNumber, 2);
    EXPECT_EQ(U(second->GetPropertyText(SYSPROP_ID_NUMBER, false)), "2");
    EXPECT_EQ(Add(kRack)->m_nLabelNumber, -1);  // per product

    // A patterned copy is not counted.
    CEquipment* copy = Place(kModule, 90);
    copy->m_nPatternAfterId = first->m_nEquipmentId;
    copy->m_nGroupId = -1;
    copy->m_nLabelNumber = 7;
    // Counting the copy's 7 would give 8. Leaving it out, the highest number of this product is 2
    // and the next is 3; the copy keeps its own number.
    EXPECT_EQ(m_set->NextLabelNumber(kModule), 3);
    EXPECT_EQ(copy->m_nLabelNumber, 7);

    m_user->m_dwUserOptions |= 0x10;  // numbering off
    // 0 stands for numbering switched off, as distinct from the -1 of an item that is alone of its
    // product.
    EXPECT_EQ(m_set->NextLabelNumber(kModule), 0);
}

TEST_F(DesignSetAdd, NewRacksStandRightOfTheOthers) {
    EXPECT_EQ(m_set->GetNewItemX(), 252);
    CEquipment* rack = Place(kRack, 1);
    rack->m_rcRackView = CRect(300, 10, 500, 400);
    // The right edge of the rack, 500, plus a gap of 175 gives 675. With no rack in the set the
    // start is 252.
    EXPECT_EQ(m_set->GetNewItemX(), 675);
    Place(kModule, 2)->m_rcRackView = CRect(0, 0, 900, 10);  // not a rack
    EXPECT_EQ(m_set->GetNewItemX(), 675);

    CEquipment* added = Add(kRack);
    EXPECT_EQ(added->m_rcRackView.left, 675);
    // A local item with id 0 that is not added to the set. It supplies the size and top edge a new
    // rack starts with, so the test need not spell out pixel values.
    const CEquipment fresh(m_set, Model(kRack), 0, nullptr);
    EXPECT_EQ(added->m_rcRackView.Width(), fresh.m_rcRackView.Width());
    EXPECT_EQ(added->m_rcRackView.top, fresh.m_rcRackView.top);  // the position is not used for a rack
}

TEST_F(DesignSetAdd, ItemsLandAboveTheReferenceLineOfTheRackView) {
    CEquipment* item = Add(kModule);
    // 0.05 units of 236 pixels, rounded; bottom 100 above the line at 1000.
    EXPECT_EQ(item->m_rcRackView.Height(), 12);
    EXPECT_EQ(item->m_rcRackView.bottom, 900);
    // A second one of the same place stacks on the first.
    CEquipment* next = Add(kModule);
    // The second item also starts with its bottom at 900, meets the first, and moves up by that
    // item's height of 12 plus a gap of 24, to 864.
    EXPECT_EQ(next->m_rcRackView.bottom, 900 - 12 - 24);
}

TEST_F(DesignSetAdd, PlaceWithoutOverlap) {
    CEquipment* parent = Place(kChassis, 1);
    parent->m_rcPlanView = CRect(100, 100, 200, 190);
    parent->m_rcBlockView = CRect(10, 10, 110, 400);     // tall and narrow
    parent->m_rcWirelessView = CRect(10, 10, 400, 400);  // not narrow
    auto* child = new CEquipment(m_set, Model(kModule), 2, parent);
    // The child is placed but not inserted in the set, so the test has to delete it itself.
    std::unique_ptr<CEquipment> keep(child);
    child->m_rcPlanView = CRect(5, 5, 55, 35);
    child->m_rcBlockView = CRect(5, 5, 55, 35);
    child->m_rcWirelessView = CRect(5, 5, 55, 35);
    // The four switches choose the views in the order block, wireless, plan, rack. The child keeps
    // its size of 50 by 30 in each view and only its corner moves.
    m_set->PlaceWithoutOverlap(child, parent, true, true, true, false);
    EXPECT_EQ(child->m_rcPlanView, CRect(100, 210, 150, 240));   // 20 below
    // The parent is 100 wide and 390 high here, so the child goes beside it: 110 + 20 = 130
    // across, level with the parent's top at 10. In the 390 by 390 wireless view it goes under it
    // instead, at 400 + 20 = 420.
    EXPECT_EQ(child->m_rcBlockView, CRect(130, 10, 180, 40));    // right of it
    EXPECT_EQ(child->m_rcWirelessView, CRect(10, 420, 60, 450));  // below

    struct Case {
        const char* name;
        bool bv, pv;
        CPoint expected;
    };
    for (const Case& c : {Case{"block view", true, false, CPoint(48, 24)}, Case{"plan view", false, true, CPoint(48, 48)}}) {
        m_set->m_equipment.RemoveAll();
        // The first move meets the second item, so the comparison starts again.
        CEquipment* b = Place(kModule, 1);
        // The order matters: b comes first in the list and sits exactly where one shift leads. The
        // item at (0, 0) passes b, meets a and moves by the shift, say to (24, 12). Only a
        // comparison started afresh then finds b and moves it on to (48, 24); a single pass would
        // leave it on top of b.
        CEquipment* a = Place(kModule, 2);
        const CPoint shift = c.bv ? CPoint(24, 12) : CPoint(24, 24);
        (c.bv ? b->m_rcBlockView : b->m_rcPlanView) = CRect(shift.x, shift.y, shift.x + 10, shift.y + 10);
        (c.bv ? a->m_rcBlockView : a->m_rcPlanView) = CRect(0, 0, 10, 10);
        auto* item = new CEquipment(m_set, Model(kModule), 3, nullptr);
        std::unique_ptr<CEquipment> own(item);
        (c.bv ? item->m_rcBlockView : item->m_rcPlanView) = CRect(0, 0, 10, 10);
        m_set->PlaceWithoutOverlap(item, nullptr, c.bv, false, c.pv, false);
        EXPECT_EQ((c.bv ? item->m_rcBlockView : item->m_rcPlanView).TopLeft(), c.expected) << c.name;
    }
}

TEST_F(DesignSetAdd, FloorItemsStackAndStopAtTheTop) {
    CEquipment* other = Place(kModule, 1);
    other->m_rcRackView = CRect(0, 850, 40, 900);
    auto* item = new CEquipment(m_set, Model(kModule), 2, nullptr);
    std::unique_ptr<CEquipment> own(item);
    item->m_rcRackView = CRect(300, 880, 340, 900);
    // The two rectangles share no column, 0 to 40 against 300 to 340, and still the item moves:
    // for floor items the vertical range alone decides. 880 - 74 = 806 is the new top.
    m_set->PlaceWithoutOverlap(item, nullptr, false, false, false, true);
    EXPECT_EQ(item->m_rcRackView, CRect(300, 806, 340, 826));  // up by 50 + 24

    // Near the top it would go negative: it is put at 0 and the walk goes on.
    other->m_rcRackView = CRect(0, 30, 40, 80);
    item->m_rcRackView = CRect(300, 60, 340, 80);
    // Moving up by 50 + 24 from 60 would give -14, so the top is held at 0 and the height of 20 is
    // kept.
    m_set->PlaceWithoutOverlap(item, nullptr, false, false, false, true);
    EXPECT_EQ(item->m_rcRackView, CRect(300, 0, 340, 20));

    // A mounted item shifts by (24, 12) instead.
    item->m_nMounting = MOUNTING_WALL;
    other->m_rcRackView = CRect(300, 0, 340, 20);
    // One shift is enough although the rectangles still overlap in part: (324, 12) lies inside 300
    // to 340 by 0 to 20. Mounted items therefore do not have to come fully clear of each other, as
    // floor items do.
    m_set->PlaceWithoutOverlap(item, nullptr, false, false, false, true);
    EXPECT_EQ(item->m_rcRackView.TopLeft(), CPoint(324, 12));
}

TEST_F(DesignSetAdd, OptionsAndPosition) {
    // 2: no child items.
    Add(kChassis, ADDEQUIP_NO_CHILDREN);
    EXPECT_EQ(m_set->m_equipment.GetSize(), 1);

    // 4: the second argument is a link id, the item is top-level.
    CEquipment* host = m_set->m_equipment[0];
    // With this option the host is not used as parent, so m_nParent stays 0 and the relation is
    // kept in m_nExtLinkId. The 0 before the group id 5 is the id of the item to pattern after.
    CEquipment* linked = m_set->AddEquipment(Model(kModule), host, ADDEQUIP_EXT_LINK, 0, 5, nullptr, 0, CString(), 77);
    EXPECT_EQ(linked->m_nParent, 0);
    EXPECT_EQ(linked->m_nExtLinkId, 77);
    EXPECT_EQ(linked->m_nGroupId, 5);

    // A position puts the anchor view's top-left corner there, or with 8 its centre;
    // with 8 and no parent that rectangle is left where it was put.
    const CPoint at(300, 200);
    CEquipment* cornered = m_set->AddEquipment(Model(kModule), nullptr, 0, 0, 0, &at, VIEW_PLAN, CString());
    EXPECT_EQ(cornered->m_rcPlanView.TopLeft(), at);
    CEquipment* centred = m_set->AddEquipment(Model(kModule), nullptr, ADDEQUIP_CENTRED, 0, 0, &at, VIEW_PLAN, CString());
    EXPECT_EQ(centred->m_rcPlanView.CenterPoint(), at);
    const CPoint nearCorner(10, 5);
    CEquipment* clipped =
        m_set->AddEquipment(Model(kModule), nullptr, ADDEQUIP_CENTRED, 0, 0, &nearCorner, VIEW_PLAN, CString());
    // Centred on (10, 5), an item more than 20 wide and 10 high would begin at negative
    // coordinates, so its corner is brought back to (0, 0) and the requested centre is given up.
    EXPECT_EQ(clipped->m_rcPlanView.TopLeft(), CPoint(0, 0));

    // 0x10: neither inserted nor numbered.
    std::unique_ptr<CEquipment> kept(Add(kModule, ADDEQUIP_DETACHED));
    // A detached item is missing from the list, so the set will not delete it; the caller owns it,
    // here through the unique_ptr.
    EXPECT_EQ(m_set->m_equipment.Find(kept.get()), -1);
    EXPECT_EQ(kept->m_nLabelNumber, -1);

    // 1: a plug-in of the parent, with the parent's layer, workspace and group.
    host->m_qwLayerCode = 6;
    host->m_nSpaceId = 3;
    // The host's layer and workspace are set just before, since the plug-in takes its values at
    // the time it is added.
    CEquipment* card = Add(kCard, ADDEQUIP_PLUGIN, host);
    EXPECT_EQ(host->m_plugins.Find(card), 0);
    EXPECT_EQ(card->m_nParent, host->m_nEquipmentId);
    EXPECT_EQ(card->m_qwLayerCode, 6u);
    EXPECT_EQ(card->m_nSpaceId, 3);
}

TEST_F(DesignSetAdd, WorkspaceLayerAndDesignFromTheDocument) {
    CEquipment* bare = Add(kModule);  // no header, no design effort
    EXPECT_EQ(bare->m_qwLayerCode, 0u);
    EXPECT_EQ(bare->m_nDesignId, 0);

    m_doc->m_pSystem = new CSystem;
    m_doc->m_pSystem->m_qwActiveCode = 4;
    auto* design = new CDesignEffort;
    design->m_nDesignId = 7;
    m_doc->m_designs.Add(design);
    m_doc->m_pCurrentDesign = design;
    m_site->m_nGroupId = 9;
    // Neither -1 nor the site's 9 is what the item gets, as the test makes no workspace 9. It ends
    // in space 0, and the set then lists one workspace, with the main label.
    m_set->m_nCurrentSpaceId = -1;  // the site's workspace, else the main one
    CEquipment* item = Add(kModule);
    EXPECT_EQ(item->m_qwLayerCode, 4u);
    EXPECT_EQ(item->m_nDesignId, 7);
    EXPECT_EQ(item->m_nSpaceId, 0);
    ASSERT_EQ(m_set->m_workspaces.GetSize(), 1);
    EXPECT_EQ(U(m_set->m_workspaces[0]->m_strLabel), "Main Workspace");
}

TEST_F(DesignSetAdd, ChildItemsOfTheProduct) {
    CEquipment* chassis = Add(kChassis);
    ASSERT_EQ(m_set->m_equipment.GetSize(), 4);
    struct Expected {
        int32_t product, childNumber, bond;
        bool added;
    };
    const Expected expected[] = {{kModule, 1, 0x20, true}, {kModule, 2, 0x20, true}, {kFanTray, 1, 0x3, false}};
    // The children follow their parent in the list, hence i + 1. Child numbers count per product,
    // so the modules get 1 and 2 and the fan tray starts again at 1.
    for (int i = 0; i < 3; ++i) {
        const CEquipment* child = m_set->m_equipment[i + 1];
        EXPECT_EQ(child->m_nProductId, expected[i].product) << i;
        EXPECT_EQ(child->m_nParent, chassis->m_nEquipmentId) << i;
        EXPECT_EQ(child->m_nChildNumber, expected[i].childNumber) << i;
        EXPECT_EQ(child->m_nBondType, expected[i].bond) << i;
        EXPECT_EQ((child->m_dwEquipFlags & EQUIPFLAG_ADDED) != 0, expected[i].added) << i;
    }
    // Children are validated as they are added, the parent after them.
    ASSERT_EQ(m_set->m_validations.size(), 4u);
    EXPECT_EQ(m_set->m_validations.back().equipmentId, chassis->m_nEquipmentId);
    EXPECT_EQ(m_set->m_validations.back().flags, 0x2100Fu);

    // A copy made after the chassis finds the pattern's children by product and number.
    CEquipment* copy = m_set->AddEquipment(Model(kChassis), nullptr, 0, chassis->m_nEquipmentId, 0, nullptr, 0, CString());
    EXPECT_EQ(copy->m_nPatternAfterId, chassis->m_nEquipmentId);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_set->m_equipment[i + 5]->m_nPatternAfterId, m_set->m_equipment[i + 1]->m_nEquipmentId) << i;
}

TEST_F(DesignSetAdd, AProductThatIsItsOwnChildEnds) {
    CEquipment* top = Add(kSelfChild);
    const int size = m_set->m_equipment.GetSize();
    EXPECT_GT(size, 1);
    // The limit counts the top item too, so at most 16 items may be nested below it. Without a
    // limit the add would recurse without end.
    EXPECT_LE(size, 17);  // bounded nesting of child items
    m_set->RemoveEquipment(top, false);  // each takes its 0x1 child with it
    EXPECT_EQ(m_set->m_equipment.GetSize(), 0);
}

TEST_F(DesignSetAdd, InitialisationRule) {
    struct Seen {
        CString first, second, kind;
    };
    std::vector<Seen> seen;
    // Each validation notes the two properties and the rule kind as they stand at that moment,
    // which shows afterwards where in the rule it ran.
    m_set->m_validate = [&](CEquipment* item, CProperty*, uint32_t) {
        seen.push_back({item->GetPropertyText(5, false), item->GetPropertyText(6, false), m_set->m_ruleLogic.m_strRuleKind});
        // Emptying the kind here means that code which needs it after a validation has to set it
        // again.
        m_set->m_ruleLogic.m_strRuleKind = L"";  // a validation leaves the kind empty
        return 0;
    };
    CString rule = L"($PROP5$=1)";
    rule += wchar_t(0x1D);
    rule += wchar_t(0x1D);  // an empty statement is skipped
    rule += L"$PASTE(SW-1)$";
    rule += wchar_t(0x1D);
    rule += L"($PROP6$=2)";
    CEquipment* item = m_set->AddEquipment(Model(kModule), nullptr, 0, 0, 0, nullptr, 0, rule);
    // The character 0x1D separates four statements, one of them empty, but there are two
    // validations: one ahead of the paste, when property 5 is set and 6 is not, and one at the
    // end.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(U(seen[0].first), "1");  // before the paste
    EXPECT_EQ(U(seen[0].second), "");
    EXPECT_EQ(U(seen[0].kind), "Equip Initialization Rule");
    EXPECT_EQ(U(seen[1].second), "2");  // the final validation, after the last statement
    EXPECT_EQ(U(item->GetPropertyText(6, false)), "2");
}

// Bond 0x1 ties a child to the removal of its parent and 0x2 ties the parent to the removal of the
// child. Removing the fan tray (0x3) therefore takes the chassis, while the modules (0x20) stay.
// With exact set, the bonds are not followed.
TEST_F(DesignSetRemove, BondsAndDependants) {
    struct Case {
        const char* name;
        int remove;  // index among chassis, module 1, module 2, fan tray
        bool exact;
        std::vector<int32_t> left;
    };
    // Ids: chassis 1, modules 2 and 3 (BOND 0x20), fan tray 4 (BOND 0x3).
    for (const Case& c : {Case{"a child with 0x2 takes its parent", 3, false, {2, 3}},
                          Case{"exact removes the child alone", 3, true, {1, 2, 3}},
                          Case{"the parent takes its 0x1 children", 0, false, {2, 3}},
                          Case{"a plain child goes alone", 1, false, {1, 3, 4}}}) {
        m_set->m_equipment.RemoveAll();
        // Emptying the list does not reset the mark. Without this the second case would start at
        // id 5 and the expected lists would not match.
        m_set->m_nMaxEquipmentId = 0;
        CEquipment* chassis = Add(kChassis);
        CProperty* status = m_set->m_equipment[1]->FindProperty(SYSPROP_STATUS);
        // The status property is read through an unchecked pointer further down, so the test stops
        // here if the product lacks it.
        ASSERT_NE(status, nullptr);
        m_set->m_miscParts.RemoveAll();
        auto* misc = new CMiscPart;
        misc->m_nParentId = chassis->m_nEquipmentId;
        m_set->m_miscParts.Add(misc);
        // Drops what the adds recorded, so that the count below covers the removal alone.
        m_set->m_pipelineCalls.clear();
        m_set->RemoveEquipment(m_set->m_equipment[c.remove], c.exact);
        EXPECT_EQ(Ids(), c.left) << c.name;
        const bool chassisGone = std::find(c.left.begin(), c.left.end(), 1) == c.left.end();
        // The miscellaneous part names the chassis as its parent and must go with it, or it would
        // refer to an id that no longer exists.
        EXPECT_EQ(m_set->m_miscParts.GetSize(), chassisGone ? 0 : 1) << c.name;
        if (chassisGone) {
            // The modules stay, detached.
            for (int32_t id : {2, 3}) {
                const CEquipment* module = m_set->FindEquipmentById(id, false);
                ASSERT_NE(module, nullptr) << c.name;
                EXPECT_EQ(module->m_nParent, 0) << c.name;
                EXPECT_EQ(U(module->FindProperty(SYSPROP_STATUS)->m_strValueDef), "Proposed") << c.name;
            }
        }
        EXPECT_EQ(size_t(m_set->CountCalls("IssueClear")), 4 - c.left.size()) << c.name;  // each removed item's issues
    }
}

TEST_F(DesignSetRemove, AParentCycleEnds) {
    struct Case {
        const char* name;
        int32_t bondA, bondB;
        bool selfParent;
    };
    for (const Case& c : {Case{"bond 0x2 both ways", 0x2, 0x2, false}, Case{"bond 0x3 both ways", 0x3, 0x3, false},
                          Case{"a self-parent", 0x3, 0, true}}) {
        m_set->m_equipment.RemoveAll();
        CEquipment* a = Place(kModule, 1);
        CEquipment* b = Place(kModule, 2);
        a->m_nBondType = c.bondA;
        b->m_nBondType = c.bondB;
        // Each item is the other's parent, so removing a asks for b, which asks for a again. The
        // removal has to notice items it is already taking out, or it would recurse without end.
        // In the last case a is its own parent and b must survive.
        a->m_nParent = c.selfParent ? 1 : 2;
        if (!c.selfParent) b->m_nParent = 1;
        m_set->RemoveEquipment(a, false);
        EXPECT_EQ(Ids(), c.selfParent ? std::vector<int32_t>{2} : std::vector<int32_t>{}) << c.name;
    }
}

TEST_F(DesignSetRemove, ARemovedRackUnmountsItsContents) {
    CEquipment* rack = Place(kRack, 1);
    CEquipment* item = Place(kModule, 2);
    // The rack holds the item through the container id and not as a parent, so the item outlives
    // the rack. It must lose both the container and the mounting, or it would stay mounted in
    // something that is gone.
    item->m_nContainerId = 1;
    item->SetPropertyById(SYSPROP_MOUNTING, L"2", L"2");
    m_set->RemoveEquipment(rack, false);
    EXPECT_EQ(Ids(), std::vector<int32_t>{2});
    EXPECT_EQ(item->m_nContainerId, 0);
    EXPECT_EQ(U(item->GetPropertyText(SYSPROP_MOUNTING, true)), "0");
    ASSERT_EQ(m_set->m_propertyChanges.size(), 1u);  // re-applied
    EXPECT_EQ(m_set->m_propertyChanges[0], item);
}

TEST_F(DesignSetRemove, NothingKeepsPointingAtTheRemovedItem) {
    CEquipment* host = Place(kChassis, 1);
    CEquipment* card = Plug(host, kCard, 2);
    CEquipment* other = Place(kModule, 3);
    auto* toCard = new CConnection;
    toCard->m_pItemA = other;
    toCard->m_pItemB = card;
    m_set->m_connections.Add(toCard);
    auto* elsewhere = new CConnection;
    elsewhere->m_pItemA = other;
    m_set->m_connections.Add(elsewhere);
    CRuleLogic& logic = m_set->m_ruleLogic;
    // The rule logic is pointed at the plug-in, not at the item being removed. Its context has to
    // be cleared all the same, since the plug-in goes with its host.
    logic.SetContext(card);

    m_set->RemoveEquipment(host, true);
    EXPECT_EQ(logic.m_pItem, nullptr);
    EXPECT_EQ(toCard->m_pItemA, other);
    EXPECT_EQ(toCard->m_pItemB, nullptr);  // the end on the plug-in is forgotten
    EXPECT_EQ(elsewhere->m_pItemA, other);
    // Removal clears the ends but leaves both connections listed, so code that walks them before
    // pruning must expect a null end.
    EXPECT_EQ(m_set->m_connections.GetSize(true), 2);  // pruning removes them later
    EXPECT_EQ(m_set->CountCalls("InvalidateItem", host), 1);  // the design set's lines are stale
}

TEST_F(DesignSetRemove, PendingPlugins) {
    CEquipment* host = Place(kChassis, 1);
    CEquipment* open = Plug(host, kCard, 2);     // its required property is empty
    CEquipment* filled = Plug(host, kCard, 3);
    CEquipment* kept = Plug(host, kCard, 4);
    filled->FindProperty(5)->m_strValue = L"A1";
    for (CEquipment* plugin : {open, filled, kept})
        for (CPort* port : plugin->m_ports) host->m_ports.Add(port);  // gathered
    // Each of the three cards brings one port, so taking off 3 leaves the host's own count,
    // whatever the catalog gives a chassis.
    const int ownPorts = host->m_ports.GetSize() - 3;
    open->m_bPendingRemoval = filled->m_bPendingRemoval = 1;
    const CPort* keptPort = kept->m_ports[0];

    m_set->RemovePendingPlugins(host);
    ASSERT_EQ(host->m_plugins.GetSize(), 1);
    EXPECT_EQ(host->m_plugins[0], kept);
    // The ports of the two removed cards must leave the host's gathered list too, or it would hold
    // pointers to ports that went with their cards. The host's own ports and the one of the kept
    // card remain.
    EXPECT_EQ(host->m_ports.GetSize(), ownPorts + 1);
    EXPECT_GE(host->m_ports.Find(keptPort), 0);
    EXPECT_EQ(host->m_bUnconfiguredPluginRemoved, 1);
    EXPECT_EQ(m_set->m_nDanglingPrunes, 1);

    // Only configured plug-ins (nothing left shown to set): no mark, and nothing pending prunes nothing.
    host->m_bUnconfiguredPluginRemoved = 0;
    // Hiding the property makes the card count as configured although its value is still empty, so
    // removing it leaves the mark at 0.
    kept->FindProperty(5)->m_dwPropFlagsCur |= PROPFLAG_HIDDEN;
    kept->m_bPendingRemoval = 1;
    m_set->RemovePendingPlugins(host);
    EXPECT_EQ(host->m_plugins.GetSize(), 0);
    EXPECT_EQ(host->m_ports.GetSize(), ownPorts);
    EXPECT_EQ(host->m_bUnconfiguredPluginRemoved, 0);
    m_set->RemovePendingPlugins(host);
    // The second call pruned once more, the third found nothing pending and did not, so the count
    // is 2 and not 3.
    EXPECT_EQ(m_set->m_nDanglingPrunes, 2);
}

TEST_F(DesignSetRemove, SetMounting) {
    CEquipment* item = Place(kModule, 1);
    item->m_nContainerId = 5;
    // Changing the mounting takes the item out of its container in either case. The last argument
    // decides whether the change is also applied as a property change: none after the first call,
    // one after the second.
    m_set->SetMounting(item, 6, false);
    EXPECT_EQ(item->m_nContainerId, 0);
    EXPECT_EQ(item->m_nMounting, 6);
    EXPECT_TRUE(m_set->m_propertyChanges.empty());
    m_set->SetMounting(item, 4, true);
    EXPECT_EQ(m_set->m_propertyChanges.size(), 1u);
}

}  // namespace
