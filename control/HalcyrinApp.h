#pragma once
// The one application object of the module. Its state, the part the other
// floors read, is CAppState (foundation/AppState.h); this class owns the rule
// services that state refers to, makes a control current and runs the loader.

#include <memory>
#include <thread>

#include "control/PluginSupport.h"
#include "foundation/AppState.h"
#include "platform/base/Owned.h"
#include "platform/com/OleControl.h"
#include "rules/MetaDataManager.h"
#include "rules/RuleLogic.h"

class CDialog;
class CHalcyrinCtrl;

class CHalcyrinApp : public COleControlModule, public CAppState {
public:
    CHalcyrinApp();
    ~CHalcyrinApp() override;

    // Once before the module's first entry: screen measures and fixed switches.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // Copies the control's objects and settings into the application object;
    // every entry point of a control calls it first.
    void SetCurrentControl(CHalcyrinCtrl* ctrl);
    CHalcyrinCtrl* GetCurrentCtrl() const;

    // Runs a dialog with the control disabled and the container told. The
    // control is the one current at entry, so another control made current
    // meanwhile is not the one enabled afterwards.
    INT_PTR RunModal(CDialog* dlg);

    // The six navigation keys (End, Home and the arrows) are sent straight to
    // their window and consumed, so a container cannot take them first.
    BOOL PreTranslateMessage(MSG* msg);

    // Client 101's brand font: the embedded font added to the process once,
    // then the font made from it; nothing when the resource is missing.
    void LoadBrandFont();

    // ---- loader (Loader.cpp) ----
    // Starts the loader for the current control. A running loader of another
    // control is waited for (not cancelled) first; a finished one is joined.
    void StartLoader();
    // Cancels and joins the loader when it belongs to the current control.
    void WaitForLoader();
    // Waits for the current control's loader to end by itself.
    void FinishLoader();
    // The start-up load: listing, add-ons, meta rules, design rules, the global
    // design rules, connectors and product types. False after a reported failure.
    bool LoadListings();
    // On the loader: queued with the loader's control; otherwise with the
    // current control; a box only when no control exists.
    void ReportLoaderMessage(const CString& text) override;

    COwnedPtr<std::thread> m_pLoaderThread;
    CHalcyrinCtrl* m_pLoaderCtrl = nullptr;  // the control the loader works for
    // Its control's servers, as they were when it started.
    std::unique_ptr<CServerFields> m_pLoaderFields;
    // ---- end loader ----

    CPluginSupport m_pluginSupport;  // the add-in host

private:
    void LoaderThreadProc(CHalcyrinCtrl* ctrl, const CServerFields* fields);
    void JoinLoader();

    CMetaDataManager m_metaDataManagerObject;
    CRuleLogic m_ruleLogicObject;
};

// theApp as what it is.
CHalcyrinApp& GetHalcyrinApp();
