#pragma once
// A plug-in data record of the project (PLUGINDATA). Declared here so that the
// document can own its list; the add-in work fills it.

#include "base/Object.h"

class CPluginData : public CObject {
public:
    CPluginData() = default;
    ~CPluginData() override = default;
};
