// Least stand-ins of the workbook and vendor writers of the export engine: each
// writes nothing (or answers false) until its real definition replaces it here.

#include "pricing/DataIntegration.h"

bool CDataIntegration::WriteWorkbook(const CString&) { return false; }

void CDataIntegration::WriteQuoteSheet(CExcelExport&, bool&, bool&, bool) {}

void CDataIntegration::WriteKestraneSheet(CExcelExport&, bool&, bool&) {}

int32_t CDataIntegration::WriteSheetLine(CExcelExport&, CLineItem*, int32_t lastRow, int32_t&, bool, bool, bool, bool,
                                         const CString&, int32_t, bool&) {
    return lastRow;
}

int32_t CDataIntegration::WriteSheetRow(CExcelExport&, CLineItem*, int32_t lastRow, int32_t&, bool, bool, bool, bool,
                                        const CString&, int32_t, bool&) {
    return lastRow;
}
