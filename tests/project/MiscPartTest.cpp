// Misc parts (the MISCPART record with its add-on selections and older part
// fields, ids, quantities, bonds) and the spares of a design set.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pricing/DesignEffort.h"
#include "project/MiscPart.h"
#include "project/System.h"
#include "tests/project/DesignSetFixture.h"
#include "tests/project/RecordText.h"

using namespace dstest;
using recordtext::Contains;

namespace {

// Covers misc parts from record to design set: writing and reading MISCPART text, turning part
// fields of older records into custom parts, choosing the group of a bonded part, and adding,
// changing and pruning parts and spares. Much of this depends on the current document: its header
// supplies the active layer and allows custom parts, its current design supplies the design id.
// Tests therefore set up or remove the document, header and design before the call they check.
class MiscPartRecord : public DesignSetFixture {
protected:
    static std::string WriteMisc(CMiscPart& part) {
        return recordtext::Write([&](CFileXML& out) { part.Write(out); });
    }
    static std::unique_ptr<CMiscPart> ReadMisc(const std::string& text) {
        auto part = std::make_unique<CMiscPart>();
        auto in = recordtext::Open(text, "MISCPART");
        part->Read(*in);
        return part;
    }
};

TEST_F(MiscPartRecord, WriteAndReadBack) {
    CMiscPart part;
    EXPECT_EQ(part.m_dwFlags, 0x300u);
    part.m_nMiscId = 2;
    part.m_nPartId = kCountPart;
    part.m_fMiscPartQty = 3;
    part.m_fQuantity = 1;
    const std::string plain = WriteMisc(part);
    // Zero ids, bond and rule are written, but the group, layer and add-on block are left out
    // while empty. FLAGS 768 is the starting value 0x300.
    EXPECT_EQ(plain,
              "<MISCPART>\n<MISCID>2</MISCID>\n<PARTID>2097221</PARTID>\n<DESIGNID>0</DESIGNID>\n"
              "<MISCPARTQTY>3</MISCPARTQTY>\n<QUANTITY>1</QUANTITY>\n<PARENTID>0</PARENTID>\n<BOND>0</BOND>\n"
              "<RULEID>0</RULEID>\n<FLAGS>768</FLAGS>\n</MISCPART>\n");

    part.m_nDesGrpId = 4;
    part.m_qwLayerCode = 6;
    part.m_addonSelections.Add(new CAddonSelection);
    const std::string full = WriteMisc(part);
    EXPECT_TRUE(Contains(full, "<FLAGS>768</FLAGS>\n<DESGRPID>4</DESGRPID>\n<LAYERCODE>6</LAYERCODE>\n<ADDONSELS>\n"
                               "<ADDONSELECTION>\n<PARTID>0</PARTID>\n<ADDONID>0</ADDONID>\n<CATID>0</CATID>\n"
                               "<STATUS>-1</STATUS>\n<FLAGS>0</FLAGS>\n</ADDONSELECTION>\n</ADDONSELS>\n</MISCPART>\n"))
        << full;
    auto copy = ReadMisc(full);
    ASSERT_EQ(copy->m_addonSelections.GetSize(), 1);
    EXPECT_EQ(copy->m_addonSelections[0]->m_nStatus, -1);
    EXPECT_EQ(WriteMisc(*copy), full);

    // Done last, because the option changes what later parts start with: flags 0 in place of
    // 0x300.
    m_user->m_dwUserOptions |= 0x100;
    EXPECT_EQ(CMiscPart().m_dwFlags, 0u);
}

// Reads records that describe their part in fields of their own. Such a part is registered with
// the project and its new id stored, unless the record has a PARTID, which wins.
TEST_F(MiscPartRecord, OlderRecordsCarryingThePart) {
    // Custom parts are registered only while the project has a header, so this has to come before
    // the reads.
    m_doc->m_pSystem = new CSystem;
    constexpr int32_t kCustom = -1;  // any id of the project's custom parts
    struct Case {
        const char* name;
        const char* text;
        int32_t partId;
        uint32_t flags;
    };
    // The part flags decide the result whichever side of FLAGS they stand on: 2020 is 0x7E4, and
    // masked with 0x3E0 it leaves 992. A record with neither flags field ends with 0, not with the
    // 0x300 of a new part.
    for (const Case& c : {
             Case{"part number and price", "<MISCPART>\n<PARTNUMBER>OLD-1</PARTNUMBER>\n<PRICE>12.5</PRICE>\n</MISCPART>\n",
                  kCustom, 0},
             Case{"flags before the part fields",
                  "<MISCPART>\n<FLAGS>768</FLAGS>\n<PARTNUMBER>OLD-4</PARTNUMBER>\n<PARTFLAGS>2020</PARTFLAGS>\n</MISCPART>\n",
                  kCustom, 2020 & 0x3E0},
             Case{"flags after them",
                  "<MISCPART>\n<PARTNUMBER>OLD-4</PARTNUMBER>\n<PARTFLAGS>2020</PARTFLAGS>\n<FLAGS>768</FLAGS>\n</MISCPART>\n",
                  kCustom, 2020 & 0x3E0},
             Case{"a PARTID keeps it", "<MISCPART>\n<PARTID>7</PARTID>\n<PARTNUMBER>OLD-2</PARTNUMBER>\n</MISCPART>\n", 7, 0},
             Case{"no part fields", "<MISCPART>\n<FLAGS>64</FLAGS>\n</MISCPART>\n", 0, 64}}) {
        auto part = ReadMisc(c.text);
        if (c.partId == kCustom) {
            EXPECT_NE(part->m_nPartId, 0) << c.name;
            // OLD-1 is registered by the first row and has to stay registered while the later rows
            // are read.
            EXPECT_NE(m_doc->FindCustomPart(0, L"OLD-1"), nullptr) << c.name;
        } else {
            EXPECT_EQ(part->m_nPartId, c.partId) << c.name;
        }
        EXPECT_EQ(part->m_dwFlags, c.flags) << c.name;
    }
    // The same part is registered once.
    const int32_t first = ReadMisc("<MISCPART>\n<PARTNUMBER>OLD-1</PARTNUMBER>\n<PRICE>12.5</PRICE>\n</MISCPART>\n")->m_nPartId;
    // The price now comes before the number, yet the same part is found, so the match cannot
    // depend on field order.
    EXPECT_EQ(ReadMisc("<MISCPART>\n<PRICE>12.5</PRICE>\n<PARTNUMBER>OLD-1</PARTNUMBER>\n</MISCPART>\n")->m_nPartId, first);

    // Without a project header the custom part is refused: PARTID stays 0.
    m_doc->m_pSystem = nullptr;
    EXPECT_EQ(ReadMisc("<MISCPART>\n<PARTNUMBER>OLD-3</PARTNUMBER>\n</MISCPART>\n")->m_nPartId, 0);
}

// A bonded part takes the group of its parent equipment, here 8, in place of its own 3. Bonding
// needs both the flag and a parent id other than 0. Where the parent cannot be looked up, the
// part's own group is used.
TEST_F(MiscPartRecord, BondsAndGroups) {
    CEquipment* parent = Place(kModule, 5);
    parent->m_nGroupId = 8;
    CMiscPart part;
    part.m_nDesGrpId = 3;
    part.m_nParentId = 5;
    part.m_dwFlags = 0;
    EXPECT_FALSE(part.IsBondedToParent());
    EXPECT_EQ(part.GetEffectiveGroupId(m_set), 3);
    part.m_dwFlags = MISCPART_FLAG_BONDED;
    EXPECT_TRUE(part.IsBondedToParent());
    EXPECT_EQ(part.GetEffectiveGroupId(m_set), 8);
    // Without a design set there is nowhere to look for the parent, so the part's own group 3 is
    // returned.
    EXPECT_EQ(part.GetEffectiveGroupId(nullptr), 3);
    part.m_nParentId = 6;  // not found
    EXPECT_EQ(part.GetEffectiveGroupId(m_set), 3);
    part.m_nParentId = 0;
    EXPECT_FALSE(part.IsBondedToParent());
}

class DesignSetMiscParts : public DesignSetFixture {};

TEST_F(DesignSetMiscParts, IdsQuantitiesAndTheDocument) {
    CTypedPtrArray<CMiscPart> list;
    // An empty list starts at 1. Otherwise the order of the list does not matter: 1, 5, 3 gives 6.
    EXPECT_EQ(NextMiscId(list), 1);
    for (int32_t id : {1, 5, 3}) {
        auto* part = new CMiscPart;
        part->m_nMiscId = id;
        list.Add(part);
    }
    EXPECT_EQ(NextMiscId(list), 6);
    {
        // Negative ids count like any other: the largest + 1.
        CTypedPtrArray<CMiscPart> negative;
        for (int32_t id : {-7, -3, -5}) {
            auto* part = new CMiscPart;
            part->m_nMiscId = id;
            negative.Add(part);
        }
        // The largest id is -3, so the next is -2. A search that started from 0 would give 1.
        EXPECT_EQ(NextMiscId(negative), -2);
    }

    // Without a document (a SITE read before DETAIL) the design and layer are 0.
    theApp.m_pDoc = nullptr;
    CMiscPart* length = CreateMiscPart(kLengthPart, 12.5, list, 4);
    // Put back before the assertion, so a failure there cannot leave the application without its
    // document.
    theApp.m_pDoc = m_doc.get();
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->m_nMiscId, 6);
    // A part measured by length is one piece with the length as its quantity. A counted part,
    // further down, is the other way round: 3 pieces of quantity 1.
    EXPECT_DOUBLE_EQ(length->m_fMiscPartQty, 1);
    EXPECT_DOUBLE_EQ(length->m_fQuantity, 12.5);
    EXPECT_EQ(length->m_nRuleId, 4);
    EXPECT_EQ(length->m_nDesignId, 0);
    EXPECT_EQ(length->m_qwLayerCode, 0u);

    m_doc->m_pSystem = new CSystem;
    m_doc->m_pSystem->m_qwActiveCode = 2;
    auto* design = new CDesignEffort;
    design->m_nDesignId = 9;
    m_doc->m_designs.Add(design);
    m_doc->m_pCurrentDesign = design;
    CMiscPart* count = CreateMiscPart(kCountPart, 3, list, 0);
    ASSERT_NE(count, nullptr);
    EXPECT_DOUBLE_EQ(count->m_fMiscPartQty, 3);
    EXPECT_DOUBLE_EQ(count->m_fQuantity, 1);
    EXPECT_EQ(count->m_nDesignId, 9);
    EXPECT_EQ(count->m_qwLayerCode, 2u);
    EXPECT_EQ(list.GetSize(), 5);
    EXPECT_EQ(CreateMiscPart(4242, 1, list, 0), nullptr);  // not in the catalog
    // A part id the catalog lacks adds nothing, so the list keeps the three parts from the start
    // and the two created since.
    EXPECT_EQ(list.GetSize(), 5);

    // Rule effects add with rule id 1.
    m_set->AddMiscPartForPart(2, kCountPart);
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 1);
    EXPECT_EQ(m_set->m_miscParts[0]->m_nRuleId, 1);
    // Ids are numbered per list: the set's own list was empty, so its first part has id 1 whatever
    // the local list holds.
    EXPECT_EQ(m_set->FindMiscPart(1), m_set->m_miscParts[0]);
    EXPECT_EQ(m_set->FindMiscPart(2), nullptr);
}

// Adding gives the part a new id, a layer and a quantity of at least something other than 0, then
// stores the pointer it was handed. The id 40 set here is replaced by 1.
TEST_F(DesignSetMiscParts, ChangeMiscPart) {
    auto* part = new CMiscPart;
    part->m_nMiscId = 40;
    theApp.m_pDoc = nullptr;  // no header: layer 0
    m_set->ChangeMiscPart(MISCPART_ADD, part);
    // The document is needed again from here on, as the second part takes its layer from the
    // header.
    theApp.m_pDoc = m_doc.get();
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 1);
    EXPECT_DOUBLE_EQ(part->m_fMiscPartQty, 1);  // 0 is stored as 1
    EXPECT_EQ(part->m_nMiscId, 1);
    EXPECT_EQ(part->m_qwLayerCode, 0u);
    // The same object is recognised in the list, so adding it again is harmless.
    m_set->ChangeMiscPart(MISCPART_ADD, part);  // already there: not twice
    EXPECT_EQ(m_set->m_miscParts.GetSize(), 1);

    m_doc->m_pSystem = new CSystem;
    m_doc->m_pSystem->m_qwActiveCode = 8;
    auto* second = new CMiscPart;
    second->m_fMiscPartQty = 2.5;
    m_set->ChangeMiscPart(MISCPART_ADD, second);
    // Only a quantity of 0 is replaced; 2.5 stays as given.
    EXPECT_DOUBLE_EQ(second->m_fMiscPartQty, 2.5);
    EXPECT_EQ(second->m_nMiscId, 2);
    EXPECT_EQ(second->m_qwLayerCode, 8u);
    m_set->ChangeMiscPart(2, part);  // other operations do nothing
    m_set->ChangeMiscPart(MISCPART_REMOVE, part);
    ASSERT_EQ(m_set->m_miscParts.GetSize(), 1);
    EXPECT_EQ(m_set->m_miscParts[0], second);
}

// A spare is found by part id and flags together. Without a source the quantity replaces the old
// one, and a new spare takes the active layer; with a source the quantity is added, and a new
// spare takes layer and group from the source.
TEST_F(DesignSetMiscParts, SetSpareQuantity) {
    m_doc->m_pSystem = new CSystem;
    m_doc->m_pSystem->m_qwActiveCode = 2;
    m_set->SetSpareQuantity(kCountPart, 0, 1, nullptr);  // 0 for a missing one adds nothing
    EXPECT_EQ(m_set->m_spares.GetSize(), 0);
    m_set->SetSpareQuantity(kCountPart, 5, 1, nullptr);
    ASSERT_EQ(m_set->m_spares.GetSize(), 1);
    const CProductAddon& spare = *m_set->m_spares[0];
    EXPECT_EQ(spare.m_nType, 3);
    EXPECT_EQ(spare.m_nQuantity, 5);
    EXPECT_EQ(spare.m_dwFlags, 1u);
    EXPECT_EQ(spare.m_qwLayerCode, 2u);
    m_set->SetSpareQuantity(kCountPart, 3, 1, nullptr);  // replaced
    EXPECT_EQ(m_set->m_spares[0]->m_nQuantity, 3);

    CProductAddon source;
    source.m_qwLayerCode = 16;
    source.m_nDesGrpId = 4;
    m_set->SetSpareQuantity(kCountPart, 2, 1, &source);  // grows
    // The source makes this call add: 3 + 2 = 5, where the call before it replaced 5 with 3.
    EXPECT_EQ(m_set->m_spares[0]->m_nQuantity, 5);
    m_set->SetSpareQuantity(kCountPart, 2, 0, &source);  // another key: a new one from the source
    ASSERT_EQ(m_set->m_spares.GetSize(), 2);
    EXPECT_EQ(m_set->m_spares[1]->m_nQuantity, 2);
    EXPECT_EQ(m_set->m_spares[1]->m_qwLayerCode, 16u);
    EXPECT_EQ(m_set->m_spares[1]->m_nDesGrpId, 4);

    m_set->SetSpareQuantity(kCountPart, 0, 1, nullptr);  // 0 for an existing one removes it
    // The spare with flags 1 is gone, while the one for the same part with flags 0 stays.
    ASSERT_EQ(m_set->m_spares.GetSize(), 1);
    EXPECT_EQ(m_set->m_spares[0]->m_dwFlags, 0u);
}

// A spare is kept when its part is used in either of the two sites, so pruning one set also has to
// ask the other. Part 77 is used here, the length part there, and the count part in neither.
TEST_F(DesignSetMiscParts, PruneSpares) {
    CSite* other = NewSite();
    auto* otherSet = static_cast<CTestDesignSet*>(other->m_pDesignSet);
    for (int32_t part : {kCountPart, kLengthPart, 77}) m_set->SetSpareQuantity(part, 1, 0, nullptr);
    // Stands in for the real usage test, so each site's answer can be chosen without placing
    // equipment.
    m_set->m_isPartUsed = [](int32_t part) { return part == 77; };
    otherSet->m_isPartUsed = [](int32_t part) { return part == kLengthPart; };
    m_set->PruneSpares();
    ASSERT_EQ(m_set->m_spares.GetSize(), 2);
    // The two spares kept also keep their order.
    EXPECT_EQ(m_set->m_spares[0]->m_nPartId, kLengthPart);  // the other site uses it
    EXPECT_EQ(m_set->m_spares[1]->m_nPartId, 77);

    // The real part-usage test: nothing in either design set uses them any more.
    m_set->m_isPartUsed = nullptr;
    otherSet->m_isPartUsed = nullptr;
    m_set->PruneSpares();
    EXPECT_EQ(m_set->m_spares.GetSize(), 0);
}

}  // namespace
