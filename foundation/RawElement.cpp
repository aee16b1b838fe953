#include "foundation/RawElement.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CRawElement, CObject)

bool CRawElement::Read(CFileXML& file) {
    m_strName = file.GetTag();
    if (file.ReadRawElement(m_strName.c_str(), m_strBytes)) return true;
    // An element left open keeps nothing: kept, it would take in the rest of
    // the text and be written back around what follows it.
    m_strName.clear();
    return false;
}

void CRawElement::Write(CFileXML& file) const {
    if (m_strName.empty()) return;
    file.WriteTag(m_strName.c_str(), false);
    file.Append(m_strBytes.data(), m_strBytes.size());
    file.WriteTag(m_strName.c_str(), true, true);
}
