/*
 * Carries out the whole-project operations of one control: start, save, open and reprice. Opening
 * checks the file type, clears the document and reads the records, then accepts just a project
 * with exactly one site, after asking about features the control does not support. A refusal or an
 * exception while loading ends in NewProject, so a usable document remains. The control's current
 * site has to follow the site list whenever that list is cleared or refilled.
 */
#include "project/VoklaDoc.h"

#include <cstdlib>

#include "foundation/AppState.h"
#include "foundation/CurrencyTable.h"
#include "foundation/CurrentControl.h"
#include "foundation/FileXML.h"
#include "foundation/Tolerance.h"
#include "platform/base/MessageBox.h"
#include "pricing/DesignEffort.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/System.h"

namespace {

void SetControlSite(CSite* site) {
    if (theApp.m_pCurrentCtrl) theApp.m_pCurrentCtrl->SetCurrentSite(site);
}

// The lines of what the control does not support in a loaded design, with the
// fix-ups of the design's price list and currency.
CString BuildLoadReport(CSiteDesignSet& designSet, CDesignEffort* design, bool hadConnections) {
    // An empty result tells LoadProject that there is nothing to ask. The fix-ups below are made
    // before the user answers; after a No, NewProject discards them with the design.
    CString report;
    if (hadConnections) report += L"\n - connections were loaded but will be ignored";
    if (!designSet.m_drawItems.IsEmpty()) report += L"\n - draw items were loaded but will be ignored";
    if (!designSet.m_miscParts.IsEmpty()) report += L"\n - misc parts were loaded but will be read only";
    for (CEquipment* item : designSet.m_equipment) {
        if (item->m_nEquipStatus > 0) {
            report += L"\n - items with a \"non-Proposed\" status will be read only";
            // One such item is enough for the line, which must not repeat for each item.
            break;
        }
    }
    if (!design) return report;
    if (!design->m_strDefAddons.IsEmpty()) report += L"\n - addon module defaults which will be ignored";
    // Just the first id is compared. With current list 7, a design with {7, 9} stays as it is,
    // while {9, 7} is reported, emptied and then filled with {7}. A design without ids gets the
    // current one with no report line.
    if (!design->m_priceListIds.empty() && design->m_priceListIds.front() != theApp.m_nPriceListId) {
        report += L"\n - the price list was changed to match the current price list";
        design->m_priceListIds.clear();
    }
    if (design->m_priceListIds.empty()) design->m_priceListIds.push_back(theApp.m_nPriceListId);
    // A currency of 0 is neither changed nor reported. The message needs the old currency, so the
    // assignment comes after it.
    if (design->m_nCurrency != 0 && design->m_nCurrency != theApp.m_nCurrency) {
        report += FormatString(L"\n - the currency selection was changed from\n      %s to %s",
                               GetCurrencyName(design->m_nCurrency), GetCurrencyName(theApp.m_nCurrency));
        design->m_nCurrency = theApp.m_nCurrency;
    }
    return report;
}

}  // namespace

void CVoklaDoc::Clear() {
    DeleteContents();
    SetControlSite(nullptr);
}

void CVoklaDoc::NewProject() {
    Clear();
    m_pSystem = new CSystem;
    auto* design = new CDesignEffort;
    m_designs.Add(design);
    m_pCurrentDesign = design;
    auto* site = new CSite(m_designSetFactory);
    site->m_nSiteId = 1;
    site->m_strName = L"Site 1";
    site->m_nLocSource = 1;
    m_sites.Add(site);
    SetControlSite(site);
}

bool CVoklaDoc::SaveToFile(const CString& path) {
    CFileXML writer(FXF_WRITE, FILE_TYPE_PROJECT, path);
    if (!writer.CheckFileType(FILE_TYPE_PROJECT, true, true)) return false;
    WriteProject(writer);
    writer.Close();
    // Asked after Close, so that an error raised while closing the file counts as a failed save
    // too.
    if (writer.HasError()) {
        AfxMessageBox(writer.GetErrorText(), MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

bool CVoklaDoc::OpenFile(const CString& path) {
    try {
        // Quiet: a bad header gives the one box below, not a second one.
        CFileXML reader(FXF_READ | FXF_QUIET, FILE_TYPE_PROJECT, path);
        // Taken before CheckFileType, so it holds just what went wrong while opening and can be
        // told apart from an unsuitable type.
        const CString ownError = reader.GetErrorText();
        CString subject = L"The selected file";
        if (!reader.CheckFileType(FILE_TYPE_PROJECT, false, false)) {
            // A reader that failed on its own (no file, a bad body) is not read.
            const int32_t type = ownError.IsEmpty() ? reader.GetFileType() : -1;
            // Both sibling types go on to LoadProject. Their subject ends in "and" because the
            // question there continues it with "contains some unsupported features".
            if (type == FILE_TYPE_VOKLAMAR_PROJECT) {
                subject = L"The selected file was created or modified by Voklamar and";
            } else if (type == FILE_TYPE_DULO_PROJECT) {
                subject = L"The selected file was created or modified by Dulo and";
            } else {
                reader.Close();
                AfxMessageBox(ownError.IsEmpty() ? CString(L"ERROR: The selected file type is not supported.") : ownError,
                              MB_OK | MB_ICONSTOP);
                return false;
            }
        }
        const bool loaded = LoadProject(reader, subject);
        reader.Close();
        return loaded;
    } catch (...) {
        // LoadProject has put a new project in place of the half-read one.
        AfxMessageBox(L"ERROR: Unable to complete the loading process.", MB_OK | MB_ICONSTOP);
        return false;
    }
}

bool CVoklaDoc::LoadProject(CFileXML& file, const CString& subject) {
    try {
        Clear();
        // Every modification date from 1970 on is accepted.
        const bool read = ReadProject(file, 0);
        bool refused = !read;
        // The site count is checked even when ReadProject returned false. None or two sites give a
        // box and a refusal; one site goes on only if the read succeeded.
        if (m_sites.IsEmpty()) {
            AfxMessageBox(L"The selected file cannot be loaded because it does not contain a site.", MB_OK | MB_ICONSTOP);
            refused = true;
        } else if (m_sites.GetSize() > 1) {
            AfxMessageBox(L"The selected file is not supported because it contains more than one site.",
                          MB_OK | MB_ICONSTOP);
            refused = true;
        } else if (read) {
            CSite* site = m_sites[0];
            SetControlSite(site);
            // Connections the re-linking drops were still in the file.
            const bool hadConnections = !site->m_pDesignSet->m_connections.IsEmpty();
            // Has to come after the connection test above and before the report, which describes
            // the design set as it stands after re-linking.
            site->m_pDesignSet->ReapplyAfterLoad();
            const CString report = BuildLoadReport(*site->m_pDesignSet, m_pCurrentDesign, hadConnections);
            if (!report.IsEmpty()) {
                const CString question = subject + L" contains some unsupported features:\n" + report +
                                         L"\n\nWould you like to continue opening the file anyway?";
                // No is the default button, and any answer but Yes refuses the file.
                if (AfxMessageBox(question, MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2) != IDYES) refused = true;
            }
        }
        if (refused) {
            // Replaces whatever was read, including the site already given to the control.
            NewProject();
            return false;
        }
        CSiteDesignSet* designSet = m_sites[0]->m_pDesignSet;
        if (!designSet->m_strLoadNotes.IsEmpty()) {
            // Copied and emptied before the box opens, so the notes are shown once.
            const CString notes = designSet->m_strLoadNotes;
            designSet->m_strLoadNotes.Empty();
            AfxMessageBox(notes, MB_OK);
        }
        return true;
    } catch (...) {
        // Loading always leaves a usable project.
        NewProject();
        throw;
    }
}

void CVoklaDoc::SetPriceList(double percent, int32_t priceListId, int32_t currency) {
    CDesignEffort* design = m_pCurrentDesign;
    if (!design) return;
    design->m_priceListIds.assign(1, priceListId);
    design->m_nCurrency = currency;
    // New prices, currency or discount: the quote prices again.
    design->m_nLineChangeCount = -std::abs(design->m_nLineChangeCount);
    if (IsZero(percent) || !(percent > 0)) {  // NaN is not positive either
        design->m_discounts.RemoveAll();
        return;
    }
    // An existing first discount is overwritten and later ones stay. The percentage is stored as
    // given, so 10 is kept as 10 and not as 0.1.
    if (design->m_discounts.IsEmpty()) design->m_discounts.Add(new CDiscount);
    CDiscount* discount = design->m_discounts[0];
    discount->m_fValue = percent;
    discount->m_nType = 1;
    discount->m_nApplyTo = 1;
    discount->m_nFlags = 1;
}
