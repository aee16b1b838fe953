/*
 * Answers from the id alone, singling out zero.
 */
#include "foundation/NameTables.h"

CString NameOrUnknown(int32_t manufacturerId) { return manufacturerId == 0 ? CString(L"Unknown") : CString(); }
