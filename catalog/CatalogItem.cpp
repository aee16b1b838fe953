#include "catalog/CatalogItem.h"

#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CCatalogItem, CObject)

CCatalogItem::CCatalogItem(CFileXML* file) {
    if (file) Read(*file);
}

CCatalogItem::CCatalogItem(const CCatalogItem& other)
    : CObject(),
      m_nItemId(other.m_nItemId),
      m_nParentId(other.m_nParentId),
      m_strLabel(other.m_strLabel),
      m_strDesc(other.m_strDesc),
      m_image(other.m_image),
      m_nType(other.m_nType),
      m_nLinkId(other.m_nLinkId),
      m_strConfig(other.m_strConfig),
      m_nFlags(other.m_nFlags),
      m_nModelVer(other.m_nModelVer),
      m_nProdFlags(other.m_nProdFlags),
      m_nModStatus(other.m_nModStatus),
      m_strSearchText(other.m_strSearchText),
      m_bExpanded(other.m_bExpanded),
      m_nMetaStatus(other.m_nMetaStatus),
      m_strDisplayLabel(other.m_strDisplayLabel) {
    CopyOwnedArray(m_children, other.m_children);
}

void CCatalogItem::Read(CFileXML& file) { Read(file, 1); }

void CCatalogItem::Read(CFileXML& file, int depth) {
    while (file.NextTag("/CATALOGITEM")) {
        if (!file.IsTag("CATALOGITEM")) {
            Exchange(file);
            continue;
        }
        if (depth < kMaxDepth) {
            auto* child = new CCatalogItem();
            m_children.Add(child);
            child->Read(file, depth + 1);
            continue;
        }
        // Too deep: skip the block and everything inside it, counting levels
        // instead of recursing.
        int open = 1;
        while (open > 0 && file.NextTag()) {
            if (file.IsTag("CATALOGITEM"))
                ++open;
            else if (file.IsTag("/CATALOGITEM"))
                --open;
        }
    }
    // The flag drops the image whether it came before or after the image.
    if (m_nFlags & CATALOGFLAG_NO_IMAGE) m_image.Free();
    if (m_strDisplayLabel.IsEmpty()) m_strDisplayLabel = m_strLabel;
}

bool CCatalogItem::Exchange(CFileXML& file) {
    return file.ExchangeInt("ITEMID", m_nItemId) || file.ExchangeInt("PARENTID", m_nParentId) ||
           file.ExchangeString("LABEL", m_strLabel) || file.ExchangeString("DESC", m_strDesc) ||
           file.ExchangeInt("TYPE", m_nType) || file.ExchangeInt("LINKID", m_nLinkId) ||
           file.ExchangeString("CONFIG", m_strConfig) || file.ExchangeInt("FLAGS", m_nFlags) ||
           ((m_nFlags & CATALOGFLAG_NO_IMAGE) == 0 && file.ExchangeImage("IMAGE", m_image));
}

void CCatalogItem::ApplyListing(const CTypedPtrArray<CProductListing>& listing) {
    // Iterative walk: the tree is bounded in depth by the reader, but copies
    // made elsewhere need not be.
    std::vector<CCatalogItem*> pending{this};
    while (!pending.empty()) {
        CCatalogItem* node = pending.back();
        pending.pop_back();
        if (node->m_nType == CATALOGITEM_PRODUCT) {
            for (const CProductListing* entry : listing) {
                if (entry == nullptr || entry->m_nProductId != node->m_nLinkId) continue;
                node->m_nModelVer = entry->m_nModelVer;
                node->m_nProdFlags = entry->m_nProdFlags;
                node->m_nModStatus = entry->m_nModStatus;
                node->m_strSearchText =
                    FormatString(L"%s %s %s", entry->m_strPartNumber, entry->m_strManuName, entry->m_strKeywords);
                break;
            }
        } else if (node->m_nType == CATALOGITEM_CONFIG && (node->m_nFlags & CATALOGFLAG_RESTRICTED) == 0) {
            if (theApp.m_pProductSpecSet) theApp.m_pProductSpecSet->m_bOpenConfigNodes = 1;
        }
        // Children in order: pushed in reverse.
        for (int i = node->m_children.GetSize() - 1; i >= 0; --i) pending.push_back(node->m_children[i]);
    }
}
