#pragma once
// A button beside a property, an option or a catalog row (meta-data actions,
// messages, expand and mode switches). The view or caller that asked for it
// owns it; properties, options and rows keep references.

#include <cstdint>

#include "ui/QuorvelButton.h"

class CMessage;
class CMetaAction;
class CMetaRule;
class CProduct;
class CProperty;
class CPropertyOption;

class CPropertyButton : public CQuorvelButton {
public:
    // A plain button with one image for all eight states from imageList.
    CPropertyButton(CWnd* owner, uint32_t style, int32_t image, CImageList* imageList);
    ~CPropertyButton() override = default;

    // Forgets what the button stands for, keeping its look.
    void ClearState();

    CProduct* m_pMessageOwner = nullptr;    // whose messages a message button shows
    CProperty* m_pProperty = nullptr;
    CPropertyOption* m_pOption = nullptr;
    CMessage* m_pMessageRecord = nullptr;
    int32_t m_ownerValues[2] = {};          // either non-zero: the click tells the owner view
    CMetaAction* m_pMetaAction = nullptr;
    CMetaRule* m_pMetaRule = nullptr;
    CString m_strLink;
    bool m_bOnDescriptionLine = false;      // the second kind of meta button
};
