#pragma once
// One element kept as it was read: its name and the bytes up to its matching
// close tag. Written back, an element this system wrote comes out byte for byte.

#include <string>

#include "platform/base/Object.h"

class CFileXML;

class CRawElement : public CObject {
    DECLARE_DYNAMIC(CRawElement)
public:
    CRawElement() = default;
    CRawElement(const CRawElement&) = default;
    CRawElement& operator=(const CRawElement&) = default;
    ~CRawElement() override = default;

    // Entered on the element's tag: keeps its name and its bytes. False when
    // the element is not closed; nothing is then kept (an empty name writes
    // nothing) and the reader stands after the tag.
    bool Read(CFileXML& file);
    // "<NAME>", the bytes, "</NAME>" and its line feed.
    void Write(CFileXML& file) const;

    std::string m_strName;
    std::string m_strBytes;
};
