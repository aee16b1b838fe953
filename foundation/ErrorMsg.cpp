#include "foundation/ErrorMsg.h"

IMPLEMENT_DYNAMIC(CErrorMsg, CObject)

CErrorMsg::~CErrorMsg() {
    delete m_pAttachment1;
    delete m_pAttachment2;
    delete m_pAttachment3;
}
