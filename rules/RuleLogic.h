#pragma once
// The interpreter of the catalog's rule language. Rule texts are rewritten in
// place (functions, keywords, references replaced) until a plain expression is
// left, which a five-pass operator evaluator reduces over texts. One instance
// per process lives in the application object.
// Members are defined in RuleLogic.cpp, RuleLogicExpression.cpp (the operator
// evaluator), RuleLogicContext.cpp, RuleReferences.cpp (references and fields),
// RuleFunctions.cpp and KeywordTree.cpp.
//
// Every working text sits in a buffer reserved once (1024 wide characters, a
// group 512, a memory cell 128) and every copy into one is bounds-checked, so
// evaluating an expression allocates nothing after the first use.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/String.h"

class CEquipment;
class CProperty;
class CPort;
class CSite;
class CPath;
class CSystem;
class CDesignEffort;

namespace rules_detail {
struct CReferenceStep;
struct CReferencePlan;
struct COperandPlan;
struct CGroupPlan;
struct CClauseSpan;
struct CTextPlan;
struct CTextCache;
}  // namespace rules_detail

// Effect keywords taken out of an expanded text; they travel with the value.
constexpr uint32_t RULE_EFFECT_HIDE = 0x1;
constexpr uint32_t RULE_EFFECT_LOCK = 0x2;
constexpr uint32_t RULE_EFFECT_NOCHANGE = 0x4;
constexpr uint32_t RULE_EFFECT_GRAYOPT = 0x8;  // also "$DISABLE$"
constexpr uint32_t RULE_EFFECT_HIDEOPT = 0x10;
constexpr uint32_t RULE_EFFECT_LABEL = 0x20;
constexpr uint32_t RULE_EFFECT_TOOLTIP = 0x40;
constexpr uint32_t RULE_EFFECT_MINVAL = 0x80;
constexpr uint32_t RULE_EFFECT_MAXVAL = 0x100;
constexpr uint32_t RULE_EFFECT_POSAFT = 0x200;

// Context kinds: where a reference without a scope word starts.
constexpr int32_t RULE_CONTEXT_ITEM = 0;
constexpr int32_t RULE_CONTEXT_SYSTEM = 1;
constexpr int32_t RULE_CONTEXT_DESIGN = 2;
constexpr int32_t RULE_CONTEXT_SITE = 4;
constexpr int32_t RULE_CONTEXT_PATH = 8;
constexpr int32_t RULE_CONTEXT_ORG = 16;

// Modes of a field access and of an effect run.
constexpr int RULE_MODE_READ = 1;
constexpr int RULE_MODE_APPLY = 2;
constexpr int RULE_MODE_RESTORE = 3;

// Iteration control word bits (the low byte is the number CHLDDOM/PLUGDOM use).
constexpr uint32_t RULE_ITER_SLOT_PORT = 0x400;
constexpr uint32_t RULE_ITER_FOR_EACH = 0x800;

// Operator codes of a group.
enum RuleOperator : int32_t {
    RULE_OP_ADD = 1,
    RULE_OP_SUB = 2,
    RULE_OP_DIV = 3,
    RULE_OP_MUL = 4,
    RULE_OP_POW = 5,
    RULE_OP_LT = 6,
    RULE_OP_LE = 7,
    RULE_OP_GT = 8,
    RULE_OP_GE = 9,
    RULE_OP_EQ = 10,
    RULE_OP_NE = 11,
    RULE_OP_OR = 12,
    RULE_OP_AND = 13,
    RULE_OP_NOT = 14,
    RULE_OP_COMPL = 15,
    RULE_OP_BITOR = 16,
    RULE_OP_BITAND = 17,
    RULE_OP_NOCOMMON = 19,
};

// One row of the keyword tree.
struct CRuleKeyword {
    int32_t m_nId = 0;
    int32_t m_nFirstChild = 0;
    int32_t m_nEndChild = 0;
    wchar_t m_szName[70] = {};
};

class CRuleLogic {
public:
    static constexpr int kTextSize = 1024;   // working texts: 1023 characters
    static constexpr int kGroupSize = 512;   // a group and each operand: 511
    static constexpr int kMaxOperands = 128;
    static constexpr int kCellSize = 128;    // a memory cell: 127
    static constexpr int kKeywordRows = 170;
    // Entry points nested deeper than this are refused (a rule loop in the data).
    static constexpr int kMaxCallDepth = 64;

    CRuleLogic();
    virtual ~CRuleLogic();
    CRuleLogic(const CRuleLogic&) = delete;
    CRuleLogic& operator=(const CRuleLogic&) = delete;

    // Entry points. A null item leaves the item-bound scopes empty.
    bool EvaluateCondition(const CString& condition, CEquipment* item, int32_t ruleId);
    void ApplyEffects(const CString& effects, CEquipment* item, int32_t ruleId, int mode);
    bool RunRule(const CString& condition, const CString& effects, CEquipment* item, int32_t ruleId);
    CString EvaluateToText(const CString& text, CEquipment* item, int32_t ruleId, bool keepInCell1, bool keepInCell2);
    // The same into the caller's buffer (which then need not allocate).
    void EvaluateToText(const CString& text, CEquipment* item, int32_t ruleId, bool keepInCell1, bool keepInCell2,
                        CString& value);

    // Internal operations; the reference and function code calls them too.
    void SetContext(CEquipment* item);
    bool EvaluateClause(CString& clause, CEquipment* item);
    void ExecuteAssignment(CString& statement, int mode, CEquipment* item);
    // False when a text passed its limit; the result is then "ERROR".
    bool ExpandAndEvaluate(CString& text, CString& result, bool roundingAllowed);
    bool EvaluateExpression(CString& text, CString& result, int roundingMode);
    bool EvaluateGroup(CString& group, int roundingMode);
    bool ResolveOperand(CString& operand);
    bool ApplyOperator(CString& left, CString& right, int32_t op);

    // The first call of a rule function: from its opening text to the first ")$"
    // after it, both searched plainly. False when there is none.
    static bool ExtractFunctionCall(const CString& text, const wchar_t* opening, int& start, int& length);
    // Replaces length characters at start by the value; false (text unchanged)
    // when the result would pass the working-text limit.
    static bool ReplaceSpan(CString& text, int start, int length, const wchar_t* value, int valueLength);

    // Keyword tree, references and object fields.
    // Matches one fragment in rows [firstRow, endRow), which become the matched
    // row's children; the number after the name, or -1 when nothing matched.
    int LookupKeyword(const CString& fragment, int& scopeId, int& fieldId, int& firstRow, int& endRow);
    CObject* ResolveReference(const CString& reference, int& scopeId, int& fieldId);
    // Mode 1 reads into value; any other mode writes value.
    void AccessField(const CString& reference, CString& value, int mode);

    // Rule functions: the value of one call (kind is the index of its opening
    // text in kFunctionOpenings). False for a malformed call, which stays.
    bool EvaluateFunctionCall(int kind, const CString& call, CString& value);
    // Runs the parts list of a free-form "$PASTE(" statement.
    void RunPaste(const CString& list);

    // $COUNT( over the context's site (scope 6: every site), a site with its
    // cache, a site, and one item with its plug-ins; resultBits collects the
    // state keys of flag 0x100000.
    double CountAll(const CString& list, uint32_t flags, uint32_t& resultBits);
    double CountInSiteCached(CSite* site, const CString& list, uint32_t flags, uint32_t& resultBits);
    double CountInSite(CSite* site, const CString& list, uint32_t flags, uint32_t& resultBits);
    double CountInItem(CEquipment* item, const CString& list, uint32_t flags, uint32_t& resultBits, bool isPlugin);
    // $PORTCOUNT( over the current object's own ports; 0 when the call cannot be split.
    int32_t CountPorts(const CString& call);

    // "Object ... does not exist" with the error icon, while the echo switch is on.
    void ReportMissingObject(const CString& reference);

    // Puts the interpreter back to its state after construction.
    void Reset();

    // What the interpreter keeps per rule text (its tokens and structure, never
    // item data) is bounded; it is dropped when the catalog's rules are reloaded.
    static constexpr size_t kMaxCachedTexts = 4096;
    void ClearTextCache();
    size_t CachedTextCount() const;
    // Off: every text is expanded and evaluated from its words (tests compare both).
    void EnableTextCache(bool on);

    static const wchar_t* const kFunctionOpenings[7];

    // The data of the interpreter, in the order of its record.
    int32_t m_nContext = RULE_CONTEXT_ITEM;
    uint32_t m_dwIterationControl = 0;
    CString m_strRuleKind;
    int32_t m_nRowCount = kKeywordRows;
    CRuleKeyword m_keywords[kKeywordRows];
    CObject* m_pOrganization = nullptr;
    CObject* m_pPrint = nullptr;
    CSystem* m_pSystem = nullptr;
    CDesignEffort* m_pDesign = nullptr;
    CPath* m_pPath = nullptr;
    CSite* m_pSite = nullptr;
    CEquipment* m_pContainer = nullptr;
    CEquipment* m_pItem = nullptr;
    CObject* m_pObject = nullptr;
    CPort* m_pPort = nullptr;
    CObject* m_pRecord = nullptr;
    CProperty* m_pChangedProperty = nullptr;
    uint8_t m_bEcho = 0;
    uint8_t m_bOptionMarker = 0;
    uint8_t m_bTagMarker = 0;
    uint32_t m_dwEffectFlags = 0;
    int32_t m_nSubItem = 0;
    int32_t m_nIterationIndex = 0;
    uint8_t m_bSetGroup = 0;
    uint8_t m_bTrueCondition = 0;
    CString m_szMemory1;  // reserved to kCellSize
    CString m_szMemory2;
    CString m_szOperands[kMaxOperands];  // each reserved to kGroupSize
    int32_t m_nOperators[kMaxOperands] = {};

    // What the last walk left besides the object.
    int32_t m_nRefNumber = 0;  // the number after the last keyword
    int32_t m_nRefTag = 0;     // the number in brackets (PTAG[t])

private:
    struct CWorkspace;
    class CCallScope;
    struct CSavedState;

    CWorkspace& Work() { return *m_pWork; }

    void BuildKeywordTree();
    // The first row of the range whose name starts the fragment, or -1.
    int MatchKeyword(const wchar_t* fragment, int firstRow, int endRow) const;
    CWorkspace* WorkspaceAt(int depth);

    bool ConditionImpl(const wchar_t* text, int length, CEquipment* item, int32_t ruleId, bool keepText);
    static void SplitCondition(const CString& text, std::vector<rules_detail::CClauseSpan>& clauses);
    bool EvaluateClause(CString& clause, CEquipment* item, rules_detail::CTextPlan* plan);
    void ExecuteAssignment(CString& statement, int mode, CEquipment* item, rules_detail::CTextPlan* plan);
    void PlanStatement(rules_detail::CTextPlan& plan, const CString& statement);
    bool ExpandAndEvaluate(CString& text, CString& result, bool roundingAllowed, const rules_detail::CTextPlan* plan);
    void EffectsImpl(const wchar_t* text, int length, CEquipment* item, int32_t ruleId, int mode);
    bool RunRuleImpl(const CString& condition, const CString& effects, CEquipment* item, int32_t ruleId, int& budget,
                     bool setGroup);
    void EvaluateToTextImpl(const CString& text, CEquipment* item, int32_t ruleId, bool keep1, bool keep2,
                            CString& value);

    // Pieces of the expansion.
    bool ExpandFunctions(CString& text);
    bool ExpandCorePartNumber(CString& text);
    void ReplaceEditionTokens(CString& text);
    void TakeEffectKeywords(CString& text);
    void RemoveMarkers(CString& text, const CString& marker, bool setOption, bool setTag);
    // Steps 4 to 8 of the expansion, which read only the text.
    enum class Prepared { Evaluate, Rack, FlagsOnly };
    Prepared PrepareExpansion(CString& text, int& roundingMode);
    // The markers and the enclosing of an expression; false when there is nothing to evaluate.
    enum class Enclosed { Ready, Empty, TooLong };
    Enclosed PrepareExpression(CString& text);
    bool EvaluateRounded(CString& text, CString& result, bool roundingAllowed, int mode,
                         const rules_detail::CTextPlan* plan);
    // The parenthesis loop over a prepared text.
    bool EvaluateGroups(CString& text, CString& result, int roundingMode);
    bool ReduceGroup(CString& group, int count, int roundingMode, const rules_detail::CGroupPlan* plan);
    bool ResolveSlot(int slot, const rules_detail::CGroupPlan* plan, bool* pristine);
    bool ResolveReferences(CString& operand, const rules_detail::COperandPlan* plan);

    // Plans of texts.
    // The kept entry of a text, made on first use; null when the cache is off or full.
    rules_detail::CTextPlan* EntryFor(std::wstring_view text);
    void BuildPlan(const CString& text, rules_detail::CTextPlan& plan);
    void BuildGroups(rules_detail::CTextPlan& plan);
    bool EvaluatePlanned(const rules_detail::CTextPlan& plan, CString& text, CString& result, int roundingMode);
    void ReleaseTextCache();

    // Project data the context and the set groups read.
    void ComputeContext(CEquipment* item);
    static CSite* SiteOf(CEquipment* item);
    static CObject* PropertyObject(CProperty* property);
    static bool PartNumberOf(CEquipment* item, CString& text);
    static void ApplySpecialPropertiesOf(CEquipment* item);
    static void SetGroupMembers(CEquipment* item, int32_t id, std::vector<int32_t>& ids);

    void ShowEcho(const wchar_t* text, uint32_t style);

    // A function's argument evaluated as an expression in buffers of its own,
    // leaving the text being rewritten alone; false past a limit ("ERROR").
    bool EvaluateArgument(const wchar_t* text, int length, CString& value);
    bool EvaluateLook(const CString& call, CString& value);
    bool EvaluateCount(const CString& call, CString& value);
    bool EvaluateInList(const CString& arguments, CString& value);
    bool EvaluateTokenValue(const CString& arguments, CString& value);
    bool EvaluateItemState(const CString& arguments, CString& value);

    // The field operations after a reference is resolved.
    bool IsSilentMiss(const CString& reference, int scope) const;
    // The keyword walk, in pieces a plan of the text can replay.
    static void ReferenceText(const CString& reference, int& begin, int& end);
    CObject* BeginReference(int& scopeId, int& fieldId);
    bool ParseFragment(const wchar_t* text, int& pos, int end, int& first, int& last,
                       rules_detail::CReferenceStep& step, bool quiet, bool& lastFragment);
    CObject* ApplyReferenceStep(const rules_detail::CReferenceStep& step, CObject* object);
    CEquipment* ItemAt(CObject* object) const;
    bool MatchFragment(const CString& fragment, int& scopeId, int& fieldId, int& firstRow, int& endRow,
                       int& number) const;
    bool PlanReference(const CString& reference, rules_detail::CReferencePlan& plan);
    CObject* WalkReference(const rules_detail::CReferencePlan& plan, int& scopeId, int& fieldId);
    void AccessPlanned(const CString& reference, const rules_detail::CReferencePlan* plan, CString& value, int mode);
    void PropertyField(int field, int scope, CString& value, int mode);
    void PortField(int field, CString& value, int mode);
    void ObjectField(int field, int scope, CObject* object, CString& value, int mode);

    uint8_t m_bRefParseError = 0;
    CProperty* m_pRefProperty = nullptr;  // the property of the option reached
    CEquipment* m_pRefOwner = nullptr;    // the item whose property was reached
    // The ids the cached container and path were found by.
    int32_t m_nContextContainerId = 0;
    int32_t m_nContextExtLinkId = 0;

    std::unique_ptr<rules_detail::CTextCache> m_pTexts;
    bool m_bTextCache = true;
    bool m_bClearPending = false;

    std::vector<std::unique_ptr<CWorkspace>> m_workspaces;
    CWorkspace* m_pWork = nullptr;
    int m_nCallDepth = 0;
};
