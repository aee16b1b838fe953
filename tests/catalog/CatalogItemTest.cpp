// Catalog tree nodes: reading nested nodes, the no-image flag, the depth
// bound, copies, and what the listing gives product links.

#include <gtest/gtest.h>

#include <string>

#include "catalog/CatalogItem.h"
#include "catalog/ProductListing.h"
#include "foundation/FileXML.h"
#include "rules/MetaDataManager.h"
#include "ui/PropertyButton.h"
#include "StoreTestUtil.h"

#include <algorithm>
#include <memory>
#include <vector>

using storetest::StoreFixture;

namespace {

// Puts the file header fields ahead of the body and closes the outer tag after it. ReadRoots
// checks the file type before it looks for nodes, so a bare body would not get as far as the
// CATALOGITEM loop.
std::string TaggedBody(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QUORVEL_FILE_EX>\n<FILE_TYPE>114</FILE_TYPE>\n"
           "<FILE_VERSION>0</FILE_VERSION>\n<FILE_DATE>2026-11-02:09:00:00</FILE_DATE>\n<APPLICATION>0</APPLICATION>\n"
           "<APP_VERSION>328283</APP_VERSION>\n<USER_ORG>1</USER_ORG>\n<USER>0</USER>\n" +
           body + "</QUORVEL_FILE_EX>\n";
}

// The top-level nodes of a tree text.
void ReadRoots(const std::string& body, CTypedPtrArray<CCatalogItem>& roots) {
    // The reader is given a pointer and a length, so the text is held in a local declared ahead of
    // it and outlives it.
    const std::string text = TaggedBody(body);
    CFileXML file(FXF_READ, FILE_TYPE_LISTING, text.data(), text.size());
    // A failed ASSERT leaves only this helper, not the calling test. The caller then goes on with
    // an empty array, so check the size of roots before indexing it.
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_LISTING, false, true));
    // The constructor reads its whole block, nested nodes included, and leaves the reader behind
    // the close tag. This loop therefore meets only top-level nodes: two blocks side by side give
    // two roots, however many children they have.
    while (file.NextTag())
        if (file.IsTag("CATALOGITEM")) roots.Add(new CCatalogItem(&file));
}

// The hex escape ends at P, which is not a hex digit, so the content is the byte 0x89 followed by
// the letters PNG. That byte alone is not valid UTF-8, so the image has to pass through the reader
// as raw bytes. There is no zero byte before the end, so joining it to a string keeps all of it.
const char kImage[] = "<IMAGE>\x89PNG</IMAGE>\n";

// The base fixture supplies m_store, which ApplyListing changes through m_bOpenConfigNodes.
class CatalogItemTest : public StoreFixture {};

// One folder with two children and a second root. Both children carry FLAGS 8, one after its IMAGE
// and one before it, while the folder has an image and no flags. The UNKNOWN tag in the second
// child must not disturb the fields around it.
TEST_F(CatalogItemTest, ReadsNestedNodesAndDropsFlaggedImages) {
    CTypedPtrArray<CCatalogItem> roots;
    // The first literal is wrapped in std::string because two plain character arrays cannot be
    // joined with +.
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
    // DESC stands behind both nested blocks, so it reaches the folder only if each child stops
    // reading at its own close tag.
    EXPECT_EQ(folder->m_strDesc.ToUtf8(), "After the children");
    EXPECT_FALSE(folder->m_image.IsEmpty());
    ASSERT_EQ(folder->m_children.GetSize(), 2);
    // The flag drops the image whether it comes after it or before it.
    EXPECT_TRUE(folder->m_children[0]->m_image.IsEmpty());
    // LINKID is decimal in the text: 2097153 is 0x200001.
    EXPECT_EQ(folder->m_children[0]->m_nLinkId, 0x200001);
    EXPECT_TRUE(folder->m_children[1]->m_image.IsEmpty());
    EXPECT_EQ(folder->m_children[1]->m_strConfig.ToUtf8(), ",12,345,");
    // The second root has the right id only if the first one consumed its block exactly to the
    // end.
    EXPECT_EQ(roots[1]->m_nItemId, 2105348);

    const CCatalogItem copy(*folder);
    ASSERT_EQ(copy.m_children.GetSize(), 2);
    // This compares pointers: the copy must have child nodes of its own, or both trees would refer
    // to the same ones. The next check compares content.
    EXPECT_NE(copy.m_children[0], folder->m_children[0]);
    EXPECT_EQ(copy.m_children[1]->m_strConfig, folder->m_children[1]->m_strConfig);
}

// Nests 200 nodes, more than kMaxDepth, and puts a sibling with id 999 behind them. The nodes past
// the bound must be dropped, yet their text must still be consumed up to the matching close tags,
// or the sibling would be lost or attached at the wrong level.
TEST_F(CatalogItemTest, NodesBeyondTheDepthBoundAreSkipped) {
    std::string body;
    const int depth = 200;
    // Only opening tags are written here, so each node lies inside the one before it. The next
    // loop closes them all.
    for (int i = 1; i <= depth; ++i) body += "<CATALOGITEM>\n<ITEMID>" + std::to_string(i) + "</ITEMID>\n";
    for (int i = 1; i <= depth; ++i) body += "</CATALOGITEM>\n";
    body += "<CATALOGITEM>\n<ITEMID>999</ITEMID>\n</CATALOGITEM>\n";
    CTypedPtrArray<CCatalogItem> roots;
    ReadRoots(body, roots);
    ASSERT_EQ(roots.GetSize(), 2);
    int levels = 0;
    // Follows the first child down from the root and stops at the node without children.
    for (const CCatalogItem* node = roots[0]; node; node = node->m_children.IsEmpty() ? nullptr : node->m_children[0])
        ++levels;
    // The root counts as level 1, so the chain is exactly kMaxDepth nodes long. The depth of 200
    // must stay above kMaxDepth, otherwise nothing is cut and the count is 200.
    EXPECT_EQ(levels, CCatalogItem::kMaxDepth);
    EXPECT_EQ(roots[1]->m_nItemId, 999);
}

// A listing entry reaches a node through the node's LINKID. The tree has a link with an entry, a
// link without one and a configuration node, all under one folder.
TEST_F(CatalogItemTest, ApplyListingFillsProductLinks) {
    CTypedPtrArray<CProductListing> listing;
    auto* entry = new CProductListing();
    // The same number as LINKID 2097153 below. The other fields get values other than 0, so that a
    // link left at its defaults cannot pass.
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
    // Called on the folder only; the call has to reach the children by itself.
    roots[0]->ApplyListing(listing);
    const CCatalogItem* link = roots[0]->m_children[0];
    EXPECT_EQ(link->m_nModelVer, 3);
    EXPECT_EQ(link->m_nProdFlags, 0x20);
    EXPECT_EQ(link->m_nModStatus, 1);
    // Part number, manufacturer and keywords are joined in this order with one space between them.
    // This is the text that searches look at besides the label.
    EXPECT_EQ(link->m_strSearchText.ToUtf8(), "KS-2024 Korvane switch 24");
    // Product 2097154 has no listing entry, so its link keeps version 0 and an empty search text.
    EXPECT_EQ(roots[0]->m_children[1]->m_nModelVer, 0);
    EXPECT_TRUE(roots[0]->m_children[1]->m_strSearchText.IsEmpty());
    // A restricted configuration node does not open the configurations; an open one does.
    EXPECT_FALSE(m_store->m_bOpenConfigNodes);
    // Clearing the flags lifts the restriction set by FLAGS 16. The store's flag changes only when
    // the listing is applied again, hence the second call.
    roots[0]->m_children[2]->m_nFlags = 0;
    roots[0]->ApplyListing(listing);
    EXPECT_TRUE(m_store->m_bOpenConfigNodes);
}


// Ids of the nodes in the fixture file, counted from its first root. 0x202001 is 2105345 in
// decimal.
constexpr int32_t kTreeRoot = 0x202001;
constexpr int32_t kHeading = kTreeRoot + 1;
constexpr int32_t kAccessLink = kTreeRoot + 2;
constexpr int32_t kHiddenFolder = kTreeRoot + 3;
constexpr int32_t kRouterLink = kTreeRoot + 4;
constexpr int32_t kEmptyFolder = kTreeRoot + 5;
constexpr int32_t kBundle = kTreeRoot + 6;
constexpr int32_t kFolderOfHidden = kTreeRoot + 7;
// As an unsigned value this is 0xFFE00001, whose top 11 bits are 2047. The ids from 0x200001 up to
// the tree's own have 1 in those bits, which agrees with the manufacturer numbers used in the text
// searches below.
constexpr int32_t kForeignRoot = -2097151;  // manufacturer 2047
// The product ids are 0x200001 and 0x200002 in decimal, the values the links carry as LINKID.
constexpr int32_t kSwitchProduct = 2097153;
constexpr int32_t kRouterProduct = 2097154;

// Makes a listing entry for the caller to add to a listing. Version 1 sets a linked node apart
// from an unlisted one, which stays at 0.
CProductListing* Listed(int32_t productId, const wchar_t* partNumber, const wchar_t* keywords, int32_t prodFlags = 0) {
    auto* entry = new CProductListing();
    entry->m_nProductId = productId;
    entry->m_nModelVer = 1;
    entry->m_strPartNumber = partNumber;
    entry->m_strManuName = L"Korvane";
    entry->m_strKeywords = keywords;
    entry->m_nProdFlags = prodFlags;
    return entry;
}

// The catalog tree fixture fetched as the loader fetches it, with a listing of its own.
class CatalogTreeTest : public StoreFixture {
protected:
    // The base SetUp has to run first because it provides m_store. The listing is then filled, the
    // tree read, and the listing applied to the finished tree.
    void SetUp() override {
        StoreFixture::SetUp();
        m_store->m_listing.Add(Listed(kSwitchProduct, L"KS-24", L"switch 24 port"));
        m_store->m_listing.Add(Listed(kRouterProduct, L"KR-48", L"48 port"));
        // Opened without data. LoadMiscFile supplies the content, so the type check and the tag
        // loop may only follow it.
        CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_LISTING);
        ASSERT_TRUE(theApp.LoadMiscFile(L"prodlist_1.mod", file));
        ASSERT_TRUE(file.CheckFileType(FILE_TYPE_LISTING, false, true));
        while (file.NextTag())
            if (file.IsTag("CATALOGITEM")) m_store->m_catalogRoots.Add(new CCatalogItem(&file));
        // Needs both the filled listing and all the nodes. Without this step the links have no
        // search text, and a search for "kr-48 korvane" finds nothing.
        for (CCatalogItem* root : m_store->m_catalogRoots) root->ApplyListing(m_store->m_listing);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use
        // m_catalogRoots[1] without a check.
        ASSERT_EQ(m_store->m_catalogRoots.GetSize(), 2);
    }
    // For ids known to be in the tree. ASSERT cannot be used in a function that returns a value,
    // so EXPECT_NE reports a wrong id before the pointer is used.
    CCatalogItem& Node(int32_t itemId) {
        CCatalogItem* node = m_store->FindCatalogItem(itemId);
        EXPECT_NE(node, nullptr) << itemId;
        return *node;
    }
    // The icon number ends up in m_images[0], where the tests read it back.
    static CPropertyButton* Button(int32_t icon) { return new CPropertyButton(nullptr, 0, icon, nullptr); }
};

// Runs IsShown over the unchanged tree first, then changes single nodes. The table must stay ahead
// of those changes, since its rows rely on the flags and statuses as loaded.
TEST_F(CatalogTreeTest, ShownByMode) {
    // One call of IsShown and its expected result. With checkParents the nodes above must be
    // visible too; skipStatus passes over the status test.
    struct Case {
        int32_t itemId;
        int mode;
        const wchar_t* text;
        bool checkParents, skipStatus, shown;
    };
    // In a search each word must occur in the label or the listing text. "ROUTER 48" takes ROUTER
    // from the label and 48 from the listing; "ROUTER 24" fails because 24 is in neither. Two
    // spaces between words make no empty word that could spoil the match.
    const Case cases[] = {
        {kTreeRoot, CATALOGMODE_BROWSE, L"", false, false, true},
        {kHeading, CATALOGMODE_BROWSE, L"", false, false, true},  // a heading shows when browsing
        {kHiddenFolder, CATALOGMODE_BROWSE, L"", false, false, false},
        {kEmptyFolder, CATALOGMODE_BROWSE, L"", false, false, false},
        {kFolderOfHidden, CATALOGMODE_BROWSE, L"", false, false, false},  // its only child is hidden
        {kBundle, CATALOGMODE_BROWSE, L"", false, false, false},
        {kBundle, CATALOGMODE_CONFIGURATIONS, L"", false, false, false},
        {kBundle, CATALOGMODE_CONFIGURATIONS, L"", false, true, true},  // only past the status test
        {kAccessLink, CATALOGMODE_CONFIGURATIONS, L"", false, true, false},
        {kTreeRoot, CATALOGMODE_SEARCH, L"", false, false, false},  // no folders in a search
        // Words in any case, against label and listing text in any case.
        {kRouterLink, CATALOGMODE_SEARCH, L"ROUTER 48", false, false, true},
        {kRouterLink, CATALOGMODE_SEARCH, L"router  48", false, false, true},
        {kRouterLink, CATALOGMODE_SEARCH, L"ROUTER 24", false, false, false},
        {kRouterLink, CATALOGMODE_SEARCH, L"kr-48 korvane", false, false, true},
        // Below the hidden folder it is not shown once its parents count.
        {kRouterLink, CATALOGMODE_SEARCH, L"ROUTER", true, false, false},
        {kAccessLink, CATALOGMODE_SEARCH, L"switch", true, false, true},
        {kAccessLink, CATALOGMODE_WIZARD, L"", false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Node(c.itemId).IsShown(c.mode, c.text, c.checkParents, c.skipStatus), c.shown)
            << c.itemId << " mode " << c.mode << " " << CString(c.text).ToUtf8();

    // A wizard model shows only in mode 2, and only past the status test.
    CCatalogItem& wizard = Node(kAccessLink);
    // Replaces the product flags taken from the listing. The last row of the table shows that
    // without 0x20 the same link does not appear in wizard mode.
    wizard.m_nProdFlags = 0x20;
    EXPECT_FALSE(wizard.IsShown(CATALOGMODE_WIZARD, CString(), false, false));
    EXPECT_TRUE(wizard.IsShown(CATALOGMODE_WIZARD, CString(), false, true));
    // The table finds this link with the same word, so the wizard flag alone now keeps it out of
    // the search.
    EXPECT_FALSE(wizard.IsShown(CATALOGMODE_SEARCH, L"switch", false, true));
    EXPECT_FALSE(wizard.IsShown(CATALOGMODE_BROWSE, CString(), false, false));
    // Added with OR so that the node's other flags stay. The restriction holds even when the
    // status test is skipped.
    wizard.m_nFlags |= CATALOGFLAG_RESTRICTED;
    EXPECT_FALSE(wizard.IsShown(CATALOGMODE_WIZARD, CString(), false, true));
    // A link hidden when browsing is found by a search.
    CCatalogItem& hidden = *Node(kFolderOfHidden).m_children[0];
    EXPECT_FALSE(hidden.IsShown(CATALOGMODE_BROWSE, CString(), false, false));
    EXPECT_TRUE(hidden.IsShown(CATALOGMODE_SEARCH, L"HIDDEN", false, false));
    // Model status 1 and the hidden product flag hide a link.
    CCatalogItem& router = Node(kRouterLink);
    // Status and product flag are set one at a time, with the status put back to 0 in between, so
    // each check has a single cause. The word ROUTER would otherwise match.
    router.m_nModStatus = 1;
    EXPECT_FALSE(router.IsShown(CATALOGMODE_SEARCH, L"ROUTER", false, false));
    router.m_nModStatus = 0;
    router.m_nProdFlags = 0x8;
    EXPECT_FALSE(router.IsShown(CATALOGMODE_SEARCH, L"ROUTER", false, false));
}

// Parents are given by id and may form a ring. Without a stop at a node already met, these calls
// would never return, so the test would hang and not simply fail.
TEST_F(CatalogTreeTest, ParentWalksEndAtANodeMetBefore) {
    // A node naming itself as parent, and two naming each other.
    auto* self = new CCatalogItem();
    self->m_nItemId = 0x203001;
    self->m_nParentId = 0x203001;
    self->m_nType = CATALOGITEM_PRODUCT;
    auto* first = new CCatalogItem();
    first->m_nItemId = 0x203002;
    first->m_nParentId = 0x203003;
    first->m_nType = CATALOGITEM_PRODUCT;
    auto* second = new CCatalogItem();
    second->m_nItemId = 0x203003;
    second->m_nParentId = 0x203002;
    second->m_nType = CATALOGITEM_PRODUCT;
    // The nodes must be in the store before IsShown is called, because they name their parents by
    // id and hold no pointers to them.
    for (CCatalogItem* node : {self, first, second}) m_store->m_catalogRoots.Add(node);
    for (CCatalogItem* node : {self, first, second}) EXPECT_TRUE(node->IsShown(CATALOGMODE_BROWSE, CString(), true, false));
    // The first node has no flag of its own and is hidden only through its parent. The walk must
    // therefore visit every node of the ring once before it ends.
    second->m_nFlags = CATALOGFLAG_HIDDEN;
    EXPECT_FALSE(first->IsShown(CATALOGMODE_BROWSE, CString(), true, false));
}

// Covers the three lookups: by node id, by the product a link points to, and by listing text.
TEST_F(CatalogTreeTest, FindsByIdLinkAndText) {
    EXPECT_EQ(m_store->FindCatalogItem(kRouterLink)->m_strLabel, L"Core Router");
    EXPECT_EQ(m_store->FindCatalogItem(kTreeRoot)->m_nItemId, kTreeRoot);  // the node itself first
    EXPECT_EQ(m_store->FindCatalogItem(0x299999), nullptr);
    // By link: in mode 0 any node, in mode 1 only a shown one.
    EXPECT_EQ(m_store->FindCatalogItem(kRouterProduct, true, 0), &Node(kRouterLink));
    // The router lies below a hidden folder and is still found, so this lookup judges the node
    // itself and not its parents.
    EXPECT_EQ(m_store->FindCatalogItem(kRouterProduct, true, CATALOGMODE_BROWSE), &Node(kRouterLink));
    // The flag hides the node from the mode 1 lookup only. Node looks it up by id and still finds
    // it, which the last check of this group needs.
    Node(kRouterLink).m_nFlags = CATALOGFLAG_HIDDEN;
    EXPECT_EQ(m_store->FindCatalogItem(kRouterProduct, true, CATALOGMODE_BROWSE), nullptr);
    EXPECT_EQ(m_store->FindCatalogItem(kRouterProduct, true, 0), &Node(kRouterLink));

    // By text, upper-cased, per manufacturer; the heading and folders are passed over.
    EXPECT_EQ(m_store->FindCatalogItemByText(L"kr-48", 0), &Node(kRouterLink));
    // Manufacturer 0 sets no limit. The router's product belongs to manufacturer 1, so 1 finds it
    // and 2047 does not.
    EXPECT_EQ(m_store->FindCatalogItemByText(L"KR-48", 1), &Node(kRouterLink));
    EXPECT_EQ(m_store->FindCatalogItemByText(L"KR-48", 2047), nullptr);
    EXPECT_EQ(m_store->FindCatalogItemByText(L"ACCESS", 0), nullptr);  // labels are not searched
    // This is the product id -2097147, which a link in the second tree carries. SetUp applied the
    // listing before this entry existed, so it has to be applied again or the link has no text to
    // find.
    m_store->m_listing.Add(Listed(kForeignRoot + 4, L"FX-1", L"foreign"));
    m_store->m_catalogRoots[1]->ApplyListing(m_store->m_listing);
    const CCatalogItem* foreign = m_store->FindCatalogItemByText(L"fx-1", 2047);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(foreign->m_nParentId, kForeignRoot);
    EXPECT_EQ(m_store->FindCatalogItemByText(L"fx-1", 1), nullptr);
}

// No meta rules are loaded here, so status and label come from the node and its product alone, and
// the buttons are set by hand.
TEST_F(CatalogTreeTest, StatusLabelsAndButtons) {
    CCatalogItem& access = Node(kAccessLink);
    access.m_nProdFlags = CATALOGPROD_END_OF_SALE;
    // A leftover text that UpdateButtons has to replace with the node's own label.
    access.m_strDisplayLabel = L"stale";
    std::vector<CPropertyButton*> buttons;
    CTypedPtrArray<CCatalogItem> listA, listB, listC;
    for (CCatalogItem* root : m_store->m_catalogRoots) root->UpdateButtons(nullptr, &buttons, &listA, &listB, &listC);
    EXPECT_EQ(access.m_nMetaStatus, META_STATUS_END_OF_SALE);
    EXPECT_EQ(access.GetDisplayLabel(), L"Access switch 24");
    EXPECT_EQ(Node(kRouterLink).m_nMetaStatus, 0);

    // Collected buttons are hidden and handed over by reference; their icons mark the lists.
    CCatalogItem& router = Node(kRouterLink);
    // Slot 2 stays null so that collecting and copying both meet a gap.
    router.m_buttons[0] = Button(42);
    router.m_buttons[1] = Button(36);
    router.m_buttons[3] = Button(7);
    // These must start as false, since CollectButtons is expected to leave c as it was.
    bool a = false, b = false, c = false;
    std::vector<CPropertyButton*> collected;
    router.CollectButtons(&collected, &a, &b, &c);
    // The same pointers in slot order, without the gap. They still belong to the node; the vector
    // only refers to them.
    EXPECT_EQ(collected, (std::vector<CPropertyButton*>{router.m_buttons[0], router.m_buttons[1], router.m_buttons[3]}));
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(c);
    EXPECT_FALSE(router.m_buttons[0]->IsVisible());

    // The copy owns copies of the buttons and of the children.
    const CCatalogItem copy(router);
    EXPECT_NE(copy.m_buttons[0], router.m_buttons[0]);
    EXPECT_EQ(copy.m_buttons[1]->m_images[0], 36);
    // An empty slot stays empty in the copy, so the buttons keep their slot numbers.
    EXPECT_EQ(copy.m_buttons[2], nullptr);
    CTypedPtrArray<CCatalogItem> list;
    // IsInList compares content, not addresses: a copy of the router counts as the router, until
    // its display label differs.
    EXPECT_FALSE(router.IsInList(list));
    list.Add(new CCatalogItem(router));
    EXPECT_TRUE(router.IsInList(list));
    list[0]->m_strDisplayLabel = L"other";
    EXPECT_FALSE(router.IsInList(list));

    // Two refreshes over the same lists and the store's end free every button once.
    for (int pass = 0; pass < 2; ++pass) {
        // The vector holds plain pointers to buttons that the next refresh frees, so it is emptied
        // before each pass.
        buttons.clear();
        for (CCatalogItem* root : m_store->m_catalogRoots)
            root->UpdateButtons(nullptr, &buttons, &listA, &listB, &listC);
    }
    // The refresh removed the button set by hand above, and no rule put another in its place.
    EXPECT_EQ(router.m_buttons[0], nullptr);
    EXPECT_TRUE(listA.IsEmpty());  // the meta rules made no buttons
    // Frees the tree while the test can still notice a double free. The node references taken
    // above are invalid from here on.
    m_store.reset();
    // The app must not keep a pointer to the store just destroyed.
    theApp.m_pProductSpecSet = nullptr;
}

// With the rules loaded, two refreshes must give the same result: nothing may pile up in the lists
// or the slots.
TEST_F(CatalogTreeTest, MetaRulesGiveStatusLabelsAndButtons) {
    // Has to precede UpdateButtons, which otherwise finds no rules and makes no buttons, as in the
    // test before.
    LoadMetaRules();
    CCatalogItem& access = Node(kAccessLink);
    CCatalogItem& router = Node(kRouterLink);
    CCatalogItem& foreign = *m_store->m_catalogRoots[1]->m_children[0];
    std::vector<CPropertyButton*> buttons;
    CTypedPtrArray<CCatalogItem> listA, listB, listC;
    // Lists the icons of the filled slots in slot order, so a test can compare a node's buttons
    // with plain numbers.
    auto icons = [](const CCatalogItem& node) {
        std::vector<int32_t> shown;
        for (const CPropertyButton* button : node.m_buttons)
            if (button) shown.push_back(button->m_images[0]);
        return shown;
    };
    for (int pass = 0; pass < 2; ++pass) {
        buttons.clear();
        for (CCatalogItem* root : m_store->m_catalogRoots)
            root->UpdateButtons(nullptr, &buttons, &listA, &listB, &listC);

        // The node's own text action wins over its product's.
        EXPECT_EQ(access.GetDisplayLabel(), L"Access switch 24 (new)");
        EXPECT_EQ(icons(access), (std::vector<int32_t>{42, 36, 103}));
        // Without a rule of its own, a link takes its product's text, buttons and status.
        EXPECT_EQ(router.GetDisplayLabel(), L"Edge Router");
        EXPECT_EQ(icons(router), (std::vector<int32_t>{40}));
        EXPECT_EQ(router.m_nMetaStatus, 0);
        // The status carries its rule's FLAGS (here: any part range).
        EXPECT_EQ(foreign.m_nMetaStatus, META_STATUS_END_OF_SALE | 0x200000);

        // Each list holds the shown node once, however often it is refreshed;
        // the router below the hidden folder joins none.
        for (CTypedPtrArray<CCatalogItem>* list : {&listA, &listB, &listC}) {
            // ASSERT guards the index that follows, and the pass number tells whether the first
            // fill or the refresh went wrong.
            ASSERT_EQ(list->GetSize(), 1) << pass;
            EXPECT_EQ((*list)[0]->m_nItemId, kAccessLink);
            EXPECT_EQ((*list)[0]->GetDisplayLabel(), L"Access switch 24 (new)");
        }
        // Each button of the node must also be in the collected vector, so whoever holds the
        // vector reaches all of them. Empty slots are skipped.
        for (CPropertyButton* button : access.m_buttons) {
            if (!button) continue;
            EXPECT_NE(std::find(buttons.begin(), buttons.end(), button), buttons.end());
        }
        EXPECT_NE(std::find(buttons.begin(), buttons.end(), router.m_buttons[0]), buttons.end());
        for (const CPropertyButton* button : buttons) EXPECT_FALSE(button->IsVisible());
    }
    EXPECT_EQ(router.m_buttons[0]->m_strToolTip, L"Promotion");
}

}  // namespace
