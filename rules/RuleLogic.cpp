// The entry points of the rule interpreter: conditions, effect lists, rules
// with an else-part and set groups, and values as text.

#include "rules/RuleLogic.h"

#include <cwchar>

#include "foundation/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "project/Equipment.h"
#include "rules/RuleLogicInternal.h"

using namespace rules_detail;

namespace {

// Doubles as the closing separator that EffectsImpl appends, so its five characters are taken off
// the longest effect list allowed there.
const CString kAnd(L"$AND$");
const CString kEquals(L"=");

// A for-each statement ends with the first number that finds no object; this
// only stops a run whose objects never run out.
constexpr int kMaxForEachRuns = 65536;
// Set-group runs of one rule, which multiply with every token of the condition.
constexpr int kMaxSetGroupRuns = 4096;

// The sub-item is the upper half of a rule id. The cast to unsigned makes the shift fill with
// zeros: 0x00030012 gives 3, and -1 gives 65535 instead of staying negative.
int32_t SubItemOf(int32_t ruleId) { return int32_t(uint32_t(ruleId) >> 16); }

}  // namespace

const wchar_t* const CRuleLogic::kFunctionOpenings[7] = {L"$LOOK(",    L"$COUNT(",  L"$PORTCOUNT(", L"$PARTID(",
                                                         L"$INLIST(",  L"$TOKVAL(", L"$ITEMSTATE("};

// ---------------------------------------------------------------------------
// Work areas and nesting

CRuleLogic::CWorkspace::CWorkspace() {
    // These areas own their arrays; the raw pointers set below let the evaluator use owned and
    // borrowed arrays alike.
    ownOperands = std::make_unique<CString[]>(kMaxOperands);
    ownOperators = std::make_unique<int32_t[]>(kMaxOperands);
    operands = ownOperands.get();
    operators = ownOperators.get();
    for (int i = 0; i < kMaxOperands; ++i) Reserve(operands[i], kGroupSize);
    ReserveTexts();
}

// Borrows the operand and operator arrays of the interpreter instead of allocating. The area must
// not outlive its owner, which holds because the owner keeps it in m_workspaces.
CRuleLogic::CWorkspace::CWorkspace(CRuleLogic& owner) {
    operands = owner.m_szOperands;
    operators = owner.m_nOperators;
    for (int i = 0; i < kMaxOperands; ++i) Reserve(operands[i], kGroupSize);
    ReserveTexts();
}

void CRuleLogic::CWorkspace::ReserveTexts() {
    for (CString* s : {&text, &clause, &target, &expression, &result, &reference, &value, &scratch, &call, &callValue, &countList})
        Reserve(*s, kTextSize);
    Reserve(group, kGroupSize);
    Reserve(resolved, kGroupSize);
}

// Builds the areas up to the wanted depth on first use. Index 0 borrows the interpreter's own
// arrays, deeper ones allocate theirs. The areas sit behind unique_ptr, so a growing vector moves
// the pointers and not the areas: the CWorkspace references held by outer calls stay valid while a
// nested call adds a depth.
CRuleLogic::CWorkspace* CRuleLogic::WorkspaceAt(int depth) {
    while (int(m_workspaces.size()) <= depth) {
        if (m_workspaces.empty())
            m_workspaces.push_back(std::make_unique<CWorkspace>(*this));
        else
            m_workspaces.push_back(std::make_unique<CWorkspace>());
    }
    return m_workspaces[size_t(depth)].get();
}

// What a nested entry point must give back to the call it runs inside.
struct CRuleLogic::CSavedState {
    // CCallScope fills this struct by position, so the order here must match its initializer list.
    // A new field has to be added in three places: here, in that list and in the restoring
    // destructor.
    int32_t subItem;
    uint8_t optionMarker, tagMarker;
    uint32_t effectFlags;
    int32_t iterationIndex;
    CEquipment* item;
    CObject* object;
    CPort* port;
    CObject* record;
    CPath* path;
    CSite* site;
    CEquipment* container;
    uint8_t setGroup, trueCondition;
};

// Entered by every entry point. The outermost call leaves the state as the
// rules describe it; a nested one (an effect that runs other rules) restores
// the per-call state of the call it interrupted and works in its own buffers.
class CRuleLogic::CCallScope {
public:
    // At kMaxCallDepth the constructor returns with nothing changed and Ok() false. Every entry
    // point tests Ok() before doing any work, which is what ends rules that run each other without
    // end.
    explicit CCallScope(CRuleLogic& logic) : m_logic(logic), m_previous(logic.m_pWork) {
        if (logic.m_nCallDepth >= kMaxCallDepth) return;
        // Has to be read before the depth is raised below; afterwards the outermost call would
        // look nested as well.
        m_nested = logic.m_nCallDepth > 0;
        // Plans are dropped only here, where none is in use.
        if (!m_nested && (logic.m_bClearPending || logic.CachedTextCount() >= kMaxCachedTexts))
            logic.ReleaseTextCache();
        if (m_nested) {
            m_saved = {logic.m_nSubItem,   logic.m_bOptionMarker, logic.m_bTagMarker, logic.m_dwEffectFlags,
                       logic.m_nIterationIndex, logic.m_pItem,    logic.m_pObject,    logic.m_pPort,
                       logic.m_pRecord,    logic.m_pPath,         logic.m_pSite,      logic.m_pContainer,
                       logic.m_bSetGroup,  logic.m_bTrueCondition};
        }
        // Uses the depth before it is raised, so the outermost call works in area 0, the first
        // nested one in area 1.
        logic.m_pWork = logic.WorkspaceAt(logic.m_nCallDepth);
        ++logic.m_nCallDepth;
        m_ok = true;
    }
    ~CCallScope() {
        // A refused call raised no depth and saved no state, so there is nothing to undo.
        if (!m_ok) return;
        --m_logic.m_nCallDepth;
        m_logic.m_pWork = m_previous;
        if (!m_nested) {
            // If a clear is pending when the outermost call ends, the plans go now, once no caller
            // can still hold a pointer to one.
            if (m_logic.m_bClearPending) m_logic.ReleaseTextCache();
            return;
        }
        // Gives the interrupted call its state back. The two memory cells are not among the saved
        // fields, so text a nested call stores there stays visible to the outer call.
        m_logic.m_nSubItem = m_saved.subItem;
        m_logic.m_bOptionMarker = m_saved.optionMarker;
        m_logic.m_bTagMarker = m_saved.tagMarker;
        m_logic.m_dwEffectFlags = m_saved.effectFlags;
        m_logic.m_nIterationIndex = m_saved.iterationIndex;
        m_logic.m_pItem = m_saved.item;
        m_logic.m_pObject = m_saved.object;
        m_logic.m_pPort = m_saved.port;
        m_logic.m_pRecord = m_saved.record;
        m_logic.m_pPath = m_saved.path;
        m_logic.m_pSite = m_saved.site;
        m_logic.m_pContainer = m_saved.container;
        m_logic.m_bSetGroup = m_saved.setGroup;
        m_logic.m_bTrueCondition = m_saved.trueCondition;
    }
    // A copy would lower the depth and restore the state a second time.
    CCallScope(const CCallScope&) = delete;
    CCallScope& operator=(const CCallScope&) = delete;

    bool Ok() const { return m_ok; }

private:
    CRuleLogic& m_logic;
    CWorkspace* m_previous;
    CSavedState m_saved{};
    bool m_nested = false;
    bool m_ok = false;
};

// ---------------------------------------------------------------------------
// Construction

CRuleLogic::CRuleLogic() : m_strRuleKind(L"rule") {
    BuildKeywordTree();
    Reserve(m_szMemory1, kCellSize);
    Reserve(m_szMemory2, kCellSize);
    // The internal operations work here when called outside an entry point.
    m_pWork = WorkspaceAt(0);
}

CRuleLogic::~CRuleLogic() = default;

// Puts the context, flags and memory cells back to their starting values. The call depth, the work
// areas and the cached plans are left alone, so texts already planned stay planned for the next
// use.
void CRuleLogic::Reset() {
    m_nContext = RULE_CONTEXT_ITEM;
    m_dwIterationControl = 0;
    m_strRuleKind = L"rule";
    m_pOrganization = m_pPrint = nullptr;
    m_pSystem = nullptr;
    m_pDesign = nullptr;
    m_pPath = nullptr;
    m_pSite = nullptr;
    m_pContainer = m_pItem = nullptr;
    m_pObject = m_pRecord = nullptr;
    m_pPort = nullptr;
    m_pChangedProperty = nullptr;
    m_bEcho = m_bOptionMarker = m_bTagMarker = 0;
    m_dwEffectFlags = 0;
    m_nSubItem = m_nIterationIndex = 0;
    m_bSetGroup = m_bTrueCondition = 0;
    m_szMemory1.Empty();
    m_szMemory2.Empty();
    m_nContextContainerId = m_nContextExtLinkId = 0;
}

// Without m_bEcho the message is dropped silently, so callers must not count on the user having
// seen it.
void CRuleLogic::ShowEcho(const wchar_t* text, uint32_t style) {
    if (m_bEcho) AfxMessageBox(text, style);
}

// With sub-item 3, reference X and kind "rule" the message reads: Object "SUB#3-X" referenced in
// rule does not exist and may have been deleted. Sub-item 0 drops the prefix, and an empty kind
// drops the "referenced in" part.
void CRuleLogic::ReportMissingObject(const CString& reference) {
    if (!m_bEcho) return;
    CString text(L"Object \"");
    if (m_nSubItem) text.AppendFormat(L"SUB#%d-", m_nSubItem);
    text += reference;
    text += L"\"";
    if (!m_strRuleKind.IsEmpty()) text += L" referenced in " + m_strRuleKind;
    text += L" does not exist and may have been deleted.";
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Conditions

bool CRuleLogic::EvaluateCondition(const CString& condition, CEquipment* item, int32_t ruleId) {
    // Nesting that is too deep counts as a condition that does not hold.
    CCallScope scope(*this);
    if (!scope.Ok()) return false;
    return ConditionImpl(condition.GetString(), condition.GetLength(), item, ruleId, true);
}

// Cuts the text into clauses, evaluates them in order and folds the results into one truth value.
// With keepText the cut is stored in the text's plan and reused; otherwise it lives in the work
// area for this call. The item, sub-item and markers are set up per call, so a caller needs no
// preparation beyond an open call scope.
bool CRuleLogic::ConditionImpl(const wchar_t* text, int length, CEquipment* item, int32_t ruleId, bool keepText) {
    // The constant condition returns before the sub-item, markers and flags are touched.
    // m_bTrueCondition records that the condition held by this constant and not by evaluation.
    if (length == 6 && wmemcmp(text, L"$TRUE$", 6) == 0) {
        m_bTrueCondition = 1;
        return true;
    }
    m_bTrueCondition = 0;
    m_nSubItem = SubItemOf(ruleId);
    m_bOptionMarker = m_bTagMarker = 0;
    m_dwEffectFlags = 0;

    CWorkspace& ws = Work();
    bool result = false;
    // An empty text, or one too long for the work buffer, gives false.
    if (length > 0 && length <= kTextSize - 1) {
        // The clauses of a kept text are known; any other text is cut here.
        CTextPlan* plan = keepText ? EntryFor(std::wstring_view(text, size_t(length))) : nullptr;
        const std::vector<CClauseSpan>* clauses = plan ? &plan->clauses : &ws.clauses;
        if (plan && !plan->split) {
            Assign(ws.text, text, length, kTextSize);
            SplitCondition(ws.text, plan->clauses);
            // The offsets found in the work copy fit the original text as well, since the copy is
            // identical. Each clause gets its own entry here, so later runs go straight to the
            // clause plans.
            for (CClauseSpan& clause : plan->clauses)
                clause.plan = EntryFor(std::wstring_view(text + clause.begin, size_t(clause.end - clause.begin)));
            // Set last, after the clauses and their entries are in place.
            plan->split = true;
        } else if (!plan) {
            Assign(ws.text, text, length, kTextSize);
            SplitCondition(ws.text, ws.clauses);
        }
        int value = 0;
        bool first = true;
        for (const CClauseSpan& clause : *clauses) {
            // Evaluation works on a copy because EvaluateClause may cut words out of it, while the
            // spans must go on matching the original text.
            Assign(ws.clause, text + clause.begin, clause.end - clause.begin, kTextSize);
            // There is no short circuit: later clauses are evaluated even when the outcome is
            // already settled, so whatever their evaluation does still happens.
            const int v = EvaluateClause(ws.clause, item, clause.plan) ? 1 : 0;
            if (first) {
                value = v;
                first = false;
            } else {
                // Strictly left to right: the fold is itself a clause '(p&v)' of two
                // digits, whose bit operator gives the digit it names.
                SetContext(item);
                m_bOptionMarker = m_bTagMarker = 0;
                m_dwEffectFlags = 0;
                // AND does not bind tighter than OR. For a $OR$ b $AND$ c with values 1, 0, 0 the
                // fold gives (1|0)&0 = 0, where the usual precedence would give 1.
                value = clause.joiner == L'&' ? (value & v) : (value | v);
            }
        }
        result = value != 0;
    }
    m_nSubItem = 0;
    return result;
}

// Clauses at each "$AND$" and "$OR$" outside quotes, with the separator before
// each. One pass reads them as the quote-aware search would, search after
// search: the quote state of a place is that of the whole text before it, and
// each search starts after the separator the last one found.
void CRuleLogic::SplitCondition(const CString& text, std::vector<CClauseSpan>& clauses) {
    // For (a)$AND$(b) the result is the span 0 to 3 without a joiner and the span 8 to 11 with
    // '&'. The joiner is the separator before a clause, so the first clause has none.
    clauses.clear();
    const wchar_t* s = text.GetString();
    const int n = text.GetLength();
    int pos = 0;
    wchar_t joiner = 0;
    bool quoted = false;
    for (int i = 0; i < n; ++i) {
        // The test against pos stops a separator from sharing the closing '$' of the one before.
        // In a$AND$OR$b the '$' at index 5 would start $OR$, but pos is already 6, so OR$b remains
        // as clause text.
        if (!quoted && i >= pos && s[i] == L'$') {
            int skip = 0;
            wchar_t next = 0;
            // The length is tested first so that the comparison cannot read past the end of the
            // text.
            if (i + 5 <= n && wmemcmp(s + i, L"$AND$", 5) == 0) {
                skip = 5;
                next = L'&';
            } else if (i + 4 <= n && wmemcmp(s + i, L"$OR$", 4) == 0) {
                skip = 4;
                next = L'|';
            }
            if (skip) {
                clauses.push_back({pos, i, joiner, nullptr});
                joiner = next;
                pos = i + skip;
            }
        }
        // A quote right after a backslash does not open or close a quoted part. Only one character
        // back is looked at.
        if (s[i] == L'"' && (i == 0 || s[i - 1] != L'\\')) quoted = !quoted;
    }
    // The remainder is added even when empty, so there is at least one clause, and a text that
    // ends in a separator gets an empty last clause.
    clauses.push_back({pos, n, joiner, nullptr});
}

bool CRuleLogic::EvaluateClause(CString& clause, CEquipment* item) {
    return EvaluateClause(clause, item, EntryFor(std::wstring_view(clause.GetString(), size_t(clause.GetLength()))));
}

// A clause holds when its value, read as an integer, is not zero. Failure to expand or evaluate
// counts as false. The clause buffer may be changed, so callers pass a copy.
bool CRuleLogic::EvaluateClause(CString& clause, CEquipment* item, CTextPlan* plan) {
    SetContext(item);
    // Markers belong to the clause that holds them.
    m_bOptionMarker = m_bTagMarker = 0;
    CWorkspace& ws = Work();
    // A plan without clauseWords skips the searches for the special words below and evaluates at
    // once.
    if (plan && !plan->clauseWords) return ExpandAndEvaluate(clause, ws.result, false, plan) &&
                                           ReadInt32(ws.result.GetString()) != 0;
    const int freeForm = clause.Find(L"$FREEFORM$");
    if (freeForm >= 0) Erase(clause, freeForm, 11);
    const int umod = clause.Find(L"$UMOD$");
    if (umod >= 0) {
        // The reference is the text between the opening parenthesis, if there is one, and the
        // word: (X$UMOD$) asks about X. What follows the word is ignored.
        const int from = clause.GetLength() > 0 && clause[0] == L'(' ? 1 : 0;
        Assign(ws.reference, clause.GetString() + from, umod > from ? umod - from : 0, kTextSize);
        int scopeId = 0, fieldId = 0;
        CObject* named = ResolveReference(ws.reference, scopeId, fieldId);
        // Points the current object back at the item, so that nothing the lookup selected carries
        // over to later evaluation.
        m_pObject = m_pItem;
        return m_pChangedProperty && named == PropertyObject(m_pChangedProperty);
    }
    if (!ExpandAndEvaluate(clause, ws.result, false)) return false;
    return ReadInt32(ws.result.GetString()) != 0;
}

// ---------------------------------------------------------------------------
// Effects

void CRuleLogic::ApplyEffects(const CString& effects, CEquipment* item, int32_t ruleId, int mode) {
    CCallScope scope(*this);
    if (!scope.Ok()) return;
    EffectsImpl(effects.GetString(), effects.GetLength(), item, ruleId, mode);
}

// Cuts the list at unquoted separators and runs the statements in order, each on a fresh copy in
// the clause buffer. A statement that fails does not stop the ones after it. The caller must have
// opened a call scope.
void CRuleLogic::EffectsImpl(const wchar_t* text, int length, CEquipment* item, int32_t ruleId, int mode) {
    m_bOptionMarker = m_bTagMarker = 0;
    m_nIterationIndex = 0;
    m_nSubItem = SubItemOf(ruleId);
    CWorkspace& ws = Work();
    // The limit leaves room for the closing separator. A longer list is not run at all, not even
    // in part.
    if (length >= 0 && length <= kTextSize - 1 - kAnd.GetLength()) {
        CTextPlan* plan = EntryFor(std::wstring_view(text, size_t(length)));
        const std::vector<CClauseSpan>* statements = plan ? &plan->statements : &ws.clauses;
        if (!plan || !plan->listSplit) {
            // The list is closed by one more separator, so the last statement ends like the others.
            Assign(ws.text, text, length, kTextSize - kAnd.GetLength());
            ws.text += kAnd;
            std::vector<CClauseSpan>& cut = plan ? plan->statements : ws.clauses;
            cut.clear();
            int pos = 0;
            for (int sep = FindUnquoted(ws.text, kAnd, pos); sep >= 0; sep = FindUnquoted(ws.text, kAnd, pos)) {
                cut.push_back({pos, sep, 0, nullptr});
                pos = sep + kAnd.GetLength();
            }
            if (plan) plan->listSplit = true;
        }
        for (size_t i = 0; i < statements->size(); ++i) {
            const CClauseSpan& span = (*statements)[i];
            const wchar_t* statement = text + span.begin;
            const int n = span.end - span.begin;
            // ExecuteAssignment takes the last character for a closing parenthesis, so a bare
            // $X$=5 becomes ($X$=5); otherwise its value would lose the final digit.
            const bool enclose = n == 0 || statement[0] != L'(';
            int runs = 0;
            // A statement repeats while its run leaves m_nIterationIndex non-zero. The text is
            // copied again for each run because execution can change the buffer.
            do {
                // Two characters are held back when the parentheses still have to be added.
                bool fits = Assign(ws.clause, statement, n, kTextSize - (enclose ? 2 : 0));
                if (!fits) break;  // too long: dropped
                if (enclose) {
                    ws.clause.str().insert(size_t(0), 1, L'(');
                    ws.clause.str().push_back(L')');
                }
                // The statement's own entry, found once per kept list.
                CTextPlan* own = nullptr;
                if (plan) {
                    CClauseSpan& kept = plan->statements[i];
                    if (!kept.plan)
                        kept.plan = EntryFor(std::wstring_view(ws.clause.GetString(), size_t(ws.clause.GetLength())));
                    own = kept.plan;
                } else {
                    own = EntryFor(std::wstring_view(ws.clause.GetString(), size_t(ws.clause.GetLength())));
                }
                m_dwEffectFlags = 0;
                ExecuteAssignment(ws.clause, mode, item, own);
            } while (m_nIterationIndex != 0 && ++runs < kMaxForEachRuns);
            // A for-each stopped by the run limit would otherwise hand its index to the next
            // statement.
            m_nIterationIndex = 0;
        }
    }
    m_nSubItem = 0;
}

void CRuleLogic::ExecuteAssignment(CString& statement, int mode, CEquipment* item) {
    ExecuteAssignment(statement, mode, item,
                      EntryFor(std::wstring_view(statement.GetString(), size_t(statement.GetLength()))));
}

// An assignment without "$FREEFORM$" whose target and expression are where they
// were: the kept statement knows both and the walk of its target.
void CRuleLogic::PlanStatement(CTextPlan& plan, const CString& statement) {
    plan.statementKind = 2;
    if (statement.Find(L"$FREEFORM$") >= 0) return;
    const int equals = FindUnquoted(statement, kEquals, 0);
    if (equals < 0) return;
    const int from = statement.GetLength() > 0 && statement[0] == L'(' ? 1 : 0;
    // Leaves out the closing parenthesis. In ($X$=5) the '=' is at index 4 and the length is 7, so
    // the expression has 7 - 1 - 5 = 1 character, the 5.
    const int length = statement.GetLength() - 1 - (equals + 1);
    if (equals < from || equals - from > kTextSize - 1 || length <= 0 || length > kTextSize - 1) return;
    CString target = statement.Mid(from, equals - from);
    if (target.Find(L'$') < 0) return;
    plan.targetBegin = from;
    plan.targetEnd = equals;
    plan.expressionBegin = equals + 1;
    plan.expressionEnd = equals + 1 + length;
    plan.expression =
        EntryFor(std::wstring_view(statement.GetString() + plan.expressionBegin, size_t(length)));
    const int sg = target.Find(L"SG-PROP");
    if (sg >= 0) Erase(target, sg, 3);  // as the field access reads it
    plan.targetPlanned = PlanReference(target, plan.target);
    // Raised to 1 only after the offsets, the expression entry and the target are filled in, as
    // the fast route relies on them without checking.
    plan.statementKind = 1;
}

// The expression is evaluated before the target is accessed, on both routes. If evaluation fails,
// the method returns and the assignment does not happen.
void CRuleLogic::ExecuteAssignment(CString& statement, int mode, CEquipment* item, CTextPlan* plan) {
    SetContext(item);
    // Markers belong to the statement that holds them.
    m_bOptionMarker = m_bTagMarker = 0;
    CWorkspace& ws = Work();
    if (plan && !plan->statementKind) PlanStatement(*plan, statement);
    // The stored offsets fit because the plan belongs to this exact statement text, parentheses
    // included; a plan from another text must not be passed in.
    if (plan && plan->statementKind == 1) {
        const wchar_t* s = statement.GetString();
        Assign(ws.target, s + plan->targetBegin, plan->targetEnd - plan->targetBegin, kTextSize);
        Assign(ws.expression, s + plan->expressionBegin, plan->expressionEnd - plan->expressionBegin, kTextSize);
        if (!ExpandAndEvaluate(ws.expression, ws.result, true, plan->expression)) return;  // past a limit: dropped
        AccessPlanned(ws.target, plan->targetPlanned ? &plan->target : nullptr, ws.result, mode);
        return;
    }

    const int freeForm = statement.Find(L"$FREEFORM$");
    if (freeForm >= 0) {
        Erase(statement, freeForm, 11);
        const int paste = statement.Find(L"$PASTE(");
        if (paste >= 0) {
            // The argument ends at the first ")$" after the opening, so it cannot contain that
            // pair itself.
            const int close = statement.Find(L")$", paste + 7);
            if (close >= 0) {
                Assign(ws.call, statement.GetString() + paste + 7, close - paste - 7, kTextSize);
                RunPaste(ws.call);
                Erase(statement, paste, close + 2 - paste);
                // Two characters or fewer can only be the enclosing parentheses, so the paste was
                // the whole statement.
                if (statement.GetLength() <= 2) return;
            }
        }
        if (FindUnquoted(statement, kEquals, 0) < 0) {
            // Evaluated for what its references and functions do; the value is dropped.
            const int n = statement.GetLength() - 2;
            Assign(ws.expression, statement.GetString() + 1, n > 0 ? n : 0, kTextSize);
            ExpandAndEvaluate(ws.expression, ws.result, true);
            return;
        }
    }

    const int equals = FindUnquoted(statement, kEquals, 0);
    if (equals < 0) {
        ShowEcho(L"ERROR: Invalid Assignment Operator in Effect Statement", MB_OK);
        return;
    }
    const int from = statement.GetLength() > 0 && statement[0] == L'(' ? 1 : 0;
    // A target must contain at least one '$'; plain text before the '=' is refused.
    if (equals < from || !Assign(ws.target, statement.GetString() + from, equals - from, kTextSize) ||
        ws.target.Find(L'$') < 0) {
        ShowEcho(L"ERROR: No Target Specified in Effect Statement", MB_OK);
        return;
    }
    const int length = statement.GetLength() - 1 - (equals + 1);
    if (length <= 0) {
        ShowEcho(L"ERROR: Empty rule statement.", MB_OK);
        return;
    }
    Assign(ws.expression, statement.GetString() + equals + 1, length, kTextSize);
    if (!ExpandAndEvaluate(ws.expression, ws.result, true)) return;  // past a limit: dropped
    AccessField(ws.target, ws.result, mode);
}

// ---------------------------------------------------------------------------
// Rules with an else-part and set groups

bool CRuleLogic::RunRule(const CString& condition, const CString& effects, CEquipment* item, int32_t ruleId) {
    // True means that an effect list was run, the else-part included. False means the condition
    // failed without an else-part, or that nesting or the run budget was used up.
    CCallScope scope(*this);
    if (!scope.Ok()) return false;
    int budget = kMaxSetGroupRuns;
    return RunRuleImpl(condition, effects, item, ruleId, budget, false);
}

bool CRuleLogic::RunRuleImpl(const CString& condition, const CString& effects, CEquipment* item, int32_t ruleId,
                             int& budget, bool setGroup) {
    // The budget is shared by reference across the recursion, and the calls that only expand a
    // token count too. Two tokens with three members each cost 1 + 3 + 9 = 13 runs. Once it is
    // spent, the remaining members are skipped.
    if (--budget < 0) return false;
    const int token = condition.Find(L"SG-PROP");
    if (token < 0) {
        // A set group's texts differ per member: only their clauses are kept.
        const bool holds = ConditionImpl(condition.GetString(), condition.GetLength(), item, ruleId, !setGroup);
        // For A$ELSE$B the marker is at 1: the first part is the one character before it, the
        // else-part starts at 1 + 6 = 7. With set groups the choice is made per expanded
        // condition, so one member can run the first part and another the else-part.
        const int otherwise = effects.Find(L"$ELSE$");
        if (holds) {
            EffectsImpl(effects.GetString(), otherwise >= 0 ? otherwise : effects.GetLength(), item, ruleId,
                        RULE_MODE_APPLY);
            return true;
        }
        if (otherwise < 0) return false;
        EffectsImpl(effects.GetString() + otherwise + 6, effects.GetLength() - otherwise - 6, item, ruleId,
                    RULE_MODE_APPLY);
        return true;
    }

    // '$SG-PROP<n>$' or '$SG-PROPC<n>$': run once per member of group n.
    int begin = token;
    // Goes back to the nearest '$', so the whole token is replaced, along with anything between
    // that '$' and the word. Without one, the replacement starts at the word itself.
    for (int i = token - 1; i >= 0; --i) {
        if (condition[i] == L'$') {
            begin = i;
            break;
        }
    }
    int digits = token + 7;
    const bool byCode = digits < condition.GetLength() && condition[digits] == L'C';
    if (byCode) ++digits;
    // In $SG-PROPC12$ the word starts at 1, the C is at 8 and the closing '$' at 11, so group 12
    // is read and the text resumes at 12. Member 7 turns the token into $PROPC7$. Without a
    // closing '$' the rest of the condition is replaced.
    const int close = condition.Find(L'$', token + 7);
    const int end = close >= 0 ? close + 1 : condition.GetLength();
    const int32_t group = ReadInt32(condition.GetString() + digits);

    // The ids are collected before the first run, so effects that alter the group do not disturb
    // this loop.
    std::vector<int32_t> members;
    SetGroupMembers(item, group, members);
    // One buffer per token for all its members; the clauses that come back
    // unchanged are planned texts already.
    CString next, number;
    next.str().reserve(size_t(condition.GetLength()) + 24);
    number.str().reserve(16);
    bool any = false;
    for (int32_t id : members) {
        WriteInt(number, id);
        std::wstring& text = next.str();
        text.assign(condition.GetString(), size_t(begin));
        text.append(byCode ? L"$PROPC" : L"$PROP");
        text.append(number.str());
        text.push_back(L'$');
        text.append(condition.GetString() + end, size_t(condition.GetLength() - end));
        // Only the condition is rewritten; the effects are passed on as they are. This token is
        // gone from the new text, so the recursion deals with the next one and ends when none is
        // left. Members are not cut short after a success.
        if (RunRuleImpl(next, effects, item, ruleId, budget, true)) any = true;
    }
    return any;
}

// ---------------------------------------------------------------------------
// Values as text

CString CRuleLogic::EvaluateToText(const CString& text, CEquipment* item, int32_t ruleId, bool keepInCell1,
                                   bool keepInCell2) {
    CString value;
    EvaluateToText(text, item, ruleId, keepInCell1, keepInCell2, value);
    return value;
}

void CRuleLogic::EvaluateToText(const CString& text, CEquipment* item, int32_t ruleId, bool keepInCell1,
                                bool keepInCell2, CString& value) {
    CCallScope scope(*this);
    if (!scope.Ok()) {
        value = L"ERROR";
        return;
    }
    EvaluateToTextImpl(text, item, ruleId, keepInCell1, keepInCell2, value);
}

// Sets up item and sub-item like a condition, evaluates, and hands out the text. A text that is
// too long or fails to evaluate yields ERROR, which also goes into the requested memory cells.
void CRuleLogic::EvaluateToTextImpl(const CString& text, CEquipment* item, int32_t ruleId, bool keep1, bool keep2,
                                    CString& value) {
    SetContext(item);
    m_bOptionMarker = m_bTagMarker = 0;
    m_nSubItem = SubItemOf(ruleId);
    CWorkspace& ws = Work();
    if (!Assign(ws.expression, text, kTextSize) || !ExpandAndEvaluate(ws.expression, ws.result, true))
        ws.result.str().assign(L"ERROR");
    // A memory cell takes at most kCellSize - 1 characters, so longer results are cut for the
    // cells, while the caller still gets the full text.
    const int kept = ws.result.GetLength() < kCellSize - 1 ? ws.result.GetLength() : kCellSize - 1;
    if (keep1) Assign(m_szMemory1, ws.result.GetString(), kept, kCellSize);
    if (keep2) Assign(m_szMemory2, ws.result.GetString(), kept, kCellSize);
    value.str().assign(ws.result.GetString(), size_t(ws.result.GetLength()));
    m_nSubItem = 0;
}

// A rule function's argument (rules/RuleFunctions.cpp), in the next depth's buffers.
bool CRuleLogic::EvaluateArgument(const wchar_t* text, int length, CString& value) {
    CCallScope scope(*this);
    if (!scope.Ok()) {
        value.str().assign(L"ERROR");
        return false;
    }
    CWorkspace& ws = Work();
    const bool ok = Assign(ws.expression, text, length, kTextSize) && ExpandAndEvaluate(ws.expression, ws.result, true);
    if (!ok) ws.result.str().assign(L"ERROR");
    // Copied out before the scope closes, because the next call at this depth reuses the result
    // buffer.
    value.str().assign(ws.result.GetString(), size_t(ws.result.GetLength()));
    return ok;
}
