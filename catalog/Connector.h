#pragma once
// Connector types: their compatibility lists and cage sizes, and the gender codes
// that cables, ports and the store's mating test share.

#include <cstdint>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CFileXML;

constexpr int32_t CONNECTOR_GENDER_FEMALE = 0;
constexpr int32_t CONNECTOR_GENDER_MALE = 1;
constexpr int32_t CONNECTOR_GENDER_NEUTRAL = 2;

// FLAGS bits of a connector.
constexpr int32_t CONNECTOR_KEPT_MASK = 0x3;  // the store keeps only connectors with one of these
constexpr int32_t CONNECTOR_CAGE_SET = 0x4;   // CAGEH and CAGEW hold the cage size
constexpr int32_t CONNECTOR_FLAGGED = 0x8;    // listed apart by the store

class CConnector : public CObject {
    DECLARE_DYNAMIC(CConnector)
public:
    CConnector() = default;
    CConnector(const CConnector& other) = default;
    CConnector& operator=(const CConnector& other) = default;
    ~CConnector() override = default;

    bool Exchange(CFileXML& file);
    // Entered on CONNECTOR: reads up to "/CONNECTOR", then the default cage size.
    void Read(CFileXML& file);
    // Fixed cages of the common connectors, unless the record set its own.
    void ApplyDefaultCageSize();
    // The id itself, or an id of COMPIDS (whole ids only).
    bool IsCompatibleWith(int32_t connectorId) const;

    int32_t m_nConnId = 0;
    int32_t m_nTypeId = 0;
    CString m_strLabel;
    CString m_strAltText;
    CString m_strCompIds;  // ",19,42,"
    double m_fCageHeight = 0;  // metres
    double m_fCageWidth = 0;
    int32_t m_nFlags = 0;
};

// "M" for male, "F" for female, empty for any other gender.
CString GetGenderText(int32_t gender);
