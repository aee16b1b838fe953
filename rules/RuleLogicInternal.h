#pragma once
// Shared by the interpreter's sources only: the per-depth work area, the
// bounded text operations on reserved buffers, and number reading and
// writing that neither allocates nor looks at the locale.

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/String.h"
#include "rules/RuleLogic.h"

namespace rules_detail {

// Reserves the buffer once; later edits within size-1 characters stay in it.
inline void Reserve(CString& s, int size) { s.str().reserve(size_t(size)); }

inline bool Assign(CString& dst, const wchar_t* src, int n, int size) {
    if (n < 0 || n > size - 1) return false;
    dst.str().assign(src, size_t(n));
    return true;
}
inline bool Assign(CString& dst, const CString& src, int size) {
    return Assign(dst, src.GetString(), src.GetLength(), size);
}

inline bool Replace(CString& s, int start, int length, const wchar_t* with, int n, int size) {
    if (start < 0 || length < 0 || start + length > s.GetLength()) return false;
    if (s.GetLength() - length + n > size - 1) return false;
    s.str().replace(size_t(start), size_t(length), with, size_t(n));
    return true;
}

inline void Erase(CString& s, int start, int length) {
    if (start < 0 || start >= s.GetLength() || length <= 0) return;
    s.str().erase(size_t(start), size_t(length));
}

inline bool Equals(const CString& s, const wchar_t* lit) { return wcscmp(s.GetString(), lit) == 0; }

inline bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Leading decimal integer: blanks, a sign, digits; stops at the first non-digit;
// no digits read 0; saturates at the 32-bit ends.
int32_t ReadInt32(const wchar_t* s);
// Base-detected (0x hex, leading 0 octal) 64-bit unsigned read; a '-' negates as
// the C library does; saturates at 2^64-1.
uint64_t ReadUInt64(const wchar_t* s);
// Leading floating-point number; 0 when there is none.
double ReadDouble(const wchar_t* s);

// The operator at s[i] (outside quotes) and its width, or 0.
int32_t OperatorAt(const wchar_t* s, int i, int n, int& width);
// One pair of enclosing double quotes removed.
void StripQuotes(CString& s);

// "%f", "%d", "%I64u" into a reserved buffer.
void WriteDouble(CString& out, double v);
void WriteInt(CString& out, int32_t v);
void WriteUInt64(CString& out, uint64_t v);
// A double turned into a 32-bit integer as the processor does: outside the
// range (or not a number) it is -2147483648.
int32_t ToInt32(double v);

// One fragment of a reference as the keyword tree matched it: the scope and
// field ids so far and the number after the keyword.
struct CReferenceStep {
    int32_t scope = 0;
    int32_t field = 0;
    int32_t number = 0;
    int32_t tag = 0;  // the number in brackets, when hasTag
    bool hasTag = false;
};

// The fragments of a reference that matched without an error, under one context kind.
struct CReferencePlan {
    int32_t context = 0;
    std::vector<CReferenceStep> steps;
};

// A reference inside an operand written without inner groups: the text before
// it starts at `from`, the reference spans [at, close].
struct CPlannedReference {
    int from = 0, at = 0, close = 0;
    bool planned = false;  // false: resolved from its text
    CReferencePlan plan;
};

// An operand of a group: literal spans of the plan's text and the results of
// inner groups, in order (child -1 marks a span [begin, end)).
struct COperandPiece {
    int begin = 0, end = 0;
    int child = -1;
};
struct COperandPlan {
    std::vector<COperandPiece> pieces;
    bool literal = true;   // no inner result: the references below are known
    bool hasDollar = false;
    std::vector<CPlannedReference> references;
    int tail = 0;          // the text after the last reference
};

struct CGroupPlan {
    std::vector<COperandPlan> operands;
    std::vector<int32_t> operators;
    int literalLength = 0;  // characters of the group not from inner results
    int open = 0, close = 0;  // the parentheses in the plan's text
    bool outermost = false;
    bool overflow = false;    // more operands than the table holds
};

struct CTextPlan;

// A clause of a condition: [begin, end) of its text, the separator before it
// ('&', '|', or 0 for the first) and the kept entry of the clause's own text.
struct CClauseSpan {
    int begin = 0, end = 0;
    wchar_t joiner = 0;
    CTextPlan* plan = nullptr;
};

// What a text gives before it meets the item: the outcome of the expansion
// steps that read only the text, and its groups in evaluation order.
struct CTextPlan {
    bool usable = false;  // false: a function, "$COREPN$" or ")UP$", expanded from the text each time
    int prepared = 0;     // CRuleLogic::Prepared
    int enclosed = 0;     // CRuleLogic::Enclosed
    uint32_t effectFlags = 0;
    int roundingMode = 0;
    bool optionMarker = false, tagMarker = false;
    std::wstring text;    // the text as the evaluator starts on it
    bool structured = false;  // the groups below replay the parenthesis loop
    std::vector<CGroupPlan> groups;
    std::vector<int> groupAt;  // per character: the group whose '(' stands there, or -1

    // As a clause: whether it holds "$FREEFORM$" or "$UMOD$".
    bool clauseWords = false;
    // As a condition: its clauses, once cut.
    bool split = false;
    std::vector<CClauseSpan> clauses;
    // As an effect list: its statements, once cut.
    bool listSplit = false;
    std::vector<CClauseSpan> statements;
    // As a statement: 1 a plain assignment, as below; 2 run from its text; 0 not yet looked at.
    int statementKind = 0;
    int targetBegin = 0, targetEnd = 0, expressionBegin = 0, expressionEnd = 0;
    bool targetPlanned = false;
    CReferencePlan target;
    CTextPlan* expression = nullptr;
};

struct CTextHash {
    using is_transparent = void;
    size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>{}(s); }
};
struct CTextEqual {
    using is_transparent = void;
    bool operator()(std::wstring_view a, std::wstring_view b) const { return a == b; }
};
struct CTextCache {
    std::unordered_map<std::wstring, std::unique_ptr<CTextPlan>, CTextHash, CTextEqual> plans;
};

}  // namespace rules_detail

struct CRuleLogic::CWorkspace {
    CWorkspace();
    explicit CWorkspace(CRuleLogic& owner);  // depth 0 uses the interpreter's tables

    CString text;        // the entry point's own copy of its text
    CString clause;      // a clause or a statement
    CString target;
    CString expression;
    CString result;
    CString group;
    CString resolved;
    CString reference;
    CString value;
    CString scratch;
    CString call;        // the rule function being replaced, and its value
    CString callValue;
    CString countList;   // a $COUNT( call's list, taken literally
    std::vector<rules_detail::CClauseSpan> clauses;  // of a condition that is not kept
    std::vector<CString> groupResults;  // a plan's finished groups, each reserved to kGroupSize
    bool pristine[kMaxOperands] = {};   // an operand still as the plan wrote it
    CString* operands = nullptr;
    int32_t* operators = nullptr;
    std::unique_ptr<CString[]> ownOperands;
    std::unique_ptr<int32_t[]> ownOperators;

private:
    void ReserveTexts();
};
