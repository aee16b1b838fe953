#pragma once
// The one application object of the module. Its state, the part the other
// floors read, is CAppState (foundation/AppState.h); this class owns the rule
// services that state refers to.

#include "foundation/AppState.h"
#include "rules/MetaDataManager.h"
#include "rules/RuleLogic.h"

class CHalcyrinApp : public CAppState {
public:
    CHalcyrinApp();
    ~CHalcyrinApp() override;

private:
    CMetaDataManager m_metaDataManagerObject;
    CRuleLogic m_ruleLogicObject;
};
