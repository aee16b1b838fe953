#pragma once
// A design set whose later rule kinds and checks a test scripts or counts.
// Each override falls back to the real member unless the test set a script.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "project/SiteDesignSet.h"
#include "rules/ForwardOnlyRule.h"

class CTestDesignSet : public CSiteDesignSet {
public:
    explicit CTestDesignSet(CSite* owner) : CSiteDesignSet(owner) {}

    // ---- design sets ----
    // Makes this design set for a new site: CSite(&CTestDesignSet::Make).
    static CSiteDesignSet* Make(CSite* owner) { return new CTestDesignSet(owner); }

    // Every validation asked for: the item's id, the flags and the rule kind
    // text at that moment. A script, when set, takes the real member's place.
    struct Validation {
        int32_t equipmentId = 0;
        uint32_t flags = 0;
        std::wstring ruleKind;
    };
    std::vector<Validation> m_validations;
    std::function<int(CEquipment*, CProperty*, uint32_t)> m_validate;
    std::function<bool(int32_t)> m_isPartUsed;
    // The calls of the later design-set work (configuration issues and line
    // items: the pipeline's records below).
    int m_nDanglingPrunes = 0;                 // RemoveDanglingConnections
    std::vector<CEquipment*> m_propertyChanges;  // ApplyPropertyChange
    std::function<int(CEquipment*, CProperty*, uint32_t)> m_applyPropertyChange;

    // Every commit asked for; a script, when set, takes the real member's place.
    struct Commit {
        uint32_t flags = 0;
        std::wstring change;
        CEquipment* item = nullptr;
        CProperty* property = nullptr;
    };
    std::vector<Commit> m_commits;
    std::function<int(uint32_t, CEquipment*, CProperty*)> m_commit;
    int CommitChange(uint32_t flags, const CString& change, CEquipment* item, CProperty* property,
                     uint32_t* other) override {
        m_commits.push_back({flags, change.GetString(), item, property});
        return m_commit ? m_commit(flags, item, property) : CSiteDesignSet::CommitChange(flags, change, item, property, other);
    }

    int ValidateEquipment(CEquipment* item, CProperty* changed, uint32_t flags) override {
        m_validations.push_back({item ? item->m_nEquipmentId : 0, flags, m_ruleLogic.m_strRuleKind.GetString()});
        return m_validate ? m_validate(item, changed, flags) : CSiteDesignSet::ValidateEquipment(item, changed, flags);
    }
    int ApplyPropertyChange(CEquipment* item, CProperty* property, uint32_t* other, uint32_t flags) override {
        m_propertyChanges.push_back(item);
        return m_applyPropertyChange ? m_applyPropertyChange(item, property, flags)
                                     : CSiteDesignSet::ApplyPropertyChange(item, property, other, flags);
    }
    bool IsPartUsed(int32_t partId) override {
        return m_isPartUsed ? m_isPartUsed(partId) : CSiteDesignSet::IsPartUsed(partId);
    }
    // Recorded with the pipeline's calls: "IssueSet" or "IssueClear", arg the kind.
    void SetConfigurationIssue(int32_t siteId, int32_t equipmentId, int32_t kind, CObject* subject, bool set,
                               double amount) override {
        m_pipelineCalls.push_back({set ? "IssueSet" : "IssueClear", dynamic_cast<CEquipment*>(subject), kind});
        CSiteDesignSet::SetConfigurationIssue(siteId, equipmentId, kind, subject, set, amount);
    }
    void RemoveDanglingConnections() override {
        ++m_nDanglingPrunes;
        CSiteDesignSet::RemoveDanglingConnections();
    }
    int CountValidations(int32_t equipmentId) const {
        int n = 0;
        for (const Validation& v : m_validations) n += v.equipmentId == equipmentId ? 1 : 0;
        return n;
    }
    // ---- end design sets ----

    // ---- rule pipeline ----
    // Every call of a later rule kind, of the domain restriction and of the
    // synced-set propagation, in order; arg is the flags, direction, key or option.
    struct PipelineCall {
        std::string step;
        CEquipment* item = nullptr;
        int64_t arg = 0;
    };
    std::vector<PipelineCall> m_pipelineCalls;
    // A script, when set, takes the place of the real member.
    std::function<int(CEquipment*, uint32_t)> m_propertyToObject;
    std::function<int(CEquipment*, int)> m_propertyToFromObject;
    std::function<int(CEquipment*, uint32_t)> m_macro;
    std::function<bool(CEquipment*)> m_portTraffic;
    std::function<void(CEquipment*)> m_subPart;

    int CountCalls(const std::string& step, const CEquipment* item = nullptr) const {
        int n = 0;
        for (const PipelineCall& call : m_pipelineCalls)
            if (call.step == step && (item == nullptr || call.item == item)) ++n;
        return n;
    }
    std::vector<std::string> Steps(const CEquipment* item = nullptr) const {
        std::vector<std::string> steps;
        for (const PipelineCall& call : m_pipelineCalls)
            if (item == nullptr || call.item == item) steps.push_back(call.step);
        return steps;
    }

    int ApplyPropertyToObjectRules(CEquipment* item, uint32_t flags) override {
        m_pipelineCalls.push_back({"PropertyToObject", item, flags});
        return m_propertyToObject ? m_propertyToObject(item, flags)
                                  : CSiteDesignSet::ApplyPropertyToObjectRules(item, flags);
    }
    int ApplyPropertyToFromObjectRules(CEquipment* item, int direction) override {
        m_pipelineCalls.push_back({"ToFrom", item, direction});
        return m_propertyToFromObject ? m_propertyToFromObject(item, direction)
                                      : CSiteDesignSet::ApplyPropertyToFromObjectRules(item, direction);
    }
    void ApplySubPartRules(CEquipment* item) override {
        m_pipelineCalls.push_back({"SubPart", item, 0});
        if (m_subPart)
            m_subPart(item);
        else
            CSiteDesignSet::ApplySubPartRules(item);
    }
    // Every paste run: the rule's flag word and list (the rule goes afterwards).
    struct Paste {
        CEquipment* item = nullptr;
        int32_t pluginId = 0;
        uint32_t flags = 0;
        std::wstring list;
    };
    std::vector<Paste> m_pastes;
    bool ExecutePaste(CForwardOnlyRule* rule, CEquipment* item) override {
        m_pastes.push_back({item, rule->m_nPluginId, rule->m_dwFlags, rule->m_strInitConfig.GetString()});
        return CSiteDesignSet::ExecutePaste(rule, item);
    }
    // Every connection a macro asked for; a script, when set, takes the real member's place.
    struct ConnectAttempt {
        CEquipment* itemA = nullptr;
        CEquipment* itemB = nullptr;
        std::vector<int32_t> coreSignals;
        int32_t cablePartId = 0;
        double length = 0;
        bool byDefault = false;
    };
    std::vector<ConnectAttempt> m_connectAttempts;
    std::function<bool(CEquipment*, CEquipment*)> m_connectAny;
    bool TryConnectAny(CEquipment* itemA, CEquipment* itemB, const std::vector<int32_t>& coreSignals,
                       int32_t cablePartId, double length, bool byDefault) override {
        m_connectAttempts.push_back({itemA, itemB, coreSignals, cablePartId, length, byDefault});
        return m_connectAny ? m_connectAny(itemA, itemB)
                            : CSiteDesignSet::TryConnectAny(itemA, itemB, coreSignals, cablePartId, length, byDefault);
    }
    // Every part placement asked for; a script, when set, answers what is left.
    struct Placement {
        CEquipment* item = nullptr;
        int32_t partId = 0;
        double quantity = 0;
        uint32_t options = 0;
    };
    std::vector<Placement> m_placements;
    std::function<double(CEquipment*, int32_t, double, uint32_t)> m_placeAccessories;
    double ApplyOptionAccessories(CEquipment* item, int32_t partId, double quantity, uint32_t options) override {
        m_placements.push_back({item, partId, quantity, options});
        return m_placeAccessories ? m_placeAccessories(item, partId, quantity, options)
                                  : CSiteDesignSet::ApplyOptionAccessories(item, partId, quantity, options);
    }
    int ApplyMacroRules(CEquipment* item, uint32_t flags) override {
        m_pipelineCalls.push_back({"Macro", item, flags});
        return m_macro ? m_macro(item, flags) : CSiteDesignSet::ApplyMacroRules(item, flags);
    }
    bool CheckPortTrafficConditions(CEquipment* item) override {
        m_pipelineCalls.push_back({"PortTraffic", item, 0});
        return m_portTraffic ? m_portTraffic(item) : CSiteDesignSet::CheckPortTrafficConditions(item);
    }
    void ApplyConsumableRules(int option) override {
        m_pipelineCalls.push_back({"Consumable", nullptr, option});
        CSiteDesignSet::ApplyConsumableRules(option);
    }
    // A script, when set, takes the place of one run of the steps.
    std::function<int(CEquipment*)> m_rulesToEquipment;
    int ApplyRulesToEquipment(CEquipment* item, CProperty* changed, uint32_t flags) override {
        return m_rulesToEquipment ? m_rulesToEquipment(item) : CSiteDesignSet::ApplyRulesToEquipment(item, changed, flags);
    }
    // Settling passes: the item of every SettleConsumables call, in order.
    std::vector<CEquipment*> m_settlePasses;
    bool SettleConsumables(int32_t conId, CEquipment* item) override {
        m_settlePasses.push_back(item);
        return CSiteDesignSet::SettleConsumables(conId, item);
    }
    int CountSettlePasses(const CEquipment* item) const {
        int n = 0;
        for (const CEquipment* settled : m_settlePasses) n += settled == item ? 1 : 0;
        return n;
    }
    void CheckConnectionIssues(CEquipment* item, int option) override {
        m_pipelineCalls.push_back({"ConnectionIssues", item, option});
        CSiteDesignSet::CheckConnectionIssues(item, option);
    }
    void ApplyDomainRestriction(CEquipment* item, int32_t key) override {
        m_pipelineCalls.push_back({"Domain", item, key});
        CSiteDesignSet::ApplyDomainRestriction(item, key);
    }
    // "InvalidateAll" without an item, "InvalidateItem" with one.
    void InvalidateLineItems(CEquipment* item = nullptr) override {
        m_pipelineCalls.push_back({item ? "InvalidateItem" : "InvalidateAll", item, 0});
        CSiteDesignSet::InvalidateLineItems(item);
    }
    // Line builds that ran, the builder bytes each saw, and a script that
    // fills the emptied built lines (it may throw).
    int m_nLineBuilds = 0;
    std::vector<std::vector<uint8_t>> m_builderBytes;
    std::function<void(CTypedPtrArray<CLineItem>&)> m_buildLines;
    // Without a script the real builder runs.
    bool BuildLineItems() override {
        if (m_nLineChangeCount > 0) return false;
        m_builderBytes.push_back({m_bBuilderOptions[0], m_bBuilderOptions[1], m_bBuilderOptions[2]});
        if (!m_buildLines) {
            ++m_nLineBuilds;
            return CSiteDesignSet::BuildLineItems();
        }
        m_builtLines.RemoveAll();
        m_buildLines(m_builtLines);
        ++m_nLineBuilds;
        m_nLineChangeCount = std::abs(m_nLineChangeCount) + 1;
        return true;
    }
    // Connection checks asked for, and a script that takes the real member's place.
    int m_nConnectionChecks = 0;
    std::function<CConnectionRule*(CEquipment*, CPort*, CEquipment*, CPort*, uint32_t)> m_checkConnection;
    CConnectionRule* CheckConnection(CEquipment* itemA, CPort* portA, CEquipment* itemB, CPort* portB, uint32_t flags,
                                     double length, CCableParam* cable) override {
        ++m_nConnectionChecks;
        return m_checkConnection ? m_checkConnection(itemA, portA, itemB, portB, flags)
                                 : CSiteDesignSet::CheckConnection(itemA, portA, itemB, portB, flags, length, cable);
    }
    void PropagateToSyncedSet(uint32_t aspects, CEquipment* item, CProperty* extra) override {
        m_pipelineCalls.push_back({"Propagate", item, aspects});
        CSiteDesignSet::PropagateToSyncedSet(aspects, item, extra);
    }
    // ---- end rule pipeline ----
};
