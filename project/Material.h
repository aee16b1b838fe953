#pragma once
// A wall material of the project (MATERIAL): a wall kind with its signal
// losses for the wireless planning views.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CMaterial : public CObject {
    DECLARE_DYNAMIC(CMaterial)
public:
    CMaterial() = default;
    CMaterial(const CMaterial&) = default;
    CMaterial& operator=(const CMaterial&) = default;
    ~CMaterial() override = default;
    virtual void Serialize(CFileXML&) {}

    bool Exchange(CFileXML& file);
    // Entered on MATERIAL, reads to /MATERIAL.
    void Read(CFileXML& file);
    void Write(CFileXML& file);

    int32_t m_nMaterialId = 0;
    CString m_strLabel;
    double m_fLoss24 = 0;
    double m_fLoss5 = 0;
    double m_fThickness = 0;
    uint32_t m_dwColor = 0;
    uint32_t m_dwWidth = 0;
    uint32_t m_dwFlags = 0;
};
