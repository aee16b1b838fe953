#pragma once
// A node of the client's catalog tree: a folder, a product link or a
// configuration node, with the listing data its product links take over.

#include <cstdint>
#include <vector>

#include "foundation/NatImg.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;
class CProductListing;
class CPropertyButton;
class CWnd;

// TYPE of a node.
constexpr int32_t CATALOGITEM_FOLDER = 1;
constexpr int32_t CATALOGITEM_PRODUCT = 2;
constexpr int32_t CATALOGITEM_CONFIG = 3;
constexpr int32_t CATALOGITEM_HEADING = 5;  // drawn as a heading; otherwise like any node

// FLAGS of a node.
constexpr int32_t CATALOGFLAG_NOT_FOR_SALE = 0x1;
constexpr int32_t CATALOGFLAG_HIDDEN = 0x2;
constexpr int32_t CATALOGFLAG_NO_IMAGE = 0x8;
constexpr int32_t CATALOGFLAG_RESTRICTED = 0x10;

// Product flags (PRODFLAGS) a node takes from the listing.
constexpr int32_t CATALOGPROD_HIDDEN = 0x8;
constexpr int32_t CATALOGPROD_END_OF_SALE = 0x10;  // forces meta status 4
constexpr int32_t CATALOGPROD_WIZARD = 0x420;      // a wizard or advisor model
// MODSTATUS that hides a node.
constexpr int32_t CATALOGMOD_HIDDEN = 1;

// Display modes of IsShown.
constexpr int CATALOGMODE_BROWSE = 1;
constexpr int CATALOGMODE_WIZARD = 2;
constexpr int CATALOGMODE_CONFIGURATIONS = 3;
constexpr int CATALOGMODE_SEARCH = 6;

// Meta-data kinds of catalog nodes and their products.
constexpr uint32_t META_KIND_CATALOG_ITEM = 1024;
constexpr uint32_t META_KIND_PRODUCT = 2;

constexpr int kCatalogButtonSlots = 5;

class CCatalogItem : public CObject {
    DECLARE_DYNAMIC(CCatalogItem)
public:
    // Nodes nested deeper than this are skipped while reading.
    static constexpr int kMaxDepth = 64;

    // With a reader positioned after CATALOGITEM, reads itself.
    explicit CCatalogItem(CFileXML* file = nullptr);
    // Copies of the children and of the buttons; defined beside the button type.
    CCatalogItem(const CCatalogItem& other);
    CCatalogItem& operator=(const CCatalogItem&) = delete;
    ~CCatalogItem() override;

    virtual void Serialize(CFileXML&) {}

    // Reads up to /CATALOGITEM; nested CATALOGITEM blocks become children.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);
    // Copies the listing's data into the product links of the subtree; sets
    // the store's open-configuration mark for an open configuration node.
    void ApplyListing(const CTypedPtrArray<CProductListing>& listing);

    const CString& GetDisplayLabel() const { return m_strDisplayLabel; }

    // Whether the node is shown in a display mode, with the search words of
    // mode 6 (matched case-insensitively).
    bool IsShown(int mode, const CString& text, bool checkParents, bool skipStatus) const;
    // The first node of the subtree: by LINKID (shown in the mode unless it
    // is 0) or by ITEMID; the node itself first.
    CCatalogItem* FindById(int32_t id, bool byLink, int mode);
    // The first product link of the subtree whose upper-cased search text
    // holds the upper-case text.
    CCatalogItem* FindByText(const CString& text);
    // Refreshes meta status, display label and buttons over the subtree. The
    // node owns its buttons; the button list gets references. Nodes marked
    // for a collection list are copied into it (the list owns the copies).
    void UpdateButtons(CWnd* owner, std::vector<CPropertyButton*>* buttons, CTypedPtrArray<CCatalogItem>* listA,
                       CTypedPtrArray<CCatalogItem>* listB, CTypedPtrArray<CCatalogItem>* listC);
    // Hides the node's buttons, hands them to the list and reports the lists
    // their action icons mark the node for.
    void CollectButtons(std::vector<CPropertyButton*>* buttons, bool* markA, bool* markB, bool* markC);
    // Whether the list holds a node of the same display label and LINKID.
    bool IsInList(const CTypedPtrArray<CCatalogItem>& list) const;

    int32_t m_nItemId = 0;
    int32_t m_nParentId = 0;
    CString m_strLabel;
    CString m_strDesc;
    CNatImg m_image;
    int32_t m_nType = 0;
    int32_t m_nLinkId = 0;
    CString m_strConfig;
    int32_t m_nFlags = 0;
    CCopyablePtrArray<CCatalogItem> m_children;
    int32_t m_nModelVer = 0;
    int32_t m_nProdFlags = 0;
    int32_t m_nModStatus = 0;
    CString m_strSearchText;
    uint8_t m_bExpanded = 0;
    int32_t m_nMetaStatus = 0;
    CString m_strDisplayLabel;
    COwnedSlots<CPropertyButton, kCatalogButtonSlots> m_buttons;

private:
    void Read(CFileXML& file, int depth);
};
