#pragma once
// Turns a pasted parts list into a configured equipment instance: the macro
// rules make one on the stack, build, and on success apply it to a design set.

#include "platform/base/String.h"

class CEquipment;
class CProduct;
class CSiteDesignSet;

class CDiscoverySupport {
public:
    CDiscoverySupport() = default;
    virtual ~CDiscoverySupport() = default;
    CDiscoverySupport(const CDiscoverySupport&) = delete;
    CDiscoverySupport& operator=(const CDiscoverySupport&) = delete;

    // Parses the list and searches a configuration; true when one was found.
    // product: the very product the list must give, or none.
    bool Build(const CString& text, bool quiet, CProduct* product);
    // Adds the built configuration to the design set; the new item, or none.
    CEquipment* Apply(CSiteDesignSet* designSet);
};
