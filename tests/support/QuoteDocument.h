#pragma once
// The open document of a pricing test: one quote header, current, in dollars.

#include <memory>

#include "foundation/AppState.h"
#include "pricing/DesignEffort.h"
#include "project/VoklaDoc.h"

namespace testsupport {

// Makes doc the application's open document with one current quote header in
// currency 840, and returns that header (the document owns it).
inline CDesignEffort* OpenQuoteDocument(std::unique_ptr<CVoklaDoc>& doc) {
    doc = std::make_unique<CVoklaDoc>();
    theApp.m_pDoc = doc.get();
    auto* design = new CDesignEffort;
    design->m_nCurrency = 840;
    doc->m_designs.Add(design);
    doc->m_pCurrentDesign = design;
    return design;
}

}  // namespace testsupport
