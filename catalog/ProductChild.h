#pragma once
// The child products and the sub-models a catalog product is built from.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CProductChild : public CObject {
    DECLARE_DYNAMIC(CProductChild)
public:
    CProductChild() = default;
    CProductChild(const CProductChild&) = default;
    ~CProductChild() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    int32_t m_nChildProdId = 0;
    int32_t m_nChildModVer = 0;
    int32_t m_nQuantity = 0;
    int32_t m_nBond = 0;
    int32_t m_nSubModelId = 0;  // the SUBMODID of a child merged from a sub-model
    uint8_t m_bRunTime = 0;
};

// SUBMODEL FLAGS: where the merged properties go.
constexpr int32_t SUBMODEL_AFTER_GROUP = 0x1;
constexpr int32_t SUBMODEL_AFTER_PROPERTY = 0x2;
constexpr int32_t SUBMODEL_AFTER_LAST_HIDDEN = 0x4;

class CProductSubModel : public CObject {
    DECLARE_DYNAMIC(CProductSubModel)
public:
    CProductSubModel() = default;
    CProductSubModel(const CProductSubModel&) = default;
    ~CProductSubModel() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    int32_t m_nSubModId = 0;
    int32_t m_nProdId = 0;
    int32_t m_nVersion = 0;
    int32_t m_nLocId = 0;
    int32_t m_nFlags = 0;
    CString m_strExtLabel;
};
