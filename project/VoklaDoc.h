#pragma once
// The project document of one control: the user-level operations over the core.

#include "project/VoklaDocCore.h"

class CVoklaDoc : public CVoklaDocCore {
public:
    CVoklaDoc() = default;
    ~CVoklaDoc() override = default;
};
