// Least stand-ins of the vendor writers of the export engine: each
// writes nothing (or answers false) until its real definition replaces it here.

#include "pricing/DataIntegration.h"

void CDataIntegration::WriteVendorExport(CFileXML&, int32_t) {}

void CDataIntegration::CollectVendorRanges(CLineItem*, std::vector<VendorRange>&, bool&, bool&, int32_t,
                                           const CString&) {}

void CDataIntegration::WriteVendorProduct(CFileXML&, CLineItem*, bool) {}

CString CDataIntegration::GetVendorCurrencyCode(int32_t, bool) { return CString(); }

void CDataIntegration::WriteBuildCsv(CFileXML&) {}

void CDataIntegration::WriteBuildCsvLine(CFileXML&, CLineItem*) {}

void CDataIntegration::WriteCatalogXml(CFileXML&) {}

void CDataIntegration::WriteCatalogProduct(CFileXML&, const CPart&) {}

void CDataIntegration::WriteCatalogPricedPart(CFileXML&, const CPriceListDetail&) {}

void CDataIntegration::WriteManufacturerXml(CFileXML&) {}

void CDataIntegration::WritePartListLine(CFileXML&, const CPart&) {}

void CDataIntegration::WritePriceListLine(CFileXML&, const CPriceListDetail&) {}

void CDataIntegration::WriteManufacturerLine(CFileXML&, const COrganization&) {}
