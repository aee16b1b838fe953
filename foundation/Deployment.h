#pragma once
// The deployment settings of a control: what belongs to the installation rather
// than to a project. So far the flag word, the design-label template and the
// project's user images.

#include <cstdint>

#include "platform/base/Array.h"
#include "platform/base/String.h"

class CFileXML;
class CQuorvelImage;

// Bits of CDeployment::m_dwFlags read by the money formatter.
constexpr uint32_t DEPLOY_NO_CURRENCY_SYMBOL = 0x2;  // money texts without the symbol unless forced
constexpr uint32_t DEPLOY_NEGATIVE_PARENS = 0x4;     // negative amounts in parentheses

class CDeployment {
public:
    CDeployment();
    virtual ~CDeployment();
    CDeployment(const CDeployment&) = delete;
    CDeployment& operator=(const CDeployment&) = delete;

    // Writing: the USERIMAGES element. Reading (entered on USERIMAGES, up to
    // "/USERIMAGES"): every IMAGE or CLIENTIMAGE is appended, so the images of
    // the projects read accumulate until the document's contents are deleted.
    void SerializeUserImages(CFileXML& file);

    uint32_t m_dwFlags = 0;
    // Evaluated as text into the LABEL of designs flagged for it before a write.
    CString m_strDesignLabelTemplate;
    CTypedPtrArray<CQuorvelImage> m_userImages;
};
