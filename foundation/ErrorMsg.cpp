/*
 * Supplies the runtime class data that the header's DECLARE_DYNAMIC declares.
 */
#include "foundation/ErrorMsg.h"

IMPLEMENT_DYNAMIC(CErrorMsg, CObject)
