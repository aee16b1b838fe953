#pragma once
// A loose part of a design set (MISCPART): a catalog part with a count and a
// measured amount, optionally bonded to a parent item.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "project/AddonSelection.h"

class CFileXML;
class CSiteDesignSet;

// FLAGS & 0x3: which lines the part gives.
constexpr uint32_t MISCPART_MODE_MASK = 0x3;
constexpr uint32_t MISCPART_MODE_NO_LINE = 1;
constexpr uint32_t MISCPART_MODE_LINE_ONLY = 2;    // without its add-ons
constexpr uint32_t MISCPART_MODE_ADDONS_ONLY = 3;  // its add-ons' lines without its own
constexpr uint32_t MISCPART_FLAG_ADDED_AUTOMATICALLY = 0x4;
constexpr uint32_t MISCPART_FLAG_OPTIONAL = 0x20;  // optional when not bonded to an item
constexpr uint32_t MISCPART_FLAG_BONDED = 0x40;     // with a PARENTID: belongs to that item
// The add-on bits, as EQUIPFLAG_ADDONS_WANTED and EQUIPFLAG_ADDON_DECLINED of an item.
constexpr uint32_t MISCPART_FLAG_ADDONS_WANTED = 0x100;
constexpr uint32_t MISCPART_FLAG_ADDONS_DECLINED = 0x200;
// 0 when the user option word has 0x100.
constexpr uint32_t MISCPART_FLAGS_DEFAULT = MISCPART_FLAG_ADDONS_WANTED | MISCPART_FLAG_ADDONS_DECLINED;
constexpr int32_t MISCPART_RULE_ADDED = 1;          // RULEID of a part a rule added

class CMiscPart : public CObject {
    DECLARE_DYNAMIC(CMiscPart)
public:
    CMiscPart();
    ~CMiscPart() override = default;
    CMiscPart(const CMiscPart&) = delete;
    CMiscPart& operator=(const CMiscPart&) = delete;

    // "MISCPART", the fields, the add-on selections when there are any, "/MISCPART".
    void Write(CFileXML& file);
    // Entered on MISCPART, reads to /MISCPART. Older records carrying the part
    // itself register it as a project custom part.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    bool IsBondedToParent() const { return m_nParentId != 0 && (m_dwFlags & MISCPART_FLAG_BONDED); }
    // A bonded part's group is its parent's (when the parent is a top-level item of the set).
    int32_t GetEffectiveGroupId(const CSiteDesignSet* designSet) const;

    int32_t m_nMiscId = 0;
    int32_t m_nPartId = 0;
    int32_t m_nDesignId = 0;
    double m_fMiscPartQty = 0;  // the count
    double m_fQuantity = 0;     // the measured amount (1 for counted parts)
    int32_t m_nParentId = 0;
    int32_t m_nBond = 0;
    int32_t m_nRuleId = 0;
    uint32_t m_dwFlags = MISCPART_FLAGS_DEFAULT;
    int32_t m_nDesGrpId = 0;
    uint64_t m_qwLayerCode = 0;
    int32_t m_nViewWord = 0;
    CTypedPtrArray<CAddonSelection> m_addonSelections;
};

// The largest MISCID of the list + 1 (1 for an empty list).
int32_t NextMiscId(const CTypedPtrArray<CMiscPart>& list);
// A misc part of a catalog part appended to the list; none when the catalog
// has no such part.
CMiscPart* CreateMiscPart(int32_t partId, double quantity, CTypedPtrArray<CMiscPart>& list, int32_t ruleId);
