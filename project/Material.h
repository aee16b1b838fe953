#pragma once
// A wall material of the project (MATERIAL). Declared here so that the
// document can own its list; the radio and material work fills it.

#include "base/Object.h"

class CMaterial : public CObject {
public:
    CMaterial() = default;
    ~CMaterial() override = default;
};
