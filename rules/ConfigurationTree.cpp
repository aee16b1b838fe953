/*
 * Reads a tree of nodes and branches and applies it to an item's properties. Node n of the tree is
 * compared with field n of a branch, so the order of the NODE tags must agree with the order of
 * the fields. ApplyToItem first disables the dependent options, and MatchBranch then enables those
 * the branches list. In value mode MatchBranch only compares, and GetBranchValue reads the number
 * in the field behind the last node.
 */
#include "rules/ConfigurationTree.h"

#include "catalog/Property.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "rules/RuleLogicInternal.h"

IMPLEMENT_DYNAMIC(CConfigurationTree, CObject)

void CConfigurationTree::Read(CFileXML& file) {
    while (file.NextTag("/CONFIGTREE")) {
        int32_t node = 0;
        CString branch;
        if (file.ExchangeInt("NODE", node)) {
            m_nodes.push_back(node);
        } else if (file.ExchangeString("BRANCH", branch)) {
            m_branches.push_back(branch);
        } else {
            file.ExchangeInt("TREEID", m_nTreeId) ||
                file.ExchangeString("LABEL", m_strLabel) ||
                file.ExchangeString("CONDITION", m_strCondition) ||
                file.ExchangeUInt("FLAGS", m_dwFlags);
        }
    }
}

namespace {

// The state keeps the position in 16 bits, so a longer branch could not be resumed correctly.
constexpr int kMaxPackedLength = 0xFFFF;

// The code is searched with its '$' on both sides, so that 5 is found in "$5$7$" but not in
// "$15$". A field of exactly "$A$" admits every code.
bool FieldAllows(const CString& field, const CString& code) {
    if (field == L"$A$") return true;
    CString wanted(L"$");
    wanted += code;
    wanted += L"$";
    return field.Find(wanted) >= 0;
}

}  // namespace

uint32_t GetBranchField(const CString& branch, CString& out, int nodeIndex, uint32_t state) {
    out.Empty();
    const int length = branch.GetLength();
    if (length > kMaxPackedLength || nodeIndex < 0) return 0;
    int pos = int(state & 0xFFFF);
    int count = int(state >> 16);
    // A state past the field's opening '|' cannot resume: start again.
    if (count > nodeIndex + 1 || pos > length) pos = count = 0;
    // When the last call ended on the '|' that opens this field, the field starts right at the
    // resumed position.
    int start = count == nodeIndex + 1 ? pos : -1;
    for (int i = pos; i < length; ++i) {
        if (branch[i] != L'|') continue;
        ++count;
        if (count == nodeIndex + 1) {
            start = i + 1;
        } else if (count == nodeIndex + 2) {
            // For "|$5$|$7$8$|" field 0 is "$5$" and the state holds position 5 and count 2; field
            // 1 then resumes there and gives "$7$8$".
            out = branch.Mid(start, i - start);
            return uint32_t(i + 1) | (uint32_t(count) << 16);
        }
    }
    return 0;
}

void CConfigurationTree::SetAllowedOptions(CProperty* property, const CString& field) {
    if (!property) return;
    const bool exclude = (m_dwFlags & CONFIGTREE_EXCLUDE) != 0;
    CString token;
    for (int i = 0; i < field.GetLength(); ++i) {
        const wchar_t c = field[i];
        if (c != L'$') {
            token += c;
            continue;
        }
        if (token == L"A") {
            property->EnableOption(-1, exclude);
        } else if (token == L"H") {
            property->SetValue(property->m_strValueDef, false, exclude ? RULE_EFFECT_HIDE : RULE_EFFECT_LOCK);
        } else if (!token.IsEmpty()) {
            const int32_t code = rules_detail::ReadInt32(token.GetString());
            if (code != 0) property->EnableOption(code, exclude);
        }
        token.Empty();
    }
}

int CConfigurationTree::MatchBranch(const CString& branch, CEquipment* item) {
    const int nodes = int(m_nodes.size());
    if (!item) return 0;
    CString field;
    uint32_t state = 0;
    for (int a = 0; a < nodes; ++a) {
        CProperty* property = item->FindProperty(m_nodes[size_t(a)]);
        if (!property) return a;
        if (a > 0 && (m_dwFlags & CONFIGTREE_ROOT_ONLY)) break;
        // Outside value mode a property without a choice counts as matching, so the nodes after it
        // are still compared.
        if (property->m_strCode.IsEmpty() && !m_bValueMode) continue;
        state = GetBranchField(branch, field, a, state);
        if (!FieldAllows(field, property->m_strCode)) {
            if (!m_bValueMode) SetAllowedOptions(property, field);
            return a;
        }
    }
    if (m_bValueMode) return nodes;
    for (int a = 1; a < nodes; ++a) {
        CProperty* property = item->FindProperty(m_nodes[size_t(a)]);
        if (!property) continue;
        state = GetBranchField(branch, field, a, state);
        SetAllowedOptions(property, field);
    }
    return nodes;
}

void CConfigurationTree::ApplyToItem(CEquipment* item) {
    if (!item) return;
    const int nodes = int(m_nodes.size());
    const bool exclude = (m_dwFlags & CONFIGTREE_EXCLUDE) != 0;
    // Starts at 1 because the root's options stay untouched here; the branches then enable again
    // what they allow.
    for (int a = 1; a < nodes; ++a) {
        CProperty* property = item->FindProperty(m_nodes[size_t(a)]);
        if (!property) continue;
        for (CPropertyOption* option : property->m_options)
            if (option) property->DisableOption(option->m_nOptionId, false, exclude);
    }
    if (m_branches.empty()) return;
    int previous = -1;
    // Each pass either settles or clears a choice; the bound only guards odd data.
    for (int pass = 0; pass <= nodes + 1; ++pass) {
        int best = 0;
        for (const CString& branch : m_branches) {
            const int c = MatchBranch(branch, item);
            if (c > best) best = c;
        }
        // The node at index best is the first that no branch gets past. With 3 nodes and best 1,
        // the choice at node 1 is checked and the branches are matched again; an unchanged best
        // ends the loop.
        if (best == 0 || best >= nodes || best == previous) return;
        if (CProperty* property = item->FindProperty(m_nodes[size_t(best)])) property->IsCurrentOptionValid();
        previous = best;
    }
}

double CConfigurationTree::GetBranchValue(CEquipment* item) {
    if (!m_bValueMode) return 0;
    const int nodes = int(m_nodes.size());
    double value = 0;
    CString field;
    for (const CString& branch : m_branches) {
        if (MatchBranch(branch, item) != nodes) continue;
        // Index nodes is one past the last node's field, where the branch keeps its number.
        GetBranchField(branch, field, nodes, 0);
        value = rules_detail::ReadDouble(field.GetString());
    }
    return value;
}
