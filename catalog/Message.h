#pragma once
// A catalog product message: a title and an 8-bit rich-text body, referred to by MSGID.

#include <cstdint>
#include <string>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CMessage : public CObject {
    DECLARE_DYNAMIC(CMessage)
public:
    CMessage();
    CMessage(const CMessage&) = default;
    ~CMessage() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    int32_t m_nMsgId = 0;
    CString m_strTitle;
    std::string m_strBody;  // bytes as stored, in whatever code page
    int32_t m_nFlags = 0;
    int32_t m_nType = 0;
    int64_t m_tDateBeg;
    int64_t m_tDateEnd;
    int64_t m_tDateMod;
};
