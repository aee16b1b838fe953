/*
 * Constructs and destroys the user record where CWorkspace is a complete type.
 */
#include "project/User.h"

#include "foundation/AppState.h"
#include "project/Workspace.h"

CUser::CUser() : m_nClientId(theApp.m_nClientId) {}

CUser::~CUser() = default;
