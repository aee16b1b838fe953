#pragma once
// One selection of an add-on for the quote, kept by an equipment instance.

#include <cstdint>

#include "platform/base/Object.h"

class CFileXML;

class CAddonSelection : public CObject {
    DECLARE_DYNAMIC(CAddonSelection)
public:
    CAddonSelection() = default;
    CAddonSelection(const CAddonSelection&) = default;
    CAddonSelection& operator=(const CAddonSelection&) = default;
    ~CAddonSelection() override = default;
    virtual void Serialize(CFileXML&) {}

    // "ADDONSELECTION", the five fields (always written), "/ADDONSELECTION".
    void Write(CFileXML& file);
    // Entered on ADDONSELECTION, reads to /ADDONSELECTION.
    void Read(CFileXML& file);
    bool Exchange(CFileXML& file);

    int32_t m_nPartId = 0;
    int32_t m_nAddonId = 0;
    int32_t m_nCatId = 0;
    int32_t m_nStatus = -1;  // none
    int32_t m_nFlags = 0;
    int32_t m_nRunTime1 = 0;  // copied, not stored
    int32_t m_nRunTime2 = 0;
};
