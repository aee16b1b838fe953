#pragma once
// A quote line. The fields come with the quote work; the design sets only
// keep their lists of lines so far.

#include "platform/base/Object.h"

class CLineItem : public CObject {
    DECLARE_DYNAMIC(CLineItem)
public:
    CLineItem() = default;
    ~CLineItem() override = default;
};
