// Catalog tree nodes: reading nested nodes, the no-image flag, the depth
// bound, copies, and what the listing gives product links.

#include <gtest/gtest.h>

#include <string>

#include "catalog/CatalogItem.h"
#include "catalog/ProductListing.h"
#include "foundation/FileXML.h"
#include "StoreTestUtil.h"

using storetest::StoreFixture;

namespace {

std::string TaggedBody(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>114</FILE_TYPE>\n"
           "<FILE_VERSION>0</FILE_VERSION>\n<FILE_DATE>2026-11-02:09:00:00</FILE_DATE>\n<APPLICATION>0</APPLICATION>\n"
           "<APP_VERSION>328283</APP_VERSION>\n<USER_ORG>1</USER_ORG>\n<USER>0</USER>\n" +
           body + "</QUORVEL_FILE_EX>\n";
}

// The top-level nodes of a tree text.
void ReadRoots(const std::string& body, CTypedPtrArray<CCatalogItem>& roots) {
    const std::string text = TaggedBody(body);
    CFileXML file(FXF_READ, FILE_TYPE_LISTING, text.data(), text.size());
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_LISTING, false, true));
    while (file.NextTag())
        if (file.IsTag("CATALOGITEM")) roots.Add(new CCatalogItem(&file));
}

const char kImage[] = "<IMAGE>\x89PNG</IMAGE>\n";

class CatalogItemTest : public StoreFixture {};

TEST_F(CatalogItemTest, ReadsNestedNodesAndDropsFlaggedImages) {
    CTypedPtrArray<CCatalogItem> roots;
    ReadRoots(std::string("<CATALOGITEM>\n<ITEMID>2105345</ITEMID>\n<LABEL>Switches</LABEL>\n<TYPE>1</TYPE>\n") +
                  kImage +
                  "<CATALOGITEM>\n<ITEMID>2105346</ITEMID>\n<PARENTID>2105345</PARENTID>\n<TYPE>2</TYPE>\n"
                  "<LINKID>2097153</LINKID>\n" + kImage + "<FLAGS>8</FLAGS>\n</CATALOGITEM>\n"
                  "<CATALOGITEM>\n<ITEMID>2105347</ITEMID>\n<FLAGS>8</FLAGS>\n" + kImage +
                  "<CONFIG>,12,345,</CONFIG>\n<TYPE>3</TYPE>\n<UNKNOWN>1</UNKNOWN>\n</CATALOGITEM>\n"
                  "<DESC>After the children</DESC>\n</CATALOGITEM>\n"
                  "<CATALOGITEM>\n<ITEMID>2105348</ITEMID>\n</CATALOGITEM>\n",
              roots);
    ASSERT_EQ(roots.GetSize(), 2);
    const CCatalogItem* folder = roots[0];
    EXPECT_EQ(folder->m_strLabel.ToUtf8(), "Switches");
    EXPECT_EQ(folder->m_strDesc.ToUtf8(), "After the children");
    EXPECT_FALSE(folder->m_image.IsEmpty());
    ASSERT_EQ(folder->m_children.GetSize(), 2);
    // The flag drops the image whether it comes after it or before it.
    EXPECT_TRUE(folder->m_children[0]->m_image.IsEmpty());
    EXPECT_EQ(folder->m_children[0]->m_nLinkId, 0x200001);
    EXPECT_TRUE(folder->m_children[1]->m_image.IsEmpty());
    EXPECT_EQ(folder->m_children[1]->m_strConfig.ToUtf8(), ",12,345,");
    EXPECT_EQ(roots[1]->m_nItemId, 2105348);

    const CCatalogItem copy(*folder);
    ASSERT_EQ(copy.m_children.GetSize(), 2);
    EXPECT_NE(copy.m_children[0], folder->m_children[0]);
    EXPECT_EQ(copy.m_children[1]->m_strConfig, folder->m_children[1]->m_strConfig);
}

TEST_F(CatalogItemTest, NodesBeyondTheDepthBoundAreSkipped) {
    std::string body;
    const int depth = 200;
    for (int i = 1; i <= depth; ++i) body += "<CATALOGITEM>\n<ITEMID>" + std::to_string(i) + "</ITEMID>\n";
    for (int i = 1; i <= depth; ++i) body += "</CATALOGITEM>\n";
    body += "<CATALOGITEM>\n<ITEMID>999</ITEMID>\n</CATALOGITEM>\n";
    CTypedPtrArray<CCatalogItem> roots;
    ReadRoots(body, roots);
    ASSERT_EQ(roots.GetSize(), 2);
    int levels = 0;
    for (const CCatalogItem* node = roots[0]; node; node = node->m_children.IsEmpty() ? nullptr : node->m_children[0])
        ++levels;
    EXPECT_EQ(levels, CCatalogItem::kMaxDepth);
    EXPECT_EQ(roots[1]->m_nItemId, 999);
}

TEST_F(CatalogItemTest, ApplyListingFillsProductLinks) {
    CTypedPtrArray<CProductListing> listing;
    auto* entry = new CProductListing();
    entry->m_nProductId = 0x200001;
    entry->m_nModelVer = 3;
    entry->m_nProdFlags = 0x20;
    entry->m_nModStatus = 1;
    entry->m_strPartNumber = L"KS-2024";
    entry->m_strManuName = L"Korvane";
    entry->m_strKeywords = L"switch 24";
    listing.Add(entry);

    CTypedPtrArray<CCatalogItem> roots;
    ReadRoots("<CATALOGITEM>\n<TYPE>1</TYPE>\n"
              "<CATALOGITEM>\n<TYPE>2</TYPE>\n<LINKID>2097153</LINKID>\n</CATALOGITEM>\n"
              "<CATALOGITEM>\n<TYPE>2</TYPE>\n<LINKID>2097154</LINKID>\n</CATALOGITEM>\n"
              "<CATALOGITEM>\n<TYPE>3</TYPE>\n<FLAGS>16</FLAGS>\n</CATALOGITEM>\n"
              "</CATALOGITEM>\n",
              roots);
    roots[0]->ApplyListing(listing);
    const CCatalogItem* link = roots[0]->m_children[0];
    EXPECT_EQ(link->m_nModelVer, 3);
    EXPECT_EQ(link->m_nProdFlags, 0x20);
    EXPECT_EQ(link->m_nModStatus, 1);
    EXPECT_EQ(link->m_strSearchText.ToUtf8(), "KS-2024 Korvane switch 24");
    EXPECT_EQ(roots[0]->m_children[1]->m_nModelVer, 0);
    EXPECT_TRUE(roots[0]->m_children[1]->m_strSearchText.IsEmpty());
    // A restricted configuration node does not open the configurations; an open one does.
    EXPECT_FALSE(m_store->m_bOpenConfigNodes);
    roots[0]->m_children[2]->m_nFlags = 0;
    roots[0]->ApplyListing(listing);
    EXPECT_TRUE(m_store->m_bOpenConfigNodes);
}

}  // namespace
