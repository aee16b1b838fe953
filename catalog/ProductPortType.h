#pragma once
// Port groups and port types of a catalog product, and the product types of
// the catalog (the same id-and-label record).

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

class CProductPortGroup : public CObject {
    DECLARE_DYNAMIC(CProductPortGroup)
public:
    CProductPortGroup() = default;
    CProductPortGroup(const CProductPortGroup&) = default;
    ~CProductPortGroup() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    int32_t m_nGroupId = 0;
    CString m_strLabel;
};

class CProductPortType : public CObject {
    DECLARE_DYNAMIC(CProductPortType)
public:
    CProductPortType() = default;
    CProductPortType(const CProductPortType&) = default;
    ~CProductPortType() override = default;
    virtual void Serialize(CFileXML&) {}
    bool Exchange(CFileXML& file);

    int32_t m_nTypeId = 0;
    CString m_strLabel;
};

// PRODTYPE of the product type file.
class CProductType : public CProductPortType {
    DECLARE_DYNAMIC(CProductType)
public:
    CProductType() = default;
    CProductType(const CProductType&) = default;
    ~CProductType() override = default;
};
