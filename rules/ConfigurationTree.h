#pragma once
// A configuration tree of a catalog product (CONFIGTREE block): the root
// property's option decides which options the dependent properties may take,
// by the allowed combinations listed in the branches.

#include <cstdint>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CEquipment;
class CFileXML;
class CProperty;

// FLAGS bits.
constexpr uint32_t CONFIGTREE_EXCLUDE = 0x1;    // exclude options, hide hidden nodes
constexpr uint32_t CONFIGTREE_ROOT_ONLY = 0x2;  // only the root node is tested

class CConfigurationTree : public CObject {
    DECLARE_DYNAMIC(CConfigurationTree)
public:
    CConfigurationTree() = default;
    // Copies every field, both lists and the value mode.
    CConfigurationTree(const CConfigurationTree&) = default;
    CConfigurationTree& operator=(const CConfigurationTree&) = default;
    ~CConfigurationTree() override = default;

    // Entered on CONFIGTREE, reads to /CONFIGTREE; NODE and BRANCH append.
    void Read(CFileXML& file);

    // Narrows the item's dependent properties to the options the branches allow.
    void ApplyToItem(CEquipment* item);
    // The number of leading nodes the branch matches (the node count for a full match).
    int MatchBranch(const CString& branch, CEquipment* item);
    // Acts on the '$'-closed tokens of a branch field: option codes and "A"
    // enable, "H" sets the default value hidden or locked.
    void SetAllowedOptions(CProperty* property, const CString& field);
    // The number of the last fully matched branch; 0 outside value mode.
    double GetBranchValue(CEquipment* item);

    int32_t m_nTreeId = 0;
    CString m_strLabel;
    std::vector<CString> m_branches;  // '|' fields of option codes, each followed by '$'
    std::vector<int32_t> m_nodes;     // property ids; node 0 is the root
    CString m_strCondition;
    uint32_t m_dwFlags = 0;
    // A tree that gives a number instead of narrowing options; none is made in this form.
    uint8_t m_bValueMode = 0;
};

// Field nodeIndex of a branch ('|' before and after it) into out. The state
// packs the position after a field's closing '|' (low 16 bits) and the count
// of '|' up to it (high 16 bits); 0 starts afresh. Returns the state after the
// field, or 0 (out empty) when the text ends first or is too long to pack.
uint32_t GetBranchField(const CString& branch, CString& out, int nodeIndex, uint32_t state);
