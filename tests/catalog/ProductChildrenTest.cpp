// Product children, add-ons and listings: every record read from a product
// file and written back, the older listing names, message bodies byte for
// byte, and the spare and accessory operations.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalog/ApplicationProtocol.h"
#include "catalog/Message.h"
#include "catalog/ProductAddon.h"
#include "catalog/ProductChild.h"
#include "catalog/ProductDocument.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductPortType.h"
#include "catalog/ProductSubPart.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "platform/base/Time.h"
#include "project/Equipment.h"
#include "rules/ProductSubPartRule.h"
#include "rules/RuleLogic.h"
#include "support/Support.h"
#include "tests/catalog/RecordFileUtil.h"

using recordfile::Contains;

namespace {

// Holds the parsed records in one list per kind. Order is kept within a kind, but the order in
// which different kinds were mixed in the file is lost.
struct Children {
    CTypedPtrArray<CProductAddon> addons;
    CTypedPtrArray<CProductChild> children;
    CTypedPtrArray<CProductSubModel> subModels;
    CTypedPtrArray<CProductSubPart> subParts;
    CTypedPtrArray<CProductDocument> documents;
    CTypedPtrArray<CMessage> messages;
    CTypedPtrArray<CApplicationProtocol> protocols;
    CTypedPtrArray<CProductPortGroup> portGroups;
    CTypedPtrArray<CProductPortType> portTypes;
    CTypedPtrArray<CProductType> productTypes;
    CTypedPtrArray<CProductListing> listing;
};

// Expects the record's opening tag to be current. Each pass moves to the next tag and lets
// Exchange take the field it knows, until NextTag reports that endTag has been reached.
template <class T>
T* ReadSimple(CFileXML& file, const char* endTag) {
    auto* record = new T;
    while (file.NextTag(endTag)) record->Exchange(file);
    return record;
}

// Dispatches on the current tag, and each branch must consume its record up to the closing tag so
// the outer loop resumes at a sibling. Records with a Read method do that themselves, while the
// others go through ReadSimple. Tags that match no branch are passed over.
void ReadChildren(CFileXML& file, Children& c) {
    while (file.NextTag()) {
        // Both tags share one list. The tag is not handed on as an argument, so Read has to settle
        // m_nType itself; ExpectFixtureContent checks it for both kinds.
        if (file.IsTag("SPARE") || file.IsTag("ACCESSORY")) {
            auto* a = new CProductAddon;
            c.addons.Add(a);
            a->Read(file);
        } else if (file.IsTag("CHILD")) {
            c.children.Add(ReadSimple<CProductChild>(file, "/CHILD"));
        } else if (file.IsTag("SUBMODEL")) {
            c.subModels.Add(ReadSimple<CProductSubModel>(file, "/SUBMODEL"));
        } else if (file.IsTag("SUBPART")) {
            auto* s = new CProductSubPart;
            c.subParts.Add(s);
            s->Read(file);
        } else if (file.IsTag("DOCUMENT")) {
            auto* d = new CProductDocument;
            c.documents.Add(d);
            d->Read(file);
        } else if (file.IsTag("MESSAGE")) {
            c.messages.Add(ReadSimple<CMessage>(file, "/MESSAGE"));
        } else if (file.IsTag("APPPROT")) {
            c.protocols.Add(ReadSimple<CApplicationProtocol>(file, "/APPPROT"));
        } else if (file.IsTag("PORTGROUP")) {
            c.portGroups.Add(ReadSimple<CProductPortGroup>(file, "/PORTGROUP"));
        } else if (file.IsTag("PORTTYPE")) {
            c.portTypes.Add(ReadSimple<CProductPortType>(file, "/PORTTYPE"));
        } else if (file.IsTag("PRODTYPE")) {
            c.productTypes.Add(ReadSimple<CProductType>(file, "/PRODTYPE"));
        } else if (file.IsTag("LISTINGITEM")) {
            auto* l = new CProductListing;
            c.listing.Add(l);
            l->Read(file);
        }
    }
}

// Exchange is the same method ReadSimple uses; the direction comes from the file object it is
// given. It handles the fields only, so the enclosing element has to be opened and closed here.
template <class T>
void WriteSimple(CFileXML& out, const char* tag, CTypedPtrArray<T>& list) {
    for (T* record : list) {
        out.WriteTag(tag);
        record->Exchange(out);
        out.WriteTag(tag, true, true);
    }
}

// Writes the records grouped by kind, add-ons first and in list order. RoundTripOnDisk relies on
// this when it looks for the accessory directly after the spare. Documents are written through
// Exchange although ReadChildren loads them with Read.
void WriteChildren(CFileXML& out, Children& c) {
    for (CProductAddon* a : c.addons) a->Write(out);
    WriteSimple(out, "CHILD", c.children);
    WriteSimple(out, "SUBMODEL", c.subModels);
    for (CProductSubPart* s : c.subParts) s->Write(out);
    WriteSimple(out, "DOCUMENT", c.documents);
    WriteSimple(out, "MESSAGE", c.messages);
    WriteSimple(out, "APPPROT", c.protocols);
    WriteSimple(out, "PORTGROUP", c.portGroups);
    WriteSimple(out, "PORTTYPE", c.portTypes);
    WriteSimple(out, "PRODTYPE", c.productTypes);
    for (CProductListing* l : c.listing) l->Write(out);
}

// Mixes an RTF escape, which is plain ASCII (backslash, quote, e, 9), with the raw bytes 80, 9F
// and FF. Those bytes are not valid UTF-8, so a body that passed through a text conversion on its
// way in or out would no longer compare equal.
const std::string kBody = std::string("{\\rtf1 caf\\'e9 ") + "\x80\x9f\xff" + "}";

// Used on the records as loaded and again after a round trip, so both must meet the same
// expectations. A failed ASSERT returns from this function only, which keeps the indexing below it
// from running on a short list; the calling test carries on.
void ExpectFixtureContent(Children& c) {
    ASSERT_EQ(c.addons.GetSize(), 2);
    const CProductAddon& spare = *c.addons[0];
    EXPECT_EQ(spare.m_nType, ADDON_TYPE_SPARE);
    EXPECT_EQ(spare.m_nGroupId, 8);
    EXPECT_EQ(spare.m_strLabel, L"Spare fan");
    EXPECT_EQ(spare.m_nNeed, 1);
    EXPECT_EQ(spare.m_dwFlags, 4u);
    const CProductAddon& acc = *c.addons[1];
    EXPECT_EQ(acc.m_nType, ADDON_TYPE_ACCESSORY);
    EXPECT_EQ(acc.m_strCondition, L"$TRUE$");
    EXPECT_EQ(acc.m_nQuantity, 2);
    EXPECT_EQ(acc.m_nDesGrpId, 5);
    // This is 2 to the power 40, so a field or parser limited to 32 bits would yield 0.
    EXPECT_EQ(acc.m_qwLayerCode, 1099511627776ull);

    ASSERT_EQ(c.children.GetSize(), 1);
    EXPECT_EQ(c.children[0]->m_nChildProdId, 2097210);
    EXPECT_EQ(c.children[0]->m_nBond, 16);
    ASSERT_EQ(c.subModels.GetSize(), 1);
    EXPECT_EQ(c.subModels[0]->m_nSubModId, 2);
    EXPECT_EQ(c.subModels[0]->m_nLocId, 11);
    EXPECT_EQ(c.subModels[0]->m_nFlags, SUBMODEL_AFTER_PROPERTY);
    EXPECT_EQ(c.subModels[0]->m_strExtLabel, L"Fan tray");

    ASSERT_EQ(c.subParts.GetSize(), 1);
    const CProductSubPart& sub = *c.subParts[0];
    EXPECT_EQ(sub.m_nPartId, 2097303);
    // 1.5 is exact in binary, so a plain equality check is enough.
    EXPECT_EQ(sub.m_fQtyDef, 1.5);
    EXPECT_EQ(sub.m_dwFlags, SUBPART_FLAG_SUBMODEL_PLACEHOLDER);
    ASSERT_EQ(sub.m_rules.GetSize(), 2);
    EXPECT_EQ(sub.m_rules[0]->m_nRuleId, 65537);
    EXPECT_EQ(sub.m_rules[0]->m_strCondition, L"$PROP(12)$==1");
    EXPECT_EQ(sub.m_rules[0]->m_strEffect, L"QTY=2");
    EXPECT_EQ(sub.m_rules[0]->m_nFlags, 3);
    EXPECT_EQ(sub.m_rules[1]->m_nRuleId, 7);

    ASSERT_EQ(c.documents.GetSize(), 1);
    // Above the signed 32-bit maximum of 2147483647; read as signed, it would turn into
    // -294967296.
    EXPECT_EQ(c.documents[0]->m_nDocumentId, 4000000000u);
    EXPECT_EQ(c.documents[0]->m_strLocation, L"https://docs.example.com/ds.pdf");
    EXPECT_EQ(c.documents[0]->m_nType, 3u);

    ASSERT_EQ(c.messages.GetSize(), 1);
    EXPECT_EQ(c.messages[0]->m_strBody, kBody);
    EXPECT_EQ(c.messages[0]->m_tDateMod, UtcToTime(2024, 2, 1, 12, 30, 0));
    EXPECT_EQ(c.messages[0]->m_nType, 1);

    ASSERT_EQ(c.protocols.GetSize(), 1);
    EXPECT_EQ(c.protocols[0]->m_nParam3, 6);
    EXPECT_EQ(c.protocols[0]->m_nFlags, 7);
    EXPECT_EQ(c.portGroups[0]->m_strLabel, L"Uplinks");
    EXPECT_EQ(c.portTypes[0]->m_nTypeId, 12);
    EXPECT_EQ(c.productTypes[0]->m_strLabel, L"Switch");

    ASSERT_EQ(c.listing.GetSize(), 1);
    const CProductListing& l = *c.listing[0];
    EXPECT_EQ(l.m_strTypeLabel, L"Switch");
    EXPECT_EQ(l.m_strManuName, L"Orvane Networks");
    EXPECT_EQ(l.m_nProdFlags, 32);
    EXPECT_EQ(l.m_strPartNumber, L"ES-24");
}

// GoogleTest builds a new fixture object for each test, so tests may alter m_children without
// affecting one another.
class ProductChildren : public testsupport::AppFixture {
protected:
    void SetUp() override {
        // An override replaces the base SetUp, so it has to be called explicitly, and it runs
        // before the product file is opened.
        AppFixture::SetUp();
        auto file = recordfile::OpenFixture("catalog/product_children.mod", FILE_TYPE_PRODUCT);
        ReadChildren(*file, m_children);
    }
    Children m_children;
};

TEST_F(ProductChildren, ReadFromFile) { ExpectFixtureContent(m_children); }

// Writes the loaded records to disk, checks the raw text for layout and omitted elements, then
// parses the result again to check the values.
TEST_F(ProductChildren, RoundTripOnDisk) {
    testsupport::TempDir dir;
    std::unique_ptr<CFileXML> reader;
    const std::string text = recordfile::WriteThroughFile(
        dir, FILE_TYPE_PRODUCT, [&](CFileXML& out) { WriteChildren(out, m_children); }, &reader);
    EXPECT_TRUE(Contains(text, "<SPARE>\n<PRODUCTID>"));
    EXPECT_TRUE(Contains(text, "</SPARE>\n<ACCESSORY>\n"));
    EXPECT_TRUE(Contains(text, "<LAYERCODE>1099511627776</LAYERCODE>\n</ACCESSORY>"));
    // A zero QUANTITY is still written, so being zero is not by itself a reason for an element to
    // be left out.
    EXPECT_TRUE(Contains(text, "<QUANTITY>0</QUANTITY>\n</SPARE>"));  // DESGRPID and LAYERCODE skipped
    // The listing is written with TYPELABEL only, never with the TYPELABLE spelling, and
    // MANUFACTURER does not appear either.
    EXPECT_FALSE(Contains(text, "TYPELABLE"));
    EXPECT_FALSE(Contains(text, "MANUFACTURER"));
    EXPECT_TRUE(Contains(text, "<TYPELABEL>Switch</TYPELABEL>"));
    EXPECT_FALSE(Contains(text, "KEYWORDS"));
    EXPECT_FALSE(Contains(text, "CONDITION></CONDITION>\n</DOCUMENT"));
    // The body must appear unescaped and byte for byte between its tags.
    EXPECT_TRUE(Contains(text, "<BODY>" + kBody + "</BODY>"));

    Children back;
    ReadChildren(*reader, back);
    ExpectFixtureContent(back);
}

TEST_F(ProductChildren, CopiesKeepBytesAndMarks) {
    CMessage copy(*m_children.messages[0]);
    EXPECT_EQ(copy.m_strBody, kBody);
    CProductDocument doc(*m_children.documents[0]);
    EXPECT_EQ(doc.m_strLabel, L"Data sheet");
    CApplicationProtocol protocol(*m_children.protocols[0]);
    EXPECT_EQ(protocol.m_nTargetType, 3);
    // The mark is set after the first copy was taken, so a fresh temporary copy is needed to see
    // it carried over.
    m_children.protocols[0]->m_bMark = 1;
    EXPECT_EQ(CApplicationProtocol(*m_children.protocols[0]).m_bMark, 1);
    m_children.addons[1]->m_nRunTime = 4;
    m_children.addons[1]->m_nMetaStatus = 2;
    CProductAddon addon(*m_children.addons[1]);
    EXPECT_EQ(addon.m_nRunTime, 4);
    EXPECT_EQ(addon.m_qwLayerCode, 1099511627776ull);
}

// Copying with a sub-model id moves the rules into that sub-model's id range: the high 16 bits are
// replaced and the low 16 kept. With id 2, 65537 (1 << 16 | 1) becomes 131073, and 7 becomes
// 131079.
TEST_F(ProductChildren, SubPartCopyForSubModel) {
    const CProductSubPart& own = *m_children.subParts[0];
    CProductSubPart merged(own, 2);
    EXPECT_EQ(merged.m_nSubModelId, 2);
    EXPECT_EQ(merged.m_nPartId, own.m_nPartId);
    EXPECT_EQ(merged.m_fQtyDef, 1.5);
    ASSERT_EQ(merged.m_rules.GetSize(), 2);
    EXPECT_EQ(merged.m_rules[0]->m_nRuleId, (2 << 16) | 1);  // 65537 had 1 in the high half
    EXPECT_EQ(merged.m_rules[1]->m_nRuleId, (2 << 16) | 7);
    EXPECT_EQ(merged.m_rules[0]->m_strEffect, L"QTY=2");
    // The rules are duplicated rather than shared, so renumbering the copy leaves the source's
    // 65537 untouched.
    EXPECT_NE(merged.m_rules[0], own.m_rules[0]);
    EXPECT_EQ(own.m_rules[0]->m_nRuleId, 65537);
    // The ordinary copy does no renumbering.
    CProductSubPart plain(own);
    EXPECT_EQ(plain.m_nSubModelId, 0);
    EXPECT_EQ(plain.m_rules[0]->m_nRuleId, 65537);
}

TEST_F(ProductChildren, Constructors) {
    // Must be in place before the message is constructed, because the constructor stamps all three
    // dates with the current time.
    testsupport::FixedClock clock(1700000000);
    CMessage message;
    EXPECT_EQ(message.m_tDateBeg, 1700000000);
    EXPECT_EQ(message.m_tDateEnd, 1700000000);
    EXPECT_EQ(message.m_tDateMod, 1700000000);
    CProductAddon addon;
    addon.m_nQuantity = 3;
    addon.m_strLabel = L"x";
    addon.Reset();
    EXPECT_EQ(addon.m_nQuantity, 0);
    EXPECT_TRUE(addon.m_strLabel.IsEmpty());
}

TEST_F(ProductChildren, ApplicabilityStatusAndLabel) {
    CRuleLogic logic;
    CEquipment item;
    item.m_strBVLabel = L"SW-1";
    item.m_nEquipStatus = 3;

    CProductAddon& spare = *m_children.addons[0];
    CProductAddon& accessory = *m_children.addons[1];
    // An empty condition counts as applicable, whereas one that evaluates to 0 does not.
    EXPECT_TRUE(spare.IsApplicable(logic, &item, nullptr));  // no condition
    spare.m_strCondition = L"0";
    EXPECT_FALSE(spare.IsApplicable(logic, &item, nullptr));
    EXPECT_TRUE(accessory.IsApplicable(logic, &item, nullptr));  // "$TRUE$"
    accessory.m_strCondition = L"0";
    EXPECT_FALSE(accessory.IsApplicable(logic, &item, &m_children.addons));

    // Each row gives the flags, whether an item is passed, and the expected status. Bit 0x8 yields
    // 1 and wins over 0x4, as 0xC shows. Bit 0x4 alone yields 0 with or without an item. With
    // neither bit, the item's own status 3 is returned, or 2 when there is no item.
    struct Row {
        uint32_t flags;
        bool withItem;
        int32_t status;
    } rows[] = {
        {0xC, true, 1}, {0x8, true, 1}, {0x4, true, 0}, {0x0, true, 3}, {0x0, false, 2}, {0x4, false, 0},
    };
    for (const Row& r : rows) {
        CProductAddon a;
        a.m_dwFlags = r.flags;
        EXPECT_EQ(a.GetDefaultStatus(r.withItem ? &item : nullptr), r.status) << r.flags;
    }
    item.m_nEquipStatus = -1;
    EXPECT_EQ(CProductAddon().GetDefaultStatus(&item), -1);  // no parent walk yet

    CProductAddon plain;
    plain.m_strLabel = L"Fan";
    // The label gains the first item's label as a prefix only when the two items differ, giving
    // "SW-1: Fan". Passing the same item twice, or setting ADDON_FLAG_OWN_LABEL, leaves just
    // "Fan".
    CEquipment other;
    EXPECT_EQ(plain.GetDisplayLabel(logic, &item, &other).ToUtf8(), "SW-1: Fan");
    EXPECT_EQ(plain.GetDisplayLabel(logic, &item, &item), L"Fan");
    plain.m_dwFlags = ADDON_FLAG_OWN_LABEL;
    EXPECT_EQ(plain.GetDisplayLabel(logic, &item, &other), L"Fan");
}

// Parses from memory, without the fixture, to cover input the product file may not contain: an
// unknown tag, a non-numeric version, both manufacturer names and absent elements.
TEST(ProductListingRecord, UnknownTagsAndMissingElements) {
    const std::string text =
        "<LISTINGITEM><PRODUCTID>12</PRODUCTID><NEWTAG>1</NEWTAG><MODELVER>x</MODELVER>"
        "<MANUNAME>A</MANUNAME><MANUFACTURER>B</MANUFACTURER></LISTINGITEM><LISTINGITEM><PRODUCTID>13</PRODUCTID>"
        "</LISTINGITEM>";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    // Read expects the reader to stand on the opening tag already, just as ReadChildren calls it.
    ASSERT_TRUE(file.NextTag());
    CProductListing entry;
    entry.Read(file);
    EXPECT_EQ(entry.m_nProductId, 12);
    EXPECT_EQ(entry.m_nModelVer, 0);     // unparsable
    EXPECT_EQ(entry.m_strManuName, L"B");  // the later of the two names
    // No date element is present, so the field stays 0 rather than taking the current time as
    // CMessage does.
    EXPECT_EQ(entry.m_tModDate, 0);
    // Had Read run past its closing tag, it would have swallowed the second record, and the
    // product id above would not have stayed 12.
    ASSERT_TRUE(file.NextTag());
    EXPECT_TRUE(file.IsTag("LISTINGITEM"));  // the reader stopped at its own end
}

}  // namespace
