#pragma once
// A design set whose later rule kinds and checks a test scripts or counts.
// Each override falls back to the real member unless the test set a script.

#include <cstdint>
#include <functional>

#include "project/SiteDesignSet.h"

class CTestDesignSet : public CSiteDesignSet {
public:
    explicit CTestDesignSet(CSite* owner) : CSiteDesignSet(owner) {}

    // ---- design sets ----
    // ---- end design sets ----

    // ---- rule pipeline ----
    // ---- end rule pipeline ----
};
