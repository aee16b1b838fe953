/*
 * Stores a path as a PATH record and reads it back through a single list of fields. Exchange
 * serves both directions: while writing, the chain of accessors runs to its end, and while reading
 * it stops at the accessor that takes the current tag. Write and Read put the record's tags around
 * it and hand properties and integration data to the attached-record helpers.
 */
#include "project/Path.h"

#include "catalog/Property.h"
#include "foundation/FileXML.h"
#include "project/IntegrationData.h"

IMPLEMENT_DYNAMIC(CPath, CObject)

CPath::CPath() = default;

CPath::~CPath() = default;

bool CPath::Exchange(CFileXML& file) {
    // An accessor has to return false while writing, or the fields after it would be missing from
    // the record.
    return file.ExchangeInt("PATHID", m_nPathId) ||
           file.ExchangeInt("PARALLELID", m_nParallelId) ||
           file.ExchangeInt("DESIGNID", m_nDesignId) ||
           file.ExchangeInt("LEFTSITEID", m_nLeftSiteId) ||
           file.ExchangeInt("RIGHTSITEID", m_nRightSiteId) ||
           file.ExchangeInt("REPEATERID", m_nRepeaterId) ||
           file.ExchangeDouble("LENGTH", m_fLength) ||
           file.ExchangeInt("TYPE", m_nType) ||
           file.ExchangeInt("STATUS", m_nStatus) ||
           file.ExchangeBool("HIDDEN", m_bHidden) ||
           file.ExchangeInt("NUMPATHS", m_nNumPaths) ||
           file.ExchangeInt("MASTERID", m_nMasterId) ||
           file.ExchangeInt("STAMPCODE", m_nStampCode) ||
           file.ExchangeInt("VIRT_BV_AX", m_nVirtBvAx) ||
           file.ExchangeInt("VIRT_BV_AY", m_nVirtBvAy) ||
           file.ExchangeInt("VIRT_BV_BX", m_nVirtBvBx) ||
           file.ExchangeInt("VIRT_BV_BY", m_nVirtBvBy) ||
           file.ExchangeInt("VIRT_PV_AX", m_nVirtPvAx) ||
           file.ExchangeInt("VIRT_PV_AY", m_nVirtPvAy) ||
           file.ExchangeInt("VIRT_PV_BX", m_nVirtPvBx) ||
           file.ExchangeInt("VIRT_PV_BY", m_nVirtPvBy) ||
           file.ExchangeInt("FLAGS", m_nFlags);
}

void CPath::Write(CFileXML& file) {
    file.WriteTag("PATH");
    Exchange(file);
    WriteAttachedRecords(file, m_properties, m_integrationData);
    file.WriteTag("/PATH");
}

void CPath::Read(CFileXML& file) {
    // Attached records get the tag first. Exchange's result is dropped, so an unknown tag is
    // passed over.
    while (file.NextTag("/PATH"))
        if (!ReadAttachedRecord(file, m_properties, m_integrationData)) Exchange(file);
}
