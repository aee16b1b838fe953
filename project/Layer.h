#pragma once
// A drawing layer of the project (LAYER); the owner writes the element tags.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CLayer : public CObject {
    DECLARE_DYNAMIC(CLayer)
public:
    CLayer() = default;
    CLayer(const CLayer&) = default;
    ~CLayer() override = default;

    bool Exchange(CFileXML& file);

    uint32_t m_dwLayerId = 0;  // stored as "LAYREID", as the files have always spelled it
    CString m_strName;
    uint32_t m_dwStatus = 0;
};
