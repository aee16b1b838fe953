#pragma once
// The add-in host: the registered add-ins (CPluginPoint, owned by the
// deployment settings) and the one host of the process that runs them.

#include <cstdint>

#include "foundation/NatImg.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

class CVoklaDoc;

// Set once an add-in's library has been fetched; its file is then the local path.
constexpr uint32_t PLUGIN_FETCHED = 0x400;

// The menu commands of the add-ins: three ranges of 50 ids, each mapping to the
// add-in index 0 to 49.
constexpr int ID_PLUGIN_FIRST = 43700;
constexpr int PLUGIN_COMMAND_RANGE = 50;

class CPluginPoint : public CObject {
public:
    CPluginPoint() = default;
    ~CPluginPoint() override;

    // The add-in's library, made local and checked first; null when any step
    // fails.
    void* LoadDll();

    int32_t m_nContext = 0;   // Invoke's sixth argument
    CString m_strLabel;       // menu text
    CString m_strFile;        // the library's address; after the fetch its local path
    int32_t m_nMode = 0;      // Invoke's second argument
    int32_t m_nReserved = 0;  // Invoke's first argument
    CNatImg m_icon;
    uint32_t m_dwFlags = 0;
};

class CPluginSupport {
public:
    CPluginSupport() = default;
    virtual ~CPluginSupport() = default;
    CPluginSupport(const CPluginSupport&) = delete;
    CPluginSupport& operator=(const CPluginSupport&) = delete;

    // The add-in index of a menu command, or -1.
    static int PluginIndexFromCommand(int id);
    // Runs one add-in with the current project; false when it could not run.
    bool InvokePlugin(CPluginPoint& point);

    CVoklaDoc* m_pDoc = nullptr;  // the project of the last call
};
