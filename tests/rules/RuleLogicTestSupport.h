#pragma once
// A fresh interpreter per test, with a field handler that records every field
// access and serves reads from a table.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/String.h"
#include "rules/RuleLogic.h"

namespace rulestest {

struct Access {
    std::wstring reference;
    std::wstring value;  // the value read, or the value written
    int mode = 0;
    uint32_t effectFlags = 0;
    bool optionMarker = false;
    bool tagMarker = false;
    int32_t subItem = 0;
    bool setGroup = false;
};

class RuleLogicFixture : public ::testing::Test {
protected:
    RuleLogicFixture() : logic(std::make_unique<CRuleLogic>()) {}

    // Records every access; reads take their value from `values` (empty when absent).
    void Record() {
        logic->m_fieldHandler = [this](const CString& reference, CString& value, int mode) {
            Access a;
            a.reference = reference.str();
            a.mode = mode;
            a.effectFlags = logic->m_dwEffectFlags;
            a.optionMarker = logic->m_bOptionMarker != 0;
            a.tagMarker = logic->m_bTagMarker != 0;
            a.subItem = logic->m_nSubItem;
            a.setGroup = logic->m_bSetGroup != 0;
            if (mode == RULE_MODE_READ) {
                auto it = values.find(reference.str());
                value = it == values.end() ? L"" : it->second.c_str();
            }
            a.value = value.str();
            accesses.push_back(a);
        };
    }

    std::wstring Eval(const wchar_t* text, CEquipment* item = nullptr) {
        return logic->EvaluateToText(text, item, 0, false, false).str();
    }

    std::vector<Access> Writes() const {
        std::vector<Access> out;
        for (const Access& a : accesses)
            if (a.mode != RULE_MODE_READ) out.push_back(a);
        return out;
    }
    std::vector<std::wstring> ReadReferences() const {
        std::vector<std::wstring> out;
        for (const Access& a : accesses)
            if (a.mode == RULE_MODE_READ) out.push_back(a.reference);
        return out;
    }

    std::unique_ptr<CRuleLogic> logic;
    std::vector<Access> accesses;
    std::map<std::wstring, std::wstring> values;
};

}  // namespace rulestest
