/*
 * Reads and writes the catalog's payload, protocol, core signal and port signal records, and
 * combines the cable parameter sets of two port signals. The Exchange methods map tags to fields,
 * and the Read methods call them for each tag up to the block's end. CSignalPort also collects
 * nested CABLEPARAM blocks, which MergeCableParams later pairs up for the two ends of a
 * connection.
 */
#include "catalog/Signal.h"

#include <memory>

#include "foundation/FileXML.h"

IMPLEMENT_DYNAMIC(CPayload, CObject)
IMPLEMENT_DYNAMIC(CProtocol, CObject)
IMPLEMENT_DYNAMIC(CSignalCore, CObject)
IMPLEMENT_DYNAMIC(CSignalPort, CObject)

bool CPayload::Exchange(CFileXML& file) {
    return file.ExchangeInt("PAYID", m_nPayId) ||
           file.ExchangeInt("PAYTYPEID", m_nPayTypeId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("STDORGID", m_nStdOrgId);
}

bool CProtocol::Exchange(CFileXML& file) {
    return file.ExchangeInt("PROID", m_nProId) ||
           file.ExchangeInt("PROTYPEID", m_nProTypeId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("STDORGID", m_nStdOrgId) ||
           file.ExchangeInt("CATEGORY", m_nCategory, true) ||
           file.ExchangeInt("FLAGS", m_nFlags, true);
}

bool CSignalCore::Exchange(CFileXML& file) {
    return file.ExchangeInt("COREID", m_nCoreId) ||
           file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("MEDIUM", m_nMedium) ||
           file.ExchangeInt("TYPEID", m_nTypeId) ||
           file.ExchangeInt("STDORGID", m_nStdOrgId) ||
           file.ExchangeDouble("FREQ", m_fFreq) ||
           file.ExchangeDouble("BW", m_fBandwidth) ||
           file.ExchangeInt("ENCTYPE", m_nEncType) ||
           file.ExchangeInt("MODTYPE", m_nModType) ||
           file.ExchangeInt("FALLBK", m_nFallback, true) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CSignalCore::Read(CFileXML& file) {
    while (file.NextTag("/CORESIGNAL")) Exchange(file);
}

CSignalPort::~CSignalPort() = default;  // the array deletes the sets

// The old name is tried last and only on reading, so writing puts the id out once, as PORTSIGID.
bool CSignalPort::Exchange(CFileXML& file) {
    return file.ExchangeString("LABEL", m_strLabel) ||
           file.ExchangeInt("PORTSIGID", m_nPortSigId) ||
           file.ExchangeInt("COREID", m_nCoreId) ||
           file.ExchangeDouble("TXMIN", m_fTxMin) ||
           file.ExchangeDouble("TXMAX", m_fTxMax) ||
           file.ExchangeDouble("TXNOM", m_fTxNom) ||
           file.ExchangeDouble("RXMIN", m_fRxMin) ||
           file.ExchangeDouble("RXMAX", m_fRxMax) ||
           file.ExchangeDouble("RXNOM", m_fRxNom) ||
           file.ExchangeUInt("REGFLAGS", m_dwRegFlags) ||
           file.ExchangeUInt("SIGFLAGS", m_dwSigFlags) ||
           // Older files name the id SIGID.
           (file.IsReading() && file.ExchangeInt("SIGID", m_nPortSigId));
}

void CSignalPort::Read(CFileXML& file) {
    // The store hands over blocks named SIGNAL too; never read past their end.
    const char* endTag = file.IsTag("SIGNAL") ? "/SIGNAL" : "/PORTSIGNAL";
    while (file.NextTag(endTag)) {
        if (file.IsTag("CABLEPARAM")) {
            // The set is held by the unique_ptr while it is being read and passes to the array on
            // release, which deletes it with the port.
            auto param = std::make_unique<CCableParam>();
            while (file.NextTag("/CABLEPARAM")) param->Exchange(file);
            m_cableParams.Add(param.release());
        } else {
            Exchange(file);
        }
    }
}

// Builds candidate sets from both signals, then folds each into the caller's list or appends it.
// The list is not cleared first, so sets already there can absorb new ones.
void CSignalPort::MergeCableParams(const CSignalPort* signalA, const CSignalPort* signalB,
                                   CTypedPtrArray<CCableParam>& list, bool passA, bool passB) {
    // A side takes part only if it has a signal with at least one set, and either a core id or its
    // pass flag.
    const bool sideA = signalA && (passA || signalA->m_nCoreId != 0) && !signalA->m_cableParams.IsEmpty();
    const bool sideB = signalB && (passB || signalB->m_nCoreId != 0) && !signalB->m_cableParams.IsEmpty();

    std::vector<std::unique_ptr<CCableParam>> candidates;
    if (sideA && sideB) {
        // Every set of A meets every set of B: 2 and 3 sets make 6 candidates.
        for (const CCableParam* a : signalA->m_cableParams)
            for (const CCableParam* b : signalB->m_cableParams)
                candidates.push_back(std::make_unique<CCableParam>(*a, *b, passA && passB));
    } else if (sideA) {
        // With one side only, each set is paired with itself, and the pass argument is false
        // whatever the flags say.
        for (const CCableParam* a : signalA->m_cableParams) candidates.push_back(std::make_unique<CCableParam>(*a, *a, false));
    } else if (sideB) {
        for (const CCableParam* b : signalB->m_cableParams) candidates.push_back(std::make_unique<CCableParam>(*b, *b, false));
    } else {
        // With no side taking part, one default set still goes through the checks below.
        candidates.push_back(std::make_unique<CCableParam>());
    }

    const int32_t coreA = sideA ? signalA->m_nCoreId : 0;
    const int32_t coreB = signalB ? signalB->m_nCoreId : 0;
    // A's core id wins when it is not 0; otherwise B's is used, and 0 remains if neither gives
    // one.
    const int32_t core = coreA != 0 ? coreA : coreB;

    for (std::unique_ptr<CCableParam>& candidate : candidates) {
        candidate->m_nCoreSignal = core;
        // Candidates that do not accept length 0 are dropped and freed with the vector.
        if (!candidate->AcceptsLength(0)) continue;
        bool absorbed = false;
        for (CCableParam* kept : list) {
            // The first set that absorbs the candidate ends the search, so a candidate is merged
            // at most once. Null slots in the list are skipped.
            if (kept && kept->Absorb(*candidate)) {
                absorbed = true;
                break;
            }
        }
        // Release hands ownership to the list; an absorbed candidate stays in the vector and is
        // freed on return.
        if (!absorbed) list.Add(candidate.release());
    }
}
