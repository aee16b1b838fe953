#pragma once
// The control. Only what the other subsystems call of it exists so far; they
// reach it through ICurrentControl (foundation/CurrentControl.h).

#include <cstdint>

#include "foundation/CurrentControl.h"

class CSite;

class CHalcyrinCtrl : public ICurrentControl {
public:
    CHalcyrinCtrl() = default;
    ~CHalcyrinCtrl() override = default;
    CHalcyrinCtrl(const CHalcyrinCtrl&) = delete;
    CHalcyrinCtrl& operator=(const CHalcyrinCtrl&) = delete;

    // ---- document: the current site ----
    // Makes the site's design set the current design (none deselects). Only
    // remembers the site until the control's views exist.
    void SetCurrentSite(CSite* site) override;
    CSite* m_pCurrentSite = nullptr;
    // ---- end document ----

    // ---- pipeline: what the rule pipeline reaches ----
    // Redraws the views after a change with the commit flags; nothing until the views exist.
    void RefreshViews(uint32_t flags) override;
    CPluginCombo& GetPluginCombo() override { return m_pluginCombo; }
    CPluginCombo m_pluginCombo;
    // ---- end pipeline ----
};
