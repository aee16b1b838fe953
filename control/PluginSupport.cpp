#include "control/PluginSupport.h"

#include "foundation/AppState.h"
#include "foundation/Deployment.h"

CPluginPoint::~CPluginPoint() = default;

void* CPluginPoint::LoadDll() {
    // Fetching, checking and loading the library come with the add-in host.
    return nullptr;
}

int CPluginSupport::PluginIndexFromCommand(int id) {
    for (int range = 2; range >= 0; --range) {
        const int first = ID_PLUGIN_FIRST + range * PLUGIN_COMMAND_RANGE;
        if (id >= first && id < first + PLUGIN_COMMAND_RANGE) return id - first;
    }
    return -1;
}

bool CPluginSupport::InvokePlugin(CPluginPoint& point) {
    m_pDoc = theApp.m_pDoc;
    if (!point.LoadDll()) return false;
    // Calling the library's Invoke comes with the add-in host.
    return false;
}

// ---- the deployment's add-in list ----
CPluginPointList::~CPluginPointList() { RemoveAll(); }

void CPluginPointList::RemoveAll() {
    for (CPluginPoint* point : m_items) delete point;
    m_items.clear();
}
// ---- end the deployment's add-in list ----
