#include "project/User.h"

#include "project/Workspace.h"

CUser::~CUser() { delete m_pWorkspace; }
