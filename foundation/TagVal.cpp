/*
 * Reads or writes one tag record, stopping at the first field exchange that returns true.
 */
#include "foundation/TagVal.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CTagVal, CObject)

bool CTagVal::Serialize(CFileXML& file) {
    return file.ExchangeUInt("TAGID", m_nTagId) ||
           file.ExchangeString("VALUE", m_strValue) ||
           file.ExchangeUInt("FLAGS", m_dwFlags, true);
}
