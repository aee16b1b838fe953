#include "foundation/Deployment.h"

#include "foundation/FileXML.h"
#include "foundation/QuorvelImage.h"

CDeployment::CDeployment() = default;
CDeployment::~CDeployment() = default;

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
    while (file.NextTag("/USERIMAGES")) {
        if (!file.IsTag("IMAGE") && !file.IsTag("CLIENTIMAGE")) continue;
        auto* image = new CQuorvelImage;
        m_userImages.Add(image);
        image->Serialize(file);
    }
}
