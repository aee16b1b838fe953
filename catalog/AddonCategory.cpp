/*
 * Builds one level of an add-on's category tree from the file and answers the grid's questions
 * about it by recursion. Reading hangs children below their parent; CollectLeaves later turns the
 * visible leaves into columns. What is selected is not kept in the tree but in the cells of the
 * grid row, so IsSelected and Deselect compare each cell's category with a leaf, and
 * LimitSelections uses both while walking up. TermFromCommand stands apart and turns a menu id
 * into a term.
 */
#include "catalog/Addon.h"

#include <algorithm>
#include <cwchar>
#include <set>

#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/ListHelpers.h"
#include "rules/MetaDataManager.h"
#include "ui/AddonViewCol.h"
#include "ui/PropertyButton.h"

IMPLEMENT_DYNAMIC(CAddonCategory, CObject)

namespace {

constexpr double kTolerance = 1.1920928955078125e-7;  // 2^-23
// A selection keeps its term in 16 bits: the term walk ends there at the latest.
constexpr int64_t kMaxTerm = 65535;

}  // namespace

void CAddonCategory::Read(CFileXML& file, int depth) {
    while (file.NextTag("/ADDONCATEGORY")) {
        if (!file.IsTag("ADDONCATEGORY")) {
            Exchange(file);
        } else if (depth < kMaxDepth) {
            auto* child = new CAddonCategory;
            // The child joins the array before it is read, so the tree already owns it while
            // deeper levels are filled.
            m_children.Add(child);
            child->Read(file, depth + 1);
        } else {
            // Skipping the whole block keeps its closing tag from being taken for the end of this
            // category.
            file.SkipBlock("ADDONCATEGORY");
        }
    }
}

bool CAddonCategory::Exchange(CFileXML& file) {
    return file.ExchangeInt("CATID", m_nCatId) || file.ExchangeInt("PARENTID", m_nParentId) ||
           file.ExchangeString("LABEL", m_strLabel) || file.ExchangeStringA("DESC", m_strDesc) ||
           file.ExchangeInt("MINSEL", m_nMinSel) || file.ExchangeInt("MAXSEL", m_nMaxSel) ||
           file.ExchangeDouble("WIDTH", m_fWidth) || file.ExchangeUInt("COLOR", m_clrColor) ||
           file.ExchangeInt("FLAGS", m_nFlags) || file.ExchangeString("KEYWORD", m_strKeyword) ||
           file.ExchangeString("PARTREG", m_strPartReg) || file.ExchangeString("TERMCHK", m_strTermChk) ||
           file.ExchangeString("REQUIRE", m_strRequire);
}

CAddonCategory* CAddonCategory::FindCategory(int32_t catId) {
    if (m_nCatId == catId) return this;
    for (CAddonCategory* child : m_children)
        if (CAddonCategory* found = child->FindCategory(catId)) return found;
    return nullptr;
}

double CAddonCategory::CollectLeaves(std::vector<CAddonCategory*>& leaves) {
    if (m_children.IsEmpty()) {
        leaves.push_back(this);
        return m_fWidth;
    }
    CMetaDataManager& meta = theApp.m_metaDataManager;
    std::vector<bool> visible;
    double hidden = m_fExtraWidth;
    for (const CAddonCategory* child : m_children) {
        visible.push_back(meta.IsStatusSelectable(child->m_nMetaStatus, false, nullptr));
        if (!visible.back()) hidden += child->m_fWidth;
    }
    // A category without WIDTH (or all of it hidden) has no share to hand on:
    // dividing by it would give the columns below no finite width.
    const double divisor = m_fWidth + m_fExtraWidth - hidden;
    double total = 0;
    for (int i = 0; i < m_children.GetSize(); ++i) {
        if (!visible[size_t(i)]) continue;
        CAddonCategory* child = m_children[i];
        // Hidden width goes to the visible children in proportion to their own. With WIDTH 100 and
        // children of 50, 30 and 20, the last one hidden, hidden is 20 and divisor 80: the others
        // get 50 / 80 * 20 = 12.5 and 30 / 80 * 20 = 7.5. This must be set before the recursion,
        // where the child shares it out among its own children.
        child->m_fExtraWidth = divisor > kTolerance ? child->m_fWidth / divisor * hidden : 0;
        total += child->CollectLeaves(leaves);
    }
    return total;
}

bool CAddonCategory::IsSelected(const CAddonGridRow& grid) const {
    if (!m_children.IsEmpty()) {
        for (const CAddonCategory* child : m_children)
            if (child->IsSelected(grid)) return true;
        return false;
    }
    for (const CAddonViewCol* cell : grid)
        if (cell && cell->m_pCategory == this && cell->m_bSelected) return true;
    return false;
}

void CAddonCategory::Deselect(CAddonGridRow& grid) {
    if (!m_children.IsEmpty()) {
        for (CAddonCategory* child : m_children) child->Deselect(grid);
        return;
    }
    // Unlike IsSelected, this does not stop at the first match: each cell naming this leaf is
    // cleared, and its button with it.
    for (CAddonViewCol* cell : grid) {
        if (cell == nullptr || cell->m_pCategory != this) continue;
        cell->m_bSelected = false;
        if (cell->m_pButton) cell->m_pButton->SetChecked(false);
    }
}

void CAddonCategory::LimitSelections(CAddonGridRow& grid, CAddonCategory* chosen, CAddon& addon) {
    // A category naming itself or an earlier one as parent ends the walk.
    std::set<const CAddonCategory*> met;
    CAddonCategory* onPath = chosen;
    for (CAddonCategory* node = this; node && met.insert(node).second; node = addon.FindParent(*node)) {
        const int32_t limit = (node->m_nFlags & ADDONCAT_SINGLE_CHOICE) ? 1 : node->m_nMaxSel;
        // 0 and a negative MAXSEL set no limit.
        if (!node->m_children.IsEmpty() && limit > 0) {
            int count = 0;
            for (const CAddonCategory* child : node->m_children)
                if (child->IsSelected(grid)) ++count;
            // Going over the limit clears all the other children, not just the surplus: with
            // MAXSEL 2 and a third child chosen, only the one on the chosen path stays selected.
            if (count > limit)
                for (CAddonCategory* child : node->m_children)
                    if (child != onPath && child->IsSelected(grid)) child->Deselect(grid);
        }
        onPath = node;
    }
}

void CAddonCategory::EnableButtons(const CAddon* addon) {
    for (CPropertyButton*& button : m_buttons) {
        if (addon == nullptr)
            button = nullptr;
        else if (button)
            button->EnableWindow(!addon->m_bCollapsed);
    }
    for (CAddonCategory* child : m_children) child->EnableButtons(addon);
}

CString CAddonCategory::GetTermUnitText() const {
    // The unit is a number in four bits, not a set of flags: 0x50000 and 0x70000 share bits, so
    // the whole field is compared.
    switch (m_nFlags & ADDONCAT_TERM_UNIT_MASK) {
        case ADDONCAT_TERM_YEAR: return L"Year";
        case ADDONCAT_TERM_MONTH: return L"Month";
        case ADDONCAT_TERM_DAY: return L"Day";
        default: return CString();
    }
}

int32_t CAddonCategory::TermFromCommand(int command) const {
    const int64_t start = GetTermCount() != 0 ? 1 : 0;
    CString list = m_strTermChk;
    if (list.IsEmpty()) list.Format(L"%d-%d", int(start), 255);
    // The last number of the list; the range-list form ends each item with a
    // comma, which does not end the list early.
    CString trimmed = list;
    trimmed.TrimRight(L", ");
    const int cut = std::max(trimmed.ReverseFind(L','), trimmed.ReverseFind(L'-'));
    const CString last = trimmed.Mid(cut + 1);
    int64_t max = 0;
    for (int i = 0; i < last.GetLength() && last[i] >= L'0' && last[i] <= L'9' && max <= kMaxTerm; ++i)
        max = max * 10 + (last[i] - L'0');
    max = std::min(max, kMaxTerm);

    int nextId = kTermCommandFirst;
    bool numbered = false;
    // The first id stands for start, listed or not; later ids go to listed values only. With
    // TERMCHK "12,24,36" and a start of 1, 44564 gives 1, 44565 gives 12 and 44567 gives 36, while
    // 44568 finds the list used up and gets 0.
    for (int64_t v = start;; ++v) {
        if (!numbered || IsInRangeList(list, v)) {
            numbered = true;
            if (nextId == command) return int32_t(v);
            ++nextId;
        }
        if (v >= max) return 0;
        // Five terms are numbered and the list's last number is not reached, so the next id is the
        // extra entry. The end is tested first: a list that ends with its fifth term has no such
        // entry.
        if (nextId == kTermCommandLast) return -1;
    }
}
