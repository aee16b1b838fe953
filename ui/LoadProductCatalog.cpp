/*
 * Reads the client's catalog listing into new root items of the product store and then applies the
 * store's listing. A failure is reported in a message box or, off the user-interface thread,
 * through theApp.
 */
#include "ui/AddItemDlg.h"

#include "catalog/CatalogItem.h"
#include "catalog/ProductStore.h"
#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "platform/base/MessageBox.h"

int LoadProductCatalog(CAddItemDlg*) {
    // Cleared before the fetch, or a cancel request left from earlier would still stand.
    theApp.m_bCancelLoad = false;
    CProductSpecSet* store = theApp.m_pProductSpecSet;
    CString name;
    name.Format(L"prodlist_%d.mod", theApp.m_nClientId);
    CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_LISTING);
    theApp.LoadMiscFile(name, file);
    // The type check says whether anything came; roots are added only after it.
    if (file.CheckFileType(FILE_TYPE_LISTING, false, true) && store) {
        while (file.NextTag())
            if (file.IsTag("CATALOGITEM")) store->m_catalogRoots.Add(new CCatalogItem(&file));
    } else {
        const CString text = L"ERROR: Could not load product catalog.";
        if (theApp.IsUserInterfaceThread())
            AfxMessageBox(text, MB_OK);
        else
            theApp.ReportLoaderMessage(text);
    }
    // Runs after a failed load too, over whatever roots the store already holds.
    if (store)
        for (CCatalogItem* root : store->m_catalogRoots) root->ApplyListing(store->m_listing);
    return 0;
}
