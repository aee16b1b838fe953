#pragma once
// Payloads, protocols, core signals and port signals: what a port's traffic
// entries name. A port signal rests on a core signal and owns the cable
// parameter sets it can be carried on.

#include <cstdint>

#include "catalog/CableParam.h"
#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"

class CFileXML;

class CPayload : public CObject {
    DECLARE_DYNAMIC(CPayload)
public:
    CPayload() = default;
    CPayload(const CPayload& other) = default;
    CPayload& operator=(const CPayload& other) = default;
    ~CPayload() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nPayId = 0;
    int32_t m_nPayTypeId = 0;
    CString m_strLabel;
    int32_t m_nStdOrgId = 0;
};

class CProtocol : public CObject {
    DECLARE_DYNAMIC(CProtocol)
public:
    CProtocol() = default;
    CProtocol(const CProtocol& other) = default;
    CProtocol& operator=(const CProtocol& other) = default;
    ~CProtocol() override = default;

    bool Exchange(CFileXML& file);

    int32_t m_nProId = 0;
    int32_t m_nProTypeId = 0;
    CString m_strLabel;
    int32_t m_nStdOrgId = 0;
    int32_t m_nCategory = 0;
    int32_t m_nFlags = 0;
};

// FLAGS bits of a core signal.
constexpr int32_t CORESIGNAL_FLAG_GENERIC = 0x4;
constexpr int32_t CORESIGNAL_FLAG_NOT_STRICT = 0x8;
constexpr int32_t CORESIGNAL_FLAG_EXCLUDED = 0x400;

class CSignalCore : public CObject {
    DECLARE_DYNAMIC(CSignalCore)
public:
    CSignalCore() = default;
    CSignalCore(const CSignalCore& other) = default;
    CSignalCore& operator=(const CSignalCore& other) = default;
    ~CSignalCore() override = default;

    bool Exchange(CFileXML& file);
    // Entered on CORESIGNAL: reads up to "/CORESIGNAL".
    void Read(CFileXML& file);

    int32_t m_nCoreId = 0;
    CString m_strLabel;
    int32_t m_nMedium = 0;
    int32_t m_nTypeId = 0;
    int32_t m_nStdOrgId = 0;
    double m_fFreq = 0;
    double m_fBandwidth = 0;
    int32_t m_nEncType = 0;
    int32_t m_nModType = 0;
    int32_t m_nFallback = 0;
    int32_t m_nFlags = 0;
};

class CSignalPort : public CObject {
    DECLARE_DYNAMIC(CSignalPort)
public:
    CSignalPort() = default;
    // Copies the fields; the copy has no cable parameter sets.
    CSignalPort(const CSignalPort& other) = default;
    CSignalPort& operator=(const CSignalPort& other) = delete;
    ~CSignalPort() override;

    bool Exchange(CFileXML& file);
    // Entered on PORTSIGNAL or SIGNAL: reads the fields and the CABLEPARAM
    // children up to the close tag of the block it was entered on.
    void Read(CFileXML& file);

    // Appends to list the merged sets with which a port carrying signalA can be
    // joined to one carrying signalB; passA and passB tell whether the item at
    // each end passes connections through. Sets already in the list stay.
    static void MergeCableParams(const CSignalPort* signalA, const CSignalPort* signalB,
                                 CTypedPtrArray<CCableParam>& list, bool passA, bool passB);

    CString m_strLabel;
    int32_t m_nPortSigId = 0;
    int32_t m_nCoreId = 0;
    double m_fTxMin = 0;
    double m_fTxMax = 0;
    double m_fTxNom = 0;
    double m_fRxMin = 0;
    double m_fRxMax = 0;
    double m_fRxNom = 0;
    uint32_t m_dwRegFlags = 0;
    uint32_t m_dwSigFlags = 0;
    CNotCopied<CTypedPtrArray<CCableParam>> m_cableParams;  // a copy starts without them
};
