#pragma once
// The design contents of one site: its equipment instances (top-level items;
// plug-ins are held by their parent item) and the lookups over them.

#include <cstdint>

#include "base/Array.h"
#include "base/Object.h"
#include "project/ValueArray.h"
#include "project/Workspace.h"

class CEquipment;
class CProperty;
class CRuleLogic;
class CSite;

class CSiteDesignSet : public CObject {
public:
    explicit CSiteDesignSet(CSite* owner);
    ~CSiteDesignSet() override;
    CSiteDesignSet(const CSiteDesignSet&) = delete;
    CSiteDesignSet& operator=(const CSiteDesignSet&) = delete;

    // The first top-level item with that EQUIPMENTID; with plug-ins also each
    // item's plug-ins at any depth, item by item.
    CEquipment* FindEquipmentById(int32_t id, bool withPlugins) const;
    // A misc part of that part and quantity for the design set (rule effects).
    void AddMiscPartForPart(double quantity, int32_t partId);

    // ---- rule pipeline: defined in rules/RulePipeline.cpp and rules/PropertyPasses.cpp ----
    // (this block belongs to the rule-pipeline work; others only call these)
    virtual int ValidateEquipment(CEquipment* item, CProperty* changed, uint32_t flags);
    virtual int ApplyPropertyChange(CEquipment* item, CProperty* property, uint32_t other, uint32_t flags);
    virtual void RunDesignChecks(int consumableOption, int secondOption, CEquipment* item);
    virtual bool ApplyEnvironmentRules(CEquipment* item, bool withKind2, bool collecting);
    // ---- end rule pipeline ----

    // ---- project file: members the EQUIPMENT reader needs (later work) ----
    // Generic ports of product 9; nothing yet.
    virtual void BuildGenericPorts(CEquipment* item, bool onlyWithoutPorts);
    // Places a quantity of a part on the item's settings; returns what is left (all of it yet).
    virtual double ApplyOptionAccessories(CEquipment* item, int32_t partId, double quantity, uint32_t options);
    // ---- end project file ----

    CHeatMapCore m_heatMapCore;
    CTypedPtrArray<CEquipment> m_equipment;
    CValueArray m_values;
    CTypedPtrArray<CWorkspace> m_workspaces;
    CRuleLogic& m_ruleLogic;    // the application's one interpreter
    CSite* const m_pOwnerSite;  // fixed at construction
};
