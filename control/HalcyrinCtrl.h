#pragma once
// The control. Only what the other subsystems call of it exists so far.

class CSite;

// ---- pipeline: the plug-in combo ----
#include <cstdint>

#include "ui/CtrlCombo.h"

// The control's plug-in combo box; the rule pipeline starts its attention timer.
class CPluginCombo : public CComboBox {
public:
    UINT_PTR m_nTimerId = 0;  // 0 when no timer runs
    int32_t m_nTimerTicks = 0;
};
// ---- end pipeline ----

class CHalcyrinCtrl {
public:
    CHalcyrinCtrl() = default;
    virtual ~CHalcyrinCtrl() = default;
    CHalcyrinCtrl(const CHalcyrinCtrl&) = delete;
    CHalcyrinCtrl& operator=(const CHalcyrinCtrl&) = delete;

    // ---- document: the current site ----
    // Makes the site's design set the current design (none deselects). Only
    // remembers the site until the control's views exist.
    void SetCurrentSite(CSite* site);
    CSite* m_pCurrentSite = nullptr;
    // ---- end document ----

    // ---- pipeline: what the rule pipeline reaches ----
    // Redraws the views after a change with the commit flags; nothing until the views exist.
    virtual void RefreshViews(uint32_t flags);
    CPluginCombo m_pluginCombo;
    // ---- end pipeline ----
};
