// Catalog parts: the PART record read from a part table and written back, the
// copies, the id rules, the manufacturer text, the measure suffix, the meta-data
// texts and the tag conditions of the rule language.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/Part.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "platform/base/Time.h"
#include "support/Support.h"
#include "tests/catalog/RecordFileUtil.h"

using recordfile::Contains;

namespace {

// Appends one part for each PART tag and passes over other tags at this level. Each Read takes
// over the file for its own record, and the loop goes on behind it.
void ReadParts(CFileXML& file, CTypedPtrArray<CPart>& parts) {
    while (file.NextTag()) {
        if (!file.IsTag("PART")) continue;
        auto* part = new CPart;
        parts.Add(part);
        part->Read(file);
    }
}

// Gives the array's own pointer, not a copy, or null when no part has the id.
CPart* Find(const CTypedPtrArray<CPart>& parts, int32_t id) {
    for (CPart* part : parts)
        if (part->m_nPartId == id) return part;
    return nullptr;
}

// The text of one PART record of a written file.
std::string RecordOf(const std::string& text, int32_t id) {
    // Finds the record by its id element, then widens to the nearest opening tag before it and the
    // closing tag after it. The search for <PART> includes the bracket, so PARTID or PARTMEMBER
    // cannot stop it early.
    const std::string key = "<PARTID>" + std::to_string(id) + "</PARTID>";
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t begin = text.rfind("<PART>", at);
    const size_t end = text.find("</PART>", at);
    // The 7 is the length of </PART>, which keeps the closing tag in the result.
    return text.substr(begin, end + 7 - begin);
}

// Fixture that reads the part table anew for every test, so a test may change the parts it finds.
class PartTable : public testsupport::AppFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, so the application state is in place before any part is
        // built.
        AppFixture::SetUp();
        auto file = recordfile::OpenFixture("catalog/part_table.mod", FILE_TYPE_PART_BLOCK);
        ReadParts(*file, m_parts);
    }
    CTypedPtrArray<CPart> m_parts;
};

// Price and cost are taken only while the part already has a custom id at the moment the element
// is read, so the order of elements in the record matters.
TEST_F(PartTable, PricesOnlyForCustomPartsWhoseIdCameFirst) {
    ASSERT_EQ(m_parts.GetSize(), 7);
    CPart* generic = Find(m_parts, 5);
    ASSERT_TRUE(generic);
    // Part 5 is not a custom part and its price and cost stay at 0.
    EXPECT_EQ(generic->m_fPrice, 0.0);
    EXPECT_EQ(generic->m_fCost, 0.0);
    EXPECT_EQ(generic->m_strPartNumber, L"GEN-5");
    EXPECT_EQ(generic->m_tPartStatusDate, UtcToTime(2024, 1, 2, 3, 4, 5));

    CPart* custom = Find(m_parts, 30050);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->m_fPrice, 99.5);
    EXPECT_EQ(custom->m_fCost, 40.25);

    CPart* late = Find(m_parts, 30051);
    ASSERT_TRUE(late);
    // For part 30051 the price came while the id was still 0 and was dropped; the cost came after
    // the id and was kept.
    EXPECT_EQ(late->m_fPrice, 0.0);   // came before PARTID
    EXPECT_EQ(late->m_fCost, 8.0);    // came after it
}

TEST_F(PartTable, ChildrenAndWifiRows) {
    CPart* loose = Find(m_parts, 2097154);
    ASSERT_TRUE(loose);
    ASSERT_EQ(loose->m_members.GetSize(), 1);  // read, though the flag is missing
    CPart* kit = Find(m_parts, 2097155);
    ASSERT_EQ(kit->m_members.GetSize(), 2);
    EXPECT_EQ(kit->m_members[0]->m_nPartId, 2097161);
    EXPECT_EQ(kit->m_members[0]->m_nQuantity, 4);
    // The flags belong to each member: the first has 16, the second keeps the default 0.
    EXPECT_EQ(kit->m_members[0]->m_nFlags, 16);
    EXPECT_EQ(kit->m_members[1]->m_nFlags, 0);

    CPart* ap = Find(m_parts, 2097156);
    ASSERT_EQ(ap->m_wifiData.GetSize(), 2);
    const CWifiData* a = ap->m_wifiData[0];
    EXPECT_EQ(a->m_nDataId, 1);
    EXPECT_EQ(a->m_dwParams, 6u);
    EXPECT_EQ(a->m_strAntPatH, L"omni-h");
    ASSERT_EQ(a->m_specs.size(), 1u);  // WIFISPEC ignored once WIFIVALS was seen
    // A pair holds the WIFIVALS number first and the WIFITARG number second, as the written form
    // in the next test shows.
    EXPECT_EQ(a->m_specs[0], (CWifiSpec{3, 7}));
    const CWifiData* b = ap->m_wifiData[1];
    ASSERT_EQ(b->m_specs.size(), 2u);
    // The 3 from the first block must not carry over: a WIFITARG without a WIFIVALS before it in
    // its own block is paired with 0.
    EXPECT_EQ(b->m_specs[0], (CWifiSpec{0, 7}));  // pending values start at 0 in each block
    EXPECT_EQ(b->m_specs[1], (CWifiSpec{9, 5}));  // low half, high half

    ASSERT_EQ(ap->m_tagValues.GetSize(), 2);
    // Tags are found by their id, not by their place in the array; an id that is not there gives
    // null.
    ASSERT_TRUE(ap->FindTagValue(9));
    EXPECT_EQ(ap->FindTagValue(9)->m_strValue, L"ax");
    EXPECT_EQ(ap->FindTagValue(9)->m_dwFlags, 1u);
    EXPECT_EQ(ap->FindTagValue(8), nullptr);
}

TEST_F(PartTable, WrittenBackOnDisk) {
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    // Writes the parts to a real file, gives back its text, and leaves a reader on the same file
    // for the second half of the test.
    const std::string text = recordfile::WriteThroughFile(
        dir, FILE_TYPE_PART_BLOCK, [&](CFileXML& out) { for (CPart* p : m_parts) p->Write(out); }, &reader);

    const std::string generic = RecordOf(text, 5);
    // An empty record would let every check for an absent tag below pass, so the record has to be
    // found first.
    ASSERT_FALSE(generic.empty());
    for (const char* absent : {"COREPARTID", "COREPARTQTY", "SUBTYPEID", "LABEL", "PARTNUMBERALT", "AVAILABILITY",
                               "SPAREID", "MTBF", "HEIGHT", "CONSUMP", "PRICE", "COST", "PARTMEMBERS", "WIFIDATASET",
                               "TAGVALUES", "FUTURETAG"})
        EXPECT_FALSE(Contains(generic, std::string("<") + absent + ">")) << absent;
    // These fields are written even at zero, unlike the ones above, which are left out.
    for (const char* present : {"<PRODUCTTYPEID>2</PRODUCTTYPEID>", "<TECHTYPEID>0</TECHTYPEID>",
                                "<MANUFACTURERID>0</MANUFACTURERID>", "<PARTSTATUS>1</PARTSTATUS>",
                                "<PARTFLAGS>0</PARTFLAGS>", "<PARTSTATUSDATE>2024-01-02:03:04:05</PARTSTATUSDATE>"})
        EXPECT_TRUE(Contains(generic, present)) << present;

    EXPECT_TRUE(Contains(RecordOf(text, 30050), "<PRICE>99.5</PRICE>\n<COST>40.25</COST>"));
    // Part 2097153 gets a WIFIDATASET element with nothing in it, while part 5 gets none at all,
    // so an empty set and no set are different in the file.
    EXPECT_TRUE(Contains(RecordOf(text, 2097153), "<WIFIDATASET>\n</WIFIDATASET>"));
    // The members were read although the flag was missing, but the writer goes by the flag. They
    // are lost on the way out, and the part read back below has none.
    EXPECT_FALSE(Contains(RecordOf(text, 2097154), "PARTMEMBER"));
    EXPECT_TRUE(Contains(RecordOf(text, 2097155), "<PARTMEMBERS>\n<PARTMEMBER>\n"));
    const std::string ap = RecordOf(text, 2097156);
    EXPECT_TRUE(Contains(ap, "<SPECSET>\n<WIFIVALS>3</WIFIVALS>\n<WIFITARG>7</WIFITARG>\n</SPECSET>"));
    // The packed form read from WIFISPEC comes out as a WIFIVALS and WIFITARG pair, so a written
    // file holds only the one form.
    EXPECT_TRUE(Contains(ap, "<WIFIVALS>0</WIFIVALS>\n<WIFITARG>7</WIFITARG>\n<WIFIVALS>9</WIFIVALS>\n<WIFITARG>5</WIFITARG>"));
    EXPECT_FALSE(Contains(ap, "WIFISPEC"));
    EXPECT_TRUE(Contains(ap, "<TAGVALUES>\n<TAG>\n<TAGID>7</TAGID>"));

    CTypedPtrArray<CPart> again;
    ReadParts(*reader, again);
    ASSERT_EQ(again.GetSize(), m_parts.GetSize());
    // The price survives only because the writer puts PARTID ahead of PRICE; the reader would drop
    // it in the other order.
    EXPECT_EQ(Find(again, 30050)->m_fPrice, 99.5);
    EXPECT_EQ(Find(again, 2097154)->m_members.GetSize(), 0);
    EXPECT_EQ(Find(again, 2097155)->m_members.GetSize(), 2);
    const CPart* ap2 = Find(again, 2097156);
    ASSERT_EQ(ap2->m_wifiData.GetSize(), 2);
    // The pairs are compared as a whole, so their order has to survive as well as their values.
    EXPECT_EQ(ap2->m_wifiData[1]->m_specs, Find(m_parts, 2097156)->m_wifiData[1]->m_specs);
    EXPECT_EQ(ap2->m_tagValues.GetSize(), 2);
    EXPECT_EQ(Find(again, 2097153)->m_strConsump, L"12 W");
    EXPECT_EQ(Find(again, 2097153)->m_fPartHeight, 0.04);
}

// Sets the copy constructor against CopyFrom: both clone the child arrays and drop the buttons,
// but only the constructor takes over the line quantity and the measure value.
TEST_F(PartTable, CopiesAreDeepAndDropButtons) {
    CPart* ap = Find(m_parts, 2097156);
    auto* button = reinterpret_cast<CPropertyButton*>(ap);  // any non-null marker; never dereferenced
    ap->m_buttons[0] = button;
    ap->m_fLineQuantity = 3;
    ap->m_fMeasureValue = 2;
    ap->m_nMetaStatus = 4;
    ap->m_strOrigDescription = L"orig";

    CPart copy(*ap);
    EXPECT_EQ(copy.m_buttons[0], nullptr);
    EXPECT_EQ(copy.m_fLineQuantity, 3);
    EXPECT_EQ(copy.m_fMeasureValue, 2);
    EXPECT_EQ(copy.m_nMetaStatus, 4);
    ASSERT_EQ(copy.m_wifiData.GetSize(), 2);
    // Different pointers show that the children were cloned; with shared ones, a change to either
    // part would reach the other.
    EXPECT_NE(copy.m_wifiData[0], ap->m_wifiData[0]);
    EXPECT_EQ(copy.m_wifiData[1]->m_specs, ap->m_wifiData[1]->m_specs);
    EXPECT_NE(copy.m_tagValues[0], ap->m_tagValues[0]);

    // CopyFrom keeps the line fields and the measure value of the target.
    CPart target;
    // The target starts with values unlike the source's, so each check below tells a kept value
    // from a copied one.
    target.m_fLineQuantity = 9;
    target.m_fMeasureValue = 5;
    target.m_buttons[1] = button;
    // The source has two tags. A count of 2 after the copy means this one was replaced; appending
    // would give 3.
    target.m_tagValues.Add(new CTagVal);
    target.m_fPrice = 1.5;
    target.CopyFrom(ap);
    EXPECT_EQ(target.m_nPartId, 2097156);
    EXPECT_EQ(target.m_fLineQuantity, 9);
    EXPECT_EQ(target.m_fMeasureValue, 5);
    EXPECT_EQ(target.m_buttons[1], nullptr);
    EXPECT_EQ(target.m_nMetaStatus, 4);
    EXPECT_EQ(target.m_strOrigDescription, L"orig");
    EXPECT_EQ(target.m_tagValues.GetSize(), 2);
    EXPECT_EQ(target.m_fPrice, 1.5);  // not a custom part: the price stays

    // A custom source overwrites price and cost, and its empty tag list empties the target's.
    target.CopyFrom(Find(m_parts, 30050));
    EXPECT_EQ(target.m_fPrice, 99.5);
    EXPECT_EQ(target.m_fCost, 40.25);
    EXPECT_EQ(target.m_tagValues.GetSize(), 0);
    // Copying from null changes nothing: the id from the copy before is still there.
    target.CopyFrom(nullptr);
    EXPECT_EQ(target.m_nPartId, 30050);
    // The marker is no real button, so it is taken out again before the fixture lets the parts go.
    ap->m_buttons[0] = nullptr;
}

TEST(Part, ConstructionDefaults) {
    // Holds the clock still, so the dates set by the constructors can be compared exactly.
    testsupport::FixedClock clock(1700000000);
    CPart part;
    EXPECT_EQ(part.m_nPartStatus, 1);
    EXPECT_EQ(part.m_tPartStatusDate, 1700000000);
    EXPECT_EQ(part.m_tPartModDate, 1700000000);
    EXPECT_EQ(part.m_fMeasureValue, 1.0);
    part.m_members.Add(new CPartMember);
    part.m_nPartId = 8;
    // Moving the clock by 100 shows that Reset takes the current time again and does not restore
    // the time of construction.
    clock.Set(1700000100);
    part.Reset();
    EXPECT_EQ(part.m_nPartId, 0);
    EXPECT_EQ(part.m_members.GetSize(), 0);
    EXPECT_EQ(part.m_tPartStatusDate, 1700000100);
    CPartAlias alias;
    EXPECT_EQ(alias.m_tBegDate, 1700000100);
    EXPECT_EQ(alias.m_tEndDate, 1700000100);
}

// The manufacturer sits in the id from bit 21 up: 0x1F400001 >> 21 is 250. Only ids with a high
// enough manufacturer count as catalog parts, and either flag bit tried here, 0x400000 or 0x1,
// rules them out.
TEST(Part, CatalogPartIds) {
    struct Row {
        uint32_t id;
        uint32_t flags;
        bool catalog;
    } rows[] = {
        {0x1F400001, 0, true},       // manufacturer 250
        {0x0F800001, 0, false},      // manufacturer 124
        {0x1FFFFF, 0, false},        // generic
        {0x1F400001, 0x400000, false},
        {0x1F400001, 0x1, false},
        {0xFFE00001, 0, true},       // manufacturer 2047: the sign bit is part of the id
        {0x80000000, 0, true},       // manufacturer 1024
    };
    for (const Row& r : rows) EXPECT_EQ(IsCatalogPartId(int32_t(r.id), r.flags), r.catalog) << std::hex << r.id;
    // The shift has to be done unsigned. As a signed number this id is negative and would give -1
    // instead of 2047.
    EXPECT_EQ(CatalogManufacturer(int32_t(0xFFE00001u)), 2047u);
    // The low bits alone would be inside the custom range; the whole id has to be compared.
    EXPECT_FALSE(IsCustomPartId(int32_t(0x80007530u)));  // 30000 plus the sign bit
    EXPECT_TRUE(IsCustomPartId(30100));
    EXPECT_FALSE(IsCustomPartId(30101));
}

// The name comes from the availability text, and only for a manufacturer in the custom range:
// 30100 is its last number and 30101 is out. The part counts too: generic part 3 gives an empty
// text even with manufacturer 30007, and a custom part without a manufacturer gives Unknown.
TEST(Part, ManufacturerName) {
    CPart part;
    part.m_strAvailability = L"Brandt Metalworks";
    struct Row {
        int32_t partId;
        int32_t manufacturer;
        const wchar_t* text;
    } rows[] = {
        {3, 30007, L""}, {3, 0, L""}, {2097153, 30007, L"Brandt Metalworks"}, {30050, 30100, L"Brandt Metalworks"},
        {30050, 0, L"Unknown"}, {2097153, 1, L""}, {2097153, 30101, L""},
    };
    for (const Row& r : rows) {
        part.m_nPartId = r.partId;
        part.m_nManufacturerId = r.manufacturer;
        EXPECT_EQ(part.GetManufacturerName(), r.text) << r.partId << " " << r.manufacturer;
    }
}

class PartMeasure : public testsupport::AppFixture {};

// Values are held in meters, kilograms or the plain term and converted for display: 2 meters are
// 6.56 feet, shown as 6.6. One decimal is kept and a trailing zero dropped, hence 2 and not 2.0.
// Unit system 0 gives inches, like system 1, and terms are the same in both.
TEST_F(PartMeasure, SuffixInBothUnitSystems) {
    struct Row {
        int32_t system;
        uint32_t kind;
        double value;
        const wchar_t* suffix;
    } rows[] = {
        {1, 1, 2.0, L" [ Length: 6.6 foot ]"},
        {2, 1, 2.0, L" [ Length: 2 meter ]"},
        {0, 2, 0.0254, L" [ Length: 1 inch ]"},
        {2, 2, 0.5, L" [ Length: 50 centimeter ]"},
        {1, 3, 1.0, L" [ Weight: 2.2 pound ]"},
        {2, 3, 1.26, L" [ Weight: 1.3 kilogram ]"},
        {1, 4, 1.0, L" [ Weight: 35.3 ounce ]"},
        {2, 4, 0.5, L" [ Weight: 500 gram ]"},
        {1, 5, 3.0, L" [ Term: 3 Year ]"},
        {2, 6, 12.0, L" [ Term: 12 Month ]"},
        {1, 7, 30.5, L" [ Term: 30.5 Day ]"},
        {1, 0, 30.5, L""},
    };
    for (const Row& r : rows) {
        SetUnitSystem(r.system);
        CPart part;
        part.m_strDescription = L"Cable";
        // The kind sits in the flags from bit 1 up: kind 1 gives 0x42 and kind 7 gives 0x4E. Bit
        // 0x40 is set in every row, also for kind 0, which still adds no suffix.
        part.m_dwPartFlags = (r.kind << 1) | 0x40;
        part.m_fMeasureValue = r.value;
        part.AppendMeasureToDescription();
        EXPECT_EQ(part.m_strDescription, CString(L"Cable") + r.suffix) << r.system << " " << r.kind;
    }
}

// The first call saves the texts as they were, and a later call starts from the saved ones.
// Without that, a second run would substitute into text that was already changed.
TEST_F(PartMeasure, MetaDataTwiceKeepsTheUnsubstitutedTexts) {
    CPart part;
    part.m_nPartId = 2097156;
    part.m_strPartNumber = L"AP-200";
    part.m_strDescription = L"Access point";
    part.ApplyMetaData(nullptr, nullptr, true);
    // Stands for the change an action makes between two runs; it must not find its way into the
    // saved text.
    part.m_strPartNumber = L"changed by an action";
    part.ApplyMetaData(nullptr, nullptr, true);
    EXPECT_EQ(part.m_strOrigPartNumber, L"AP-200");
    EXPECT_EQ(part.m_strOrigDescription, L"Access point");
    EXPECT_EQ(part.m_strPartNumber, L"AP-200");  // starts again from the unsubstituted text
    EXPECT_EQ(part.m_nMetaStatus, 0);
    for (CPropertyButton* b : part.m_buttons) EXPECT_EQ(b, nullptr);
}

// An entry reads tag:code:value, with entries parted by 0x1E. Mode 0 counts the conditions that
// hold, the sum mode adds up the tags' own values, and the all mode gives 0 as soon as one fails.
// Numbers compare with a tolerance: 2.50000001 equals 2.5, but 2.5001 does not.
TEST(Part, TagConditions) {
    CPart part;
    auto addTag = [&](uint32_t id, const wchar_t* value) {
        auto* t = new CTagVal;
        t->m_nTagId = id;
        t->m_strValue = value;
        part.m_tagValues.Add(t);
    };
    addTag(7, L"2.50000001");
    addTag(3, L"abc");
    addTag(4, L"10");
    const CString rs(L'\x1E');
    // In 65539, which is 0x10003, the low half is code 3 and the bit above it keeps a condition
    // that holds from counting. Code 1 compares text exactly and code 2 ignores case; code 9 holds
    // when the tag is there, code 10 when it is not. With tag 4 at 10, code 5 holds for 10.5 but
    // not 10, so it means less than; code 8 holds for 10 but not 10.5, so it means at least.
    struct Row {
        CString list;
        uint32_t mode;
        double result;
    } rows[] = {
        {L"7:3:2.5", 0, 1},
        {L"7:3:2.5", TAGMATCH_SUM_VALUES, 2.50000001},
        {L"7:65539:2.5", 0, 0},                     // holds, adds nothing
        {L"7:65539:2.5" + rs + L"4:9", TAGMATCH_ALL, 1},
        {L"8:9", 0, 0},
        {L"8:9" + rs + L"4:9", TAGMATCH_ALL, 0},   // one failure ends with 0
        {L"8:9" + rs + L"4:9", 0, 1},
        {L"7:3:2.5001", 0, 0},
        {L"7:4:2.5001", 0, 1},
        {L"3:1:abc", 0, 1},
        {L"3:1:ABC", 0, 0},
        {L"3:2:ABC", 0, 1},
        {L"4:5:10", 0, 0},
        {L"4:5:10.5", 0, 1},
        {L"4:6:9.5", 0, 1},
        {L"4:7:10", 0, 1},
        {L"4:8:10", 0, 1},
        {L"4:8:10.5", 0, 0},
        {L"8:10", 0, 0},                            // holds, but no tag to count
        {L"4:11:1", 0, 0},
        {L"4", 0, 1},                               // code 0 always holds
        {L"4:9" + rs + L"7:9", TAGMATCH_SUM_VALUES, 12.50000001},
        {L"4:9" + rs + rs + L"7:9", 0, 1},          // an empty entry ends the list
        {L"", TAGMATCH_ALL, 0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(part.MatchTagConditions(r.list, r.mode), r.result, 1e-12) << r.list.ToUtf8() << " " << r.mode;
}

}  // namespace
