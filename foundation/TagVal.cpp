#include "foundation/TagVal.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CTagVal, CObject)

CTagVal::CTagVal(const CTagVal& other)
    : CObject(other), m_nTagId(other.m_nTagId), m_strValue(other.m_strValue), m_dwFlags(other.m_dwFlags) {}

bool CTagVal::Serialize(CFileXML& file) {
    return file.ExchangeUInt("TAGID", m_nTagId) ||
           file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}
