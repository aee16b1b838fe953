#pragma once
// A quote line: the least record that the catalog, the rules and the quote
// builder share so far: what is quoted, how many, its kind and flags, its
// sub-lines and the parts it was built from with their owners.

#include <cstdint>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CPart;

// Line flags.
constexpr uint32_t LINEFLAG_SUBLINE_STAYS = 0x2;  // with 0x4: stays under its parent in a merge
constexpr uint32_t LINEFLAG_SUBLINE_KEPT = 0x4;
constexpr uint32_t LINEFLAG_NEW = 0x10000;
constexpr uint32_t LINEFLAG_QUANTITY_CHANGED = 0x20000;
constexpr uint32_t LINEFLAG_ADDON_MISSING = 0x40000;  // a required add-on is missing
constexpr uint32_t LINEFLAG_ADDON_PRESENT = 0x80000;  // a required add-on is present

// Kind codes of part lines.
constexpr int32_t LINEKIND_PART = 11;
constexpr int32_t LINEKIND_SUBPART = 12;

// A part the line was built from, with the design objects that own it: an
// equipment instance, a connection or a misc part.
struct CLineSourcePart {
    CPart* m_pPart = nullptr;
    CObject* m_pOwner = nullptr;
    CObject* m_pSecondaryOwner = nullptr;
};

class CLineItem : public CObject {
    DECLARE_DYNAMIC(CLineItem)
public:
    CLineItem() = default;
    // A deep copy: sub-lines when asked, and source parts (the copy owns
    // copies of their parts) when asked.
    CLineItem(const CLineItem& other, bool copySubLines, bool copySources);
    CLineItem(const CLineItem&) = delete;
    CLineItem& operator=(const CLineItem&) = delete;
    ~CLineItem() override;

    // The owner of the first source part, or with secondary its secondary
    // owner; none without source parts.
    CObject* GetSourceOwner(bool secondary) const;
    // Appends a source part; the line owns the part when it owns its sources.
    void AddSourcePart(CPart* part, CObject* owner, CObject* secondaryOwner);

    int32_t m_nPartId = 0;
    CString m_strPartNumber;
    double m_fQuantity = 0;
    int32_t m_nKind = 0;
    uint32_t m_dwFlags = 0;
    int32_t m_nLineNumber = 0;
    CTypedPtrArray<CLineItem> m_subLines;
    std::vector<CLineSourcePart> m_sourceParts;
    bool m_bOwnsSourceParts = false;  // whether the source parts' records are this line's
};
