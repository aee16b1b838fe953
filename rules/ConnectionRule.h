#pragma once
// A catalog connection rule: which ports of which products, port types, groups
// or traffics may be connected, with which cable and over which length. Its
// fragments stand for the ends (and ports along the way) it matches. The same
// record carries the result of a connection check.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CConnection;
class CConnectionRule;
class CEquipment;
class CFileXML;
class CPort;

class CConnectionRuleFragment : public CObject {
    DECLARE_DYNAMIC(CConnectionRuleFragment)
public:
    CConnectionRuleFragment() = default;
    CConnectionRuleFragment(const CConnectionRuleFragment&) = default;
    CConnectionRuleFragment& operator=(const CConnectionRuleFragment&) = default;
    ~CConnectionRuleFragment() override = default;

    // One tag of a FRAGMENT block: the fragment's own fields, else the rule's.
    bool ReadField(CFileXML& file, CConnectionRule& rule);
    // Whether the port of the item (or of its plug-in that owns the port) is one this fragment names.
    virtual bool Matches(CEquipment* item, CPort* port) const;

    int32_t m_nNodeId = 0;
    int32_t m_nFragId = 0;
    int32_t m_nProdId = 0;
    int32_t m_nVersion = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nGroupId = 0;
    int32_t m_nPortId = 0;
    int32_t m_nTrafficId = 0;
    CString m_strCondition;
    CString m_strEffect;
    int32_t m_nPartId = 0;
    double m_fPartQty = 0;
    int32_t m_nPluginId = 0;
    int32_t m_nPluginVer = 0;
};

class CConnectionRule : public CObject {
    DECLARE_DYNAMIC(CConnectionRule)
public:
    CConnectionRule();
    // The catalog and result fields and copies of the fragments.
    CConnectionRule(const CConnectionRule& other) = default;
    CConnectionRule& operator=(const CConnectionRule&) = delete;
    ~CConnectionRule() override = default;

    // Every field to its start value; the fragments stay.
    void Reset(int32_t fragmentCount);
    bool ReadField(CFileXML& file);

    // Whether the rule allows a connection of the two ends over the length;
    // sets the chosen traffics of the ends it matched.
    virtual bool MatchEnds(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB, double length);
    // Whether the connection's fragments are the ones the rule names.
    virtual bool MatchPath(const CConnection& connection) const;

    int32_t m_nRuleId;
    int32_t m_nNumFrag;
    int32_t m_nRuleCableId;
    double m_fCableMin;  // -1: no minimum
    double m_fCableMax;  // -1: no maximum
    int32_t m_nLoopBack;  // 0 different items, 1 the same item, else either

    // Result of matching and of the connection check.
    int32_t m_nTrafficA;
    int32_t m_nTrafficB;
    int32_t m_nCableCount;
    uint32_t m_dwResultFlags;
    CString m_strCableDesc;
    CNotCopied<CTypedPtrArray<CObject>> m_unused;  // nothing fills it; a copy starts it empty

    CCopyablePtrArray<CConnectionRuleFragment> m_fragments;
};
