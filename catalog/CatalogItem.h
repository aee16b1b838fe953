#pragma once
// A node of the client's catalog tree: a folder, a product link or a
// configuration node, with the listing data its product links take over.

#include <cstdint>

#include "foundation/NatImg.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;
class CProductListing;

// TYPE of a node.
constexpr int32_t CATALOGITEM_FOLDER = 1;
constexpr int32_t CATALOGITEM_PRODUCT = 2;
constexpr int32_t CATALOGITEM_CONFIG = 3;

// FLAGS of a node.
constexpr int32_t CATALOGFLAG_NOT_FOR_SALE = 0x1;
constexpr int32_t CATALOGFLAG_HIDDEN = 0x2;
constexpr int32_t CATALOGFLAG_NO_IMAGE = 0x8;
constexpr int32_t CATALOGFLAG_RESTRICTED = 0x10;

class CCatalogItem : public CObject {
    DECLARE_DYNAMIC(CCatalogItem)
public:
    // Nodes nested deeper than this are skipped while reading.
    static constexpr int kMaxDepth = 64;

    // With a reader positioned after CATALOGITEM, reads itself.
    explicit CCatalogItem(CFileXML* file = nullptr);
    CCatalogItem(const CCatalogItem& other);
    CCatalogItem& operator=(const CCatalogItem&) = delete;
    ~CCatalogItem() override = default;

    virtual void Serialize(CFileXML&) {}

    // Reads up to /CATALOGITEM; nested CATALOGITEM blocks become children.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);
    // Copies the listing's data into the product links of the subtree; sets
    // the store's open-configuration mark for an open configuration node.
    void ApplyListing(const CTypedPtrArray<CProductListing>& listing);

    const CString& GetDisplayLabel() const { return m_strDisplayLabel; }

    int32_t m_nItemId = 0;
    int32_t m_nParentId = 0;
    CString m_strLabel;
    CString m_strDesc;
    CNatImg m_image;
    int32_t m_nType = 0;
    int32_t m_nLinkId = 0;
    CString m_strConfig;
    int32_t m_nFlags = 0;
    CTypedPtrArray<CCatalogItem> m_children;
    int32_t m_nModelVer = 0;
    int32_t m_nProdFlags = 0;
    int32_t m_nModStatus = 0;
    CString m_strSearchText;
    uint8_t m_bExpanded = 0;
    int32_t m_nMetaStatus = 0;
    CString m_strDisplayLabel;

private:
    void Read(CFileXML& file, int depth);
};
