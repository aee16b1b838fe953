#pragma once
// A consumable resource pool of a catalog product or of the design (CONSUMABLE
// block): a balance of one resource kind (CONID; 1 is power) with the rules
// that add to it, draw into it or supply from it.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/base/Array.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"
#include "platform/base/String.h"
#include "rules/AttributeRule.h"

class CEquipment;
class CFileXML;
class CPort;
class CSiteDesignSet;
class CConsumableItemIndex;

constexpr int32_t CONSUMABLE_KIND_POWER = 1;

// Pool FLAGS bits.
constexpr int32_t CONSUMABLE_SEVERITY_WARNING = 0x2;   // a shortage issue has severity 4
constexpr int32_t CONSUMABLE_SEVERITY_ERROR = 0x4;     // ... 8 (0x2 wins when both are set)
constexpr int32_t CONSUMABLE_DESIGN_POOL = 0x8;        // the kind is evaluated over the design
constexpr int32_t CONSUMABLE_SHOW_AMOUNT = 0x200;      // the shortage text shows the amount
constexpr int32_t CONSUMABLE_POWER_FIRST = 0x2000;     // kind 1: the power total is a first, negative amount
constexpr int32_t CONSUMABLE_CAPACITY_CHECK = 0x8000;  // evaluated in capacity mode even without a deficit

// Rule FLAGS bits.
constexpr int32_t CONSUMABLERULE_DRAW = 0x1;
constexpr int32_t CONSUMABLERULE_SUPPLY = 0x2;
constexpr int32_t CONSUMABLERULE_SHARE_MAX = 0x10;       // draw, kind 1: VALMAX from the port's supply share
constexpr int32_t CONSUMABLERULE_CAPACITY = 0x20;        // draw: applies in capacity mode; the amount is VALMAX
constexpr int32_t CONSUMABLERULE_LOSS_PERCENT = 0x80;    // supply: FLOWLOSS is the percentage delivered
constexpr int32_t CONSUMABLERULE_LOSS_ABSOLUTE = 0x100;  // supply: FLOWLOSS is an absolute loss
constexpr int32_t CONSUMABLERULE_CAPACITY_SUPPLY = 0x200;  // draw, capacity mode: the item's uncovered supply

// Flags of a pool's entry in an item's value array.
constexpr uint32_t CONSUMABLE_ENTRY_READY = 0x1;    // the pools drawing from this one are settled
constexpr uint32_t CONSUMABLE_ENTRY_SETTLED = 0x2;  // settled in the current pass
constexpr uint32_t CONSUMABLE_ENTRY_CHECKED = 0x4;  // checked in capacity mode

// The owner slot of a kind's entries in a value array: the kind id itself,
// never dereferenced, so that a reader needs only (CONID, POOLID).
inline CObject* ConsumableKindSlot(int32_t conId) {
    return reinterpret_cast<CObject*>(uintptr_t(uint32_t(conId)));
}

class CConsumableRule : public CAttributeRule {
    DECLARE_DYNAMIC(CConsumableRule)
public:
    CConsumableRule() = default;
    CConsumableRule(const CConsumableRule&) = default;
    CConsumableRule& operator=(const CConsumableRule&) = default;
    ~CConsumableRule() override = default;

    bool ReadField(CFileXML& file) override;

    CString m_strFlowLoss;
    double m_fValMin = 0;
    double m_fValMax = 0;
};

class CConsumable : public CObject {
    DECLARE_DYNAMIC(CConsumable)
public:
    CConsumable() = default;
    // Copies the fields and the rules.
    CConsumable(const CConsumable& other) = default;
    CConsumable& operator=(const CConsumable&) = delete;
    ~CConsumable() override = default;

    bool ReadField(CFileXML& file);
    // Entered on CONSUMABLE, reads to /CONSUMABLE; RULE children become rules.
    void Read(CFileXML& file);

    // Whether the pool applies to the item: never to a powered-off item for
    // power; an empty condition always.
    bool IsConditionMet(CEquipment* item) const;
    // The first draw (or supply) rule whose EFFECT range list holds the key and
    // whose condition holds for the item; none when there is none.
    CConsumableRule* FindApplicableRule(CEquipment* item, int32_t key, bool drawSide) const;
    // Count mode: 1 a rule for the key holds, -1 one is there but fails, 0 none;
    // otherwise 1 or 0.
    int32_t FindApplicableRule(CEquipment* item, int32_t key, bool drawSide, bool countMode) const;
    // Whether every pool drawing from this one has settled for the item, so
    // that its own deficit is complete; marks the entry ready when it is.
    bool IsReadyToSettle(CEquipment* item, const CConsumableItemIndex* index = nullptr) const;
    // The shortage text: DESCRIPTION, with the required amount when FLAGS has 0x200.
    CString FormatRequirement(double amount) const;

    int32_t m_nConId = 0;
    int32_t m_nPoolId = 0;
    CString m_strLabel;
    CString m_strCondition;
    CString m_strDescription;
    CString m_strResolution;
    CString m_strDocument;
    CString m_strUnits;
    double m_fInitVal = 0;
    int64_t m_tModDate = 0;
    int32_t m_nFlags = 0;
    CCopyablePtrArray<CConsumableRule> m_rules;

private:
    // visiting: the pools whose readiness is being tested above this one.
    bool IsReadyToSettle(CEquipment* item, std::vector<const CConsumable*>& visiting,
                         const CConsumableItemIndex* index) const;
};

// A place a pool draws through or supplies from: one of the item's internal
// port-pair records (key: its full PORTID) or one of its own ports (key: the
// PORTID's low half).
struct CConsumableSource {
    CPort* port = nullptr;
    bool internal = false;
    int32_t key = 0;
};
// The pool's sources on the item, in order: its first c(c-1) internal records
// whose PORTID has the pool's POOLID in the high half (c: the model's pools of
// the kind), then its own ports (for power only those taking cables or
// plug-ins or carrying a flagged signal).
std::vector<CConsumableSource> CollectConsumableSources(const CConsumable& pool, CEquipment* item);

// The far end of a linked source port of an item (readiness, step 4): the
// other end of its connection (the owning plug-in of that port), else the
// plug-in in it, else the item of its child port; none when there is none.
// index: the design's items by id for the evaluation; none looks them up.
CEquipment* FindConsumableFarItem(CEquipment* item, CPort* port, const CConsumableItemIndex* index = nullptr);

// The items of a design set by id, each id giving the item that
// CSiteDesignSet::FindEquipmentById with plug-ins gives, for one evaluation
// over which no item is added or removed: the passes look up far ends of
// every item's slots, which one by one would cost the size of the design.
class CConsumableItemIndex {
public:
    explicit CConsumableItemIndex(const CSiteDesignSet& set);
    CEquipment* Find(int32_t id) const;

private:
    void AddTree(CEquipment* item);
    std::unordered_map<int32_t, CEquipment*> m_items;
};
// The port a linked port leads to without a connection: its child port, or on
// a plug-in's slot-side port the slot it sits in.
CPort* ConsumableChildPort(const CPort& port);
// The item's own pool entry balance (CONID, POOLID); 0 without an entry.
double GetConsumableBalance(const CEquipment* item, int32_t conId, int32_t poolId);
