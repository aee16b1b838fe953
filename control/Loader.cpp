// The background loader: the start-up load of listing and rule files on a
// worker thread, one loader per process, and the texts it hands its control.

#include <memory>

#include "catalog/Addon.h"
#include "catalog/Connector.h"
#include "catalog/ProductFlags.h"
#include "catalog/ProductListing.h"
#include "catalog/ProductPortType.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "control/HalcyrinCtrl.h"
#include "foundation/Bitmaps.h"
#include "foundation/FileTypes.h"
#include "foundation/FileXML.h"
#include "foundation/Support.h"
#include "platform/base/MessageBox.h"
#include "rules/Consumable.h"
#include "rules/MetaRule.h"

namespace {

// Quiet: the loader never shows a box, it reports its own texts.
constexpr uint32_t kReaderFlags = FXF_READ | FXF_NO_BUFFER | FXF_QUIET;
// Two bits, 0x400 and 0x20; the test below is a plain AND, so an entry with either one counts.
constexpr uint32_t kWizardProductFlags = 0x420;
constexpr int32_t kKeptConsumableFlag = 0x8;
constexpr UINT IDB_META_STATUS = 2073;
constexpr int kMetaStatusImages = 108;

// Every record named tag, each handed to read; the cancel check after each.
template <class Read>
void ForEachRecord(CAppState& app, CFileXML& file, const char* tag, Read read) {
    // Other tags are passed over without a cancel check. The check follows read, so a cancelled
    // load stops between records, never inside one, and records already handed over stay where
    // read put them.
    while (file.NextTag()) {
        if (!file.IsTag(tag)) continue;
        read(file);
        app.CheckLoaderCancel(&file);
    }
}

// A missing file:// file "downloads" nothing without an error text: the reader
// then still holds its expected type, but no bytes.
bool IsEmptyReader(CFileXML& file, int32_t type) {
    // The two calls differ only in the last argument: the type passes when no content is demanded
    // and fails when it is.
    return file.CheckFileType(type, false, false) && !file.CheckFileType(type, false, true);
}

}  // namespace

// Fills the control's store file by file. Each reader lives in its own block and is gone before
// the next one opens. A required file that fails reports its text and returns false at once; what
// earlier files added stays in the store, and the later files, the status images and the refresh
// are skipped.
bool CHalcyrinApp::LoadListings() {
    // The loader's control, not whichever became current meanwhile.
    CHalcyrinCtrl* ctrl = m_pLoaderCtrl ? m_pLoaderCtrl : GetCurrentCtrl();
    // StartUp can stop before it makes the objects, so this case ends quietly, without a message.
    if (!ctrl || !ctrl->m_pProductSpecSet || !ctrl->m_pSupport) return false;
    CProductSpecSet& store = *ctrl->m_pProductSpecSet;
    CSupport& support = *ctrl->m_pSupport;
    const int32_t clientId = ctrl->m_nClientId;
    const uint32_t options = ctrl->m_dwOptions;
    {
        CFileXML file(kReaderFlags, FILE_TYPE_LISTING);
        // The client id is part of the name: client 101 fetches prdlsthcy_101.mod. The type is
        // checked only after a successful fetch, and an empty file fails as well.
        if (!LoadMiscFile(FormatString(L"prdlsthcy_%i.mod", clientId), file) ||
            !file.CheckFileType(FILE_TYPE_LISTING, false, true)) {
            ReportLoaderMessage(L"ERROR: Could not load product listing file.");
            return false;
        }
        ForEachRecord(*this, file, "LISTINGITEM", [&](CFileXML& f) {
            auto entry = std::make_unique<CProductListing>();
            // The unique_ptr frees the entry if Read throws; release then gives the pointer up to
            // the list.
            entry->Read(f);
            // One matching entry is enough to set -1, and later entries without the bits do not
            // take it back.
            if (entry->m_nProdFlags & kWizardProductFlags) store.m_nWizardModels = -1;
            store.m_listing.Add(entry.release());
        });
    }
    // Without the option nothing is fetched and the load goes on; with it, a missing file ends the
    // load.
    if (options & OPT_ADDONS) {
        CFileXML file(kReaderFlags, FILE_TYPE_ADDONS);
        if (!LoadMiscFile(FormatString(L"addon_%i.mod", clientId), file) ||
            !file.CheckFileType(FILE_TYPE_ADDONS, false, true)) {
            ReportLoaderMessage(L"ERROR: Could not load addon parts file.");
            return false;
        }
        ForEachRecord(*this, file, "ADDON", [&](CFileXML& f) {
            auto addon = std::make_unique<CAddon>();
            addon->Read(f);
            store.m_addons.Add(addon.release());
        });
    }
    // This bit works the other way round: the file is loaded unless it is set.
    if (!(options & OPT_NO_META_RULES)) {
        CFileXML file(kReaderFlags, FILE_TYPE_META_RULES);
        if (!LoadMiscFile(FormatString(L"meta_%i.mod", clientId), file) ||
            !file.CheckFileType(FILE_TYPE_META_RULES, false, true)) {
            ReportLoaderMessage(L"ERROR: Could not load meta rule file.");
            return false;
        }
        ForEachRecord(*this, file, "METARULE", [&](CFileXML& f) {
            auto rule = std::make_unique<CMetaRule>();
            rule->Read(f);
            // A rule that is not active is never released, so the unique_ptr deletes it when the
            // lambda returns.
            if (m_metaDataManager.IsRuleActive(*rule, true)) store.m_metaRules.Add(rule.release());
        });
    }
    // Shared by both design files below: the client's pools are added first, those of design_0.mod
    // after them in the same list.
    auto readConsumables = [&](CFileXML& file) {
        ForEachRecord(*this, file, "CONSUMABLE", [&](CFileXML& f) {
            auto pool = std::make_unique<CConsumable>();
            pool->Read(f);
            if (pool->m_nFlags & kKeptConsumableFlag) store.m_designConsumables.Add(pool.release());
        });
    };
    {
        CFileXML file(kReaderFlags, FILE_TYPE_DESIGN_RULES);
        // Three outcomes: a failed fetch or an empty file is skipped silently, content of another
        // type ends the load with a message, and the right type is read.
        if (LoadMiscFile(FormatString(L"design_%i.mod", clientId), file) && !IsEmptyReader(file, FILE_TYPE_DESIGN_RULES)) {
            if (!file.CheckFileType(FILE_TYPE_DESIGN_RULES, false, false)) {
                ReportLoaderMessage(L"ERROR: Could not load design rule file.");
                return false;
            }
            readConsumables(file);
        }
    }
    {
        CFileXML file(kReaderFlags, FILE_TYPE_DESIGN_RULES);
        // Unlike the client's design file this one is required, so an empty file is an error too.
        if (!LoadGlobalFile(L"design_0.mod", file) || !file.CheckFileType(FILE_TYPE_DESIGN_RULES, false, true)) {
            ReportLoaderMessage(L"ERROR: Could not load WDQ design rule file.");
            return false;
        }
        readConsumables(file);
    }
    {
        CFileXML file(kReaderFlags, FILE_TYPE_CONNECTORS);
        // Optional: a failure adds no connectors, gives no message and lets the load continue.
        if (LoadGlobalFile(L"conn_0.mod", file) && file.CheckFileType(FILE_TYPE_CONNECTORS, false, true))
            ForEachRecord(*this, file, "CONNECTOR", [&](CFileXML& f) {
                auto connector = std::make_unique<CConnector>();
                connector->Read(f);
                if (connector->m_nFlags & CONNECTOR_KEPT_MASK) store.m_connectors.Add(connector.release());
            });
    }
    {
        CFileXML file(kReaderFlags, FILE_TYPE_PRODUCT_TYPES);
        if (LoadGlobalFile(L"ptype_0.mod", file) && file.CheckFileType(FILE_TYPE_PRODUCT_TYPES, false, true))
            ForEachRecord(*this, file, "PRODTYPE", [&](CFileXML& f) {
                // A temporary collects the fields up to the closing tag; only its id and label are
                // kept.
                CProductType type;
                while (f.NextTag("/PRODTYPE")) type.Exchange(f);
                support.m_labelledEntries.Add(new CLabelEntry(type.m_nTypeId, type.m_strLabel));
            });
    }
    CreateImageListFromResource(m_metaDataManager.m_statusImages, IDB_META_STATUS, kMetaStatusImages, 16, 16, true);
    // Also without a meta file: the active lists then become empty. The control
    // stays disabled, and readers keep the lists they started with.
    m_metaDataManager.Refresh();
    return true;
}

void CHalcyrinApp::JoinLoader() {
    // Does nothing without a loader, so callers need not check first.
    if (!m_pLoaderThread) return;
    // The join must come first: until the worker ends it reads m_pLoaderCtrl and holds a raw
    // pointer to m_pLoaderFields, whose destructor zeroes the credentials.
    m_pLoaderThread->join();
    m_pLoaderThread = nullptr;
    m_pLoaderCtrl = nullptr;
    m_pLoaderFields.reset();
}

void CHalcyrinApp::StartLoader() {
    CHalcyrinCtrl* ctrl = GetCurrentCtrl();
    // Another control's loader is let finish (its store is its own); a finished
    // loader is joined. The slot then takes this control.
    JoinLoader();
    // Cleared before the thread exists; a flag left set would stop the new load at its first
    // check.
    m_bCancelLoad = false;
    m_pLoaderCtrl = ctrl;
    m_pLoaderFields = std::make_unique<CServerFields>();
    // Taken on the calling thread, before the worker starts. The worker gets only a raw pointer,
    // so the copy has to live until JoinLoader.
    CopyServerFields(*m_pLoaderFields);
    m_pLoaderThread = new std::thread(&CHalcyrinApp::LoaderThreadProc, this, ctrl, m_pLoaderFields.get());
}

void CHalcyrinApp::WaitForLoader() {
    // A loader working for another control is left alone.
    if (!m_pLoaderThread || m_pLoaderCtrl != GetCurrentCtrl()) return;
    m_bCancelLoad = true;
    JoinLoader();
    // Cleared again so that later work is not cancelled by this request.
    m_bCancelLoad = false;
}

void CHalcyrinApp::FinishLoader() {
    // Same guard as WaitForLoader, but the cancel flag stays untouched and the load runs to its
    // end.
    if (!m_pLoaderThread || m_pLoaderCtrl != GetCurrentCtrl()) return;
    JoinLoader();
}

void CHalcyrinApp::LoaderThreadProc(CHalcyrinCtrl* ctrl, const CServerFields* fields) {
    SetThreadServerFields(fields);
    try {
        // A pending product replaces the listing load: only that product and version are
        // requested, and the listing files are not read.
        if (ctrl && ctrl->m_nPendingProductId)
            ctrl->m_pProductSpecSet->GetProduct(ctrl->m_nPendingProductId, ctrl->m_nPendingModelVersion);
        else
            LoadListings();
    } catch (const CLoaderCancelled&) {
        // Cancelled: nothing more is reported.
    }
    // Placed after the catch so that it also runs when the load was cancelled.
    SetThreadServerFields(nullptr);
}

void CHalcyrinApp::ReportLoaderMessage(const CString& text) {
    // A worker's text goes to the control it loads for, even if another has become current; the
    // user-interface thread uses the current one. Without a control the text is shown in a box.
    CHalcyrinCtrl* ctrl = IsUserInterfaceThread() ? GetCurrentCtrl() : m_pLoaderCtrl;
    if (ctrl)
        ctrl->QueueLoaderMessage(text);
    else
        AfxMessageBox(text, MB_OK);
}
