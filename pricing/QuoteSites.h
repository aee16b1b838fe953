#pragma once
// The project's sites and their built lines as the quote build reads them.

#include <cstdint>

#include "foundation/AppState.h"
#include "platform/base/Array.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"

// A generic cable's part id; its lines are quoted only on the user's choice.
constexpr int32_t PARTID_GENERIC_CABLE = 3;

inline CTypedPtrArray<CSite>* ProjectSites() { return theApp.m_pDoc ? &theApp.m_pDoc->m_sites : nullptr; }

inline CTypedPtrArray<CLineItem>* BuiltLines(CSite* site, uint32_t options) {
    return site && site->m_pDesignSet ? site->m_pDesignSet->GetLineItems(options) : nullptr;
}
