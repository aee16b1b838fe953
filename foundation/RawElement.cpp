#include "foundation/RawElement.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CRawElement, CObject)

bool CRawElement::Read(CFileXML& file) {
    m_strName = file.GetTag();
    return file.ReadRawElement(m_strName.c_str(), m_strBytes);
}

void CRawElement::Write(CFileXML& file) const {
    if (m_strName.empty()) return;
    file.WriteTag(m_strName.c_str(), false);
    file.Append(m_strBytes.data(), m_strBytes.size());
    file.WriteTag(m_strName.c_str(), true, true);
}
