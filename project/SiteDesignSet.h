#pragma once
// The design contents of one site: its equipment instances (top-level items;
// plug-ins are held by their parent item) and the lookups over them.

#include <cstdint>

#include "base/Array.h"
#include "base/Object.h"
#include "project/ValueArray.h"
#include "project/Workspace.h"

class CEquipment;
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

    CHeatMapCore m_heatMapCore;
    CTypedPtrArray<CEquipment> m_equipment;
    CValueArray m_values;
    CTypedPtrArray<CWorkspace> m_workspaces;
    CRuleLogic& m_ruleLogic;    // the application's one interpreter
    CSite* const m_pOwnerSite;  // fixed at construction
};
