/*
 * Reads the catalog tree, decides which nodes are visible and finds nodes by id or text. A node is
 * first filled by Read, then ApplyListing adds product flags and search text, and UpdateButtons
 * sets the meta status, display label and buttons. IsShown relies on all of these, so its answer
 * changes after each step. Nodes own their children and buttons, while button lists hold only
 * references and collection lists hold copies. Parent ids are resolved through the product store,
 * which searches the same kind of tree from its roots.
 */
#include "catalog/CatalogItem.h"

#include "catalog/ProductListing.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "rules/MetaDataManager.h"
#include "ui/PropertyButton.h"

#include <set>

IMPLEMENT_DYNAMIC(CCatalogItem, CObject)

CCatalogItem::CCatalogItem(CFileXML* file) {
    // A null reader leaves an empty node with default members.
    if (file) Read(*file);
}

// Defaulted here, where CPropertyButton is a complete type, because copying and destroying the
// owned buttons needs its definition.
CCatalogItem::CCatalogItem(const CCatalogItem&) = default;

CCatalogItem::~CCatalogItem() = default;

void CCatalogItem::Read(CFileXML& file) { Read(file, 1); }

// The node at depth 1 is the one being read, so children are built down to depth 64 and a block
// below that is skipped. The bound keeps deeply nested input from exhausting the stack.
void CCatalogItem::Read(CFileXML& file, int depth) {
    while (file.NextTag("/CATALOGITEM")) {
        if (!file.IsTag("CATALOGITEM")) {
            Exchange(file);
            continue;
        }
        if (depth < kMaxDepth) {
            auto* child = new CCatalogItem();
            // Added to the tree before it is read, so the child has an owner from the start.
            m_children.Add(child);
            child->Read(file, depth + 1);
            continue;
        }
        // Too deep: skip the block and everything inside it, counting levels
        // instead of recursing.
        int open = 1;
        // The block's own opening tag is already consumed, hence the start at 1. One nested block
        // takes the count to 2, its end tag back to 1, and the outer end tag to 0. Running out of
        // input also ends the loop.
        while (open > 0 && file.NextTag()) {
            if (file.IsTag("CATALOGITEM"))
                ++open;
            else if (file.IsTag("/CATALOGITEM"))
                --open;
        }
    }
    // The flag drops the image whether it came before or after the image.
    if (m_nFlags & CATALOGFLAG_NO_IMAGE) m_image.Free();
    // Gives the node a usable label until UpdateButtons applies the text actions.
    if (m_strDisplayLabel.IsEmpty()) m_strDisplayLabel = m_strLabel;
}

bool CCatalogItem::Exchange(CFileXML& file) {
    // With the no-image flag set, an IMAGE tag is not claimed and the routine returns false, so
    // the image is neither loaded nor written.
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
    // Nodes are taken from the back of the vector, which makes this a depth-first walk with each
    // parent before its children.
    while (!pending.empty()) {
        CCatalogItem* node = pending.back();
        pending.pop_back();
        if (node->m_nType == CATALOGITEM_PRODUCT) {
            // The first entry with a matching product id wins. A product without an entry keeps
            // the values it had.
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
            // The mark is only ever set here; a listing without open configuration nodes does not
            // clear it.
            if (theApp.m_pProductSpecSet) theApp.m_pProductSpecSet->m_bOpenConfigNodes = 1;
        }
        // Children in order: pushed in reverse.
        for (int i = node->m_children.GetSize() - 1; i >= 0; --i) pending.push_back(node->m_children[i]);
    }
}

namespace {

// Action icons of meta buttons that mark a node for the collection lists.
constexpr int32_t kIconsListA[] = {40, 42, 100};
constexpr int32_t kIconListB = 36;
constexpr int32_t kIconListC = 103;

CString Upper(const CString& text) {
    CString upper(text);
    upper.MakeUpper();
    return upper;
}

}  // namespace

// The tests run from cheap to costly: own status, mode, ancestors, then children. Configuration
// nodes and wizard products fail the status test, so the wizard and configuration modes can only
// match with skipStatus set.
bool CCatalogItem::IsShown(int mode, const CString& text, bool checkParents, bool skipStatus) const {
    if (!skipStatus) {
        // CATALOGPROD_WIZARD covers two bits, 0x400 and 0x20, and either one is enough.
        if ((m_nProdFlags & CATALOGPROD_HIDDEN) || m_nModStatus == CATALOGMOD_HIDDEN ||
            m_nType == CATALOGITEM_CONFIG || (m_nProdFlags & CATALOGPROD_WIZARD))
            return false;
        if (!theApp.m_metaDataManager.IsStatusSelectable(m_nMetaStatus, false, nullptr)) return false;
    }
    if (mode == CATALOGMODE_BROWSE) {
        if (m_nFlags & CATALOGFLAG_HIDDEN) return false;
    } else {
        if (m_nType == CATALOGITEM_FOLDER) return false;
        switch (mode) {
            case CATALOGMODE_SEARCH:
                if (m_nProdFlags & CATALOGPROD_WIZARD) return false;
                // Both sides are upper-cased, as the word match would otherwise depend on case.
                // The label is searched along with the part number, manufacturer and keywords.
                if (!ContainsAllWords(Upper(text), Upper(m_strLabel + L" " + m_strSearchText))) return false;
                break;
            case CATALOGMODE_WIZARD:
                if ((m_nProdFlags & CATALOGPROD_WIZARD) == 0 || (m_nFlags & CATALOGFLAG_RESTRICTED)) return false;
                break;
            case CATALOGMODE_CONFIGURATIONS:
                if (m_nType != CATALOGITEM_CONFIG || (m_nFlags & CATALOGFLAG_RESTRICTED)) return false;
                break;
            default:
                break;
        }
    }
    if (checkParents && theApp.m_pProductSpecSet) {
        // A node naming itself or a node below it as parent must not make the
        // walk go round for ever.
        std::set<const CCatalogItem*> met{this};
        for (int32_t parentId = m_nParentId; parentId != 0;) {
            const CCatalogItem* parent = theApp.m_pProductSpecSet->FindCatalogItem(parentId, false, 0);
            // An unknown parent id ends the walk without hiding the node, and so does a parent met
            // before.
            if (parent == nullptr || !met.insert(parent).second) break;
            // Ancestors are tested in browse mode whatever the mode of the node, since folders
            // fail in every other mode. checkParents is off because this loop already climbs the
            // chain.
            if (!parent->IsShown(CATALOGMODE_BROWSE, CString(), false, false)) return false;
            parentId = parent->m_nParentId;
        }
    }
    // A folder shows only if at least one child does, so an empty folder is hidden.
    if (m_nType == CATALOGITEM_FOLDER) {
        for (const CCatalogItem* child : m_children)
            if (child->IsShown(mode, text, false, false)) return true;
        return false;
    }
    return true;
}

CCatalogItem* CCatalogItem::FindById(int32_t id, bool byLink, int mode) {
    // The mode matters only for LINKID lookups; an ITEMID lookup finds hidden nodes too, which the
    // parent walk in IsShown needs.
    if (byLink ? m_nLinkId == id && (mode == 0 || IsShown(mode, CString(), false, false)) : m_nItemId == id)
        return this;
    for (CCatalogItem* child : m_children)
        if (CCatalogItem* found = child->FindById(id, byLink, mode)) return found;
    return nullptr;
}

// Only the node's side is upper-cased here, so a text with lower-case letters finds nothing.
// FindCatalogItemByText converts it once for the whole search.
CCatalogItem* CCatalogItem::FindByText(const CString& text) {
    if (m_nType == CATALOGITEM_PRODUCT && Upper(m_strSearchText).Find(text.GetString()) >= 0) return this;
    for (CCatalogItem* child : m_children)
        if (CCatalogItem* found = child->FindByText(text)) return found;
    return nullptr;
}

void CCatalogItem::UpdateButtons(CWnd* owner, std::vector<CPropertyButton*>* buttons,
                                 CTypedPtrArray<CCatalogItem>* listA, CTypedPtrArray<CCatalogItem>* listB,
                                 CTypedPtrArray<CCatalogItem>* listC) {
    // The node owns these buttons, so references collected in an earlier pass must be dropped
    // before calling this again.
    m_buttons.Clear();
    CMetaDataManager& meta = theApp.m_metaDataManager;
    m_nMetaStatus = meta.GetItemStatus(META_KIND_CATALOG_ITEM, nullptr, m_nItemId, 0, 0, nullptr);
    m_strDisplayLabel =
        meta.ApplyTextActions(m_strLabel, META_KIND_CATALOG_ITEM, META_SCOPE_ALL, nullptr, m_nItemId, 0, 0, false);
    const bool link = m_nType == CATALOGITEM_PRODUCT;
    // Meta data of the catalog item takes precedence. The product's status and label actions are
    // used only where the item's own left the status at 0 or the label unchanged.
    if (link) {
        if (m_nMetaStatus == 0)
            m_nMetaStatus = (m_nProdFlags & CATALOGPROD_END_OF_SALE)
                                ? META_STATUS_END_OF_SALE
                                : meta.GetItemStatus(META_KIND_PRODUCT, nullptr, m_nLinkId, 0, 0, nullptr);
        if (m_strDisplayLabel == m_strLabel)
            m_strDisplayLabel =
                meta.ApplyTextActions(m_strLabel, META_KIND_PRODUCT, META_SCOPE_ALL, nullptr, m_nLinkId, 0, 0, false);
    }
    // Runs after the status is set, because IsShown reads it. The cleared pointers are also passed
    // to the children, so nothing below a hidden node is collected, though buttons are still
    // gathered.
    if ((listA || listB || listC) && !IsShown(CATALOGMODE_BROWSE, CString(), false, false))
        listA = listB = listC = nullptr;

    if (buttons) {
        meta.AddPropertyButtons(m_buttons.data(), META_KIND_CATALOG_ITEM, META_SCOPE_ALL, m_nItemId, 0, 0, nullptr, owner,
                                nullptr, 0);
        bool none = true;
        for (const CPropertyButton* button : m_buttons)
            if (button) none = false;
        // Product buttons are a fallback for the whole set: a single button of the item's own
        // keeps them all out.
        if (link && none)
            meta.AddPropertyButtons(m_buttons.data(), META_KIND_PRODUCT, META_SCOPE_ALL, m_nLinkId, 0, 0, nullptr, owner,
                                    nullptr, 0);
        bool markA = false, markB = false, markC = false;
        CollectButtons(buttons, &markA, &markB, &markC);
        if (m_nType != CATALOGITEM_FOLDER) {
            const std::pair<bool, CTypedPtrArray<CCatalogItem>*> targets[] = {
                {markA, listA}, {markB, listB}, {markC, listC}};
            for (const auto& [marked, list] : targets) {
                // The display label is part of the duplicate test, so it has to be final by now.
                if (!marked || list == nullptr || IsInList(*list)) continue;
                // The copy has its own buttons, which the call below adds to the list as well.
                // Null marks there avoid marking the node again.
                auto* copy = new CCatalogItem(*this);
                list->Add(copy);
                copy->CollectButtons(buttons, nullptr, nullptr, nullptr);
            }
        }
    }
    for (CCatalogItem* child : m_children) child->UpdateButtons(owner, buttons, listA, listB, listC);
}

void CCatalogItem::CollectButtons(std::vector<CPropertyButton*>* buttons, bool* markA, bool* markB, bool* markC) {
    for (CPropertyButton* button : m_buttons) {
        if (button == nullptr) continue;
        // Every button starts hidden; whoever displays the node has to show it.
        button->SetVisible(false);
        if (buttons) buttons->push_back(button);
        // The first image decides the list. Callers that do not want a mark pass null for it.
        const int32_t icon = button->m_images[0];
        for (int32_t a : kIconsListA)
            if (icon == a && markA) *markA = true;
        if (icon == kIconListB && markB) *markB = true;
        if (icon == kIconListC && markC) *markC = true;
    }
}

// Compares what the user sees and where it leads, not ITEMID, so two nodes with the same label and
// product count as one.
bool CCatalogItem::IsInList(const CTypedPtrArray<CCatalogItem>& list) const {
    for (const CCatalogItem* node : list)
        if (node && node->m_nLinkId == m_nLinkId && node->m_strDisplayLabel == m_strDisplayLabel) return true;
    return false;
}

// Roots are searched in order and the first match is returned; the tree keeps ownership of the
// node.
CCatalogItem* CProductSpecSet::FindCatalogItem(int32_t id, bool byLink, int mode) const {
    for (CCatalogItem* root : m_catalogRoots)
        if (CCatalogItem* found = root->FindById(id, byLink, mode)) return found;
    return nullptr;
}

CCatalogItem* CProductSpecSet::FindCatalogItemByText(const CString& text, int32_t manufacturer) const {
    const CString upper = Upper(text);
    for (CCatalogItem* root : m_catalogRoots) {
        // The top 11 bits of a root's ITEMID are compared: 0x600000 shifted right by 21 gives 3.
        // The unsigned cast keeps a negative id from shifting in sign bits. A manufacturer of 0
        // searches every root, and nodes below a root are not tested.
        if (manufacturer != 0 && int32_t(uint32_t(root->m_nItemId) >> 21) != manufacturer) continue;
        if (CCatalogItem* found = root->FindByText(upper)) return found;
    }
    return nullptr;
}
