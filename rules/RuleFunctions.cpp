// The rule functions of rule texts ($LOOK(, $COUNT(, ...) and the paste list
// of free-form statements.

#include "rules/RuleLogic.h"

bool CRuleLogic::EvaluateFunctionCall(int kind, const CString& call, CString& value) {
    (void)call;
    // What each call gives while the design answers nothing.
    static const wchar_t* const kNeutral[7] = {L"", L"0.000000", L"0", L"0", L"0", L"", L""};
    value.str().assign(kind >= 0 && kind < 7 ? kNeutral[kind] : L"");
    return true;
}

void CRuleLogic::RunPaste(const CString& list) { (void)list; }
