#pragma once
// A configuration tree of a catalog product (CONFIGTREE block): the root
// property's option decides which options the dependent properties may take,
// by the allowed combinations listed in the branches.

#include <cstdint>
#include <vector>

#include "base/Object.h"
#include "base/String.h"

class CFileXML;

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

    int32_t m_nTreeId = 0;
    CString m_strLabel;
    std::vector<CString> m_branches;  // '|' fields of option codes, each followed by '$'
    std::vector<int32_t> m_nodes;     // property ids; node 0 is the root
    CString m_strCondition;
    uint32_t m_dwFlags = 0;
    // A tree that gives a number instead of narrowing options; none is made in this form.
    uint8_t m_bValueMode = 0;
};
