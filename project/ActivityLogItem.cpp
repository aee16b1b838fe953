/*
 * Moves one log entry's fields to or from XML, trying each tag in turn.
 */
#include "project/ActivityLogItem.h"

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CActivityLogItem, CObject)

bool CActivityLogItem::Exchange(CFileXML& file) {
    // The chain stops at the first call that returns true, so a match skips the remaining
    // comparisons.
    return file.ExchangeInt("ITEMID", m_nItemId) ||
           file.ExchangeInt("RESPID", m_nRespId) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("CATID", m_nCatId) ||
           file.ExchangeString("DESC", m_strDesc) ||
           file.ExchangeInt("ICON", m_nIcon) ||
           file.ExchangeInt("AUTHOR", m_nAuthor) ||
           file.ExchangeTime("CREATE", m_tCreate) ||
           file.ExchangeTime("MODIFY", m_tModify) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}
