#include "control/HalcyrinCtrl.h"

// ---- document: the current site ----
void CHalcyrinCtrl::SetCurrentSite(CSite* site) { m_pCurrentSite = site; }
// ---- end document ----

// ---- pipeline: what the rule pipeline reaches ----
void CHalcyrinCtrl::RefreshViews(uint32_t) {}
// ---- end pipeline ----
