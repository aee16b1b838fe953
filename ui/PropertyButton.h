#pragma once
// A button beside a property, an option or a catalog row (meta-data actions,
// messages, expand and mode switches).

#include "ui/QuorvelButton.h"

class CPropertyButton : public CQuorvelButton {
public:
    CPropertyButton() = default;
    ~CPropertyButton() override = default;
};
