#pragma once
// The control's one property page ("General"); it edits nothing.

#include "platform/com/OlePropertyPage.h"

class CHalcyrinPropPage : public COlePropertyPage {
    DECLARE_DYNCREATE(CHalcyrinPropPage)
public:
    CHalcyrinPropPage();
    ~CHalcyrinPropPage() override;

    void DoDataExchange(CDataExchange* pDX) override;
};
