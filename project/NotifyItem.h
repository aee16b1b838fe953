#pragma once
// A pending change notification of the document. Declared here so that the
// document can own its list; the notification work fills it.

#include "base/Object.h"

class CNotifyItem : public CObject {
public:
    CNotifyItem() = default;
    ~CNotifyItem() override = default;
};
