/*
 * Builds the default display groups on demand and moves the user images to and from tagged text,
 * with one method serving both directions by the file's mode.
 */
#include "foundation/Deployment.h"

#include "foundation/AppState.h"
#include "foundation/FileXML.h"
#include "foundation/QuorvelImage.h"
#include "pricing/GroupDisplay.h"
#include "pricing/PriceList.h"

IMPLEMENT_DYNAMIC(CLineFilter, CObject)

CDeployment::CDeployment()
    : m_nClientId(theApp.m_nClientId), m_nPriceListId(theApp.m_nPriceListId), m_nCurrency(theApp.m_nCurrency) {}

// Defined here because the header only forward-declares the classes it owns.
CDeployment::~CDeployment() = default;

CGroupDisplay* CDeployment::GetGroupDisplays() {
    // Later calls return the same root, so changes made to it persist.
    if (m_pGroupDisplays) return m_pGroupDisplays;
    m_pGroupDisplays = new CGroupDisplay;
    auto* total = new CGroupDisplay;
    total->m_nParentId = 0;
    total->m_strLabel = L"Total";
    total->m_nGroupId = kTotalGroupId;
    total->m_nFlags = GROUPDISPLAY_TOTAL;
    m_pGroupDisplays->m_subgroups.Add(total);
    return m_pGroupDisplays;
}

void CDeployment::SerializeUserImages(CFileXML& file) {
    if (file.IsWriting()) {
        file.WriteTag("USERIMAGES");
        for (CQuorvelImage* image : m_userImages) {
            file.WriteTag("IMAGE");
            image->SerializeFields(file);
            file.WriteTag("IMAGE", true, true);
        }
        file.WriteTag("USERIMAGES", true, true);
        return;
    }
    // Tags other than the two image names are stepped over one by one.
    while (file.NextTag("/USERIMAGES")) {
        if (!file.IsTag("IMAGE") && !file.IsTag("CLIENTIMAGE")) continue;
        auto* image = new CQuorvelImage;
        // Listed before it is read, so an exception from Serialize does not lose the image.
        m_userImages.Add(image);
        image->Serialize(file);
    }
}
