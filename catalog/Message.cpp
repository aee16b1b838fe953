/*
 * Stamps a new message's three dates with a single reading of the clock and binds each field to
 * its tag in one chain, which stops at the first exchange that returns true.
 */
#include "catalog/Message.h"

#include "foundation/FileXML.h"
#include "platform/base/Time.h"

IMPLEMENT_DYNAMIC(CMessage, CObject)

CMessage::CMessage() : m_tDateBeg(CurrentTime()), m_tDateEnd(m_tDateBeg), m_tDateMod(m_tDateBeg) {}

bool CMessage::Exchange(CFileXML& file) {
    return file.ExchangeInt("MSGID", m_nMsgId) ||
           file.ExchangeString("TITLE", m_strTitle) ||
           file.ExchangeStringA("BODY", m_strBody) ||
           file.ExchangeInt("FLAGS", m_nFlags) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeTime("DATEBEG", m_tDateBeg) ||
           file.ExchangeTime("DATEEND", m_tDateEnd) ||
           file.ExchangeTime("DATEMOD", m_tDateMod);
}
