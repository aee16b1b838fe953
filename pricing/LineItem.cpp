#include "pricing/LineItem.h"

#include "catalog/Part.h"

IMPLEMENT_DYNAMIC(CLineItem, CObject)

CLineItem::CLineItem(const CLineItem& other, bool copySubLines, bool copySources)
    : CObject(),
      m_nPartId(other.m_nPartId),
      m_strPartNumber(other.m_strPartNumber),
      m_fQuantity(other.m_fQuantity),
      m_nKind(other.m_nKind),
      m_dwFlags(other.m_dwFlags),
      m_nLineNumber(other.m_nLineNumber) {
    if (copySubLines)
        for (const CLineItem* sub : other.m_subLines) m_subLines.Add(new CLineItem(*sub, true, copySources));
    if (copySources) {
        m_bOwnsSourceParts = true;
        m_sourceParts.reserve(other.m_sourceParts.size());
        for (const CLineSourcePart& source : other.m_sourceParts)
            m_sourceParts.push_back({source.m_pPart ? new CPart(*source.m_pPart) : nullptr, source.m_pOwner,
                                     source.m_pSecondaryOwner});
    }
}

CLineItem::~CLineItem() {
    if (m_bOwnsSourceParts)
        for (CLineSourcePart& source : m_sourceParts) delete source.m_pPart;
}

CObject* CLineItem::GetSourceOwner(bool secondary) const {
    if (m_sourceParts.empty()) return nullptr;
    return secondary ? m_sourceParts.front().m_pSecondaryOwner : m_sourceParts.front().m_pOwner;
}

void CLineItem::AddSourcePart(CPart* part, CObject* owner, CObject* secondaryOwner) {
    m_sourceParts.push_back({part, owner, secondaryOwner});
}
