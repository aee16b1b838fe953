// Plans of rule texts: what the expansion makes of a text before it reads the
// item (effect keywords, rounding, markers, the groups and their operands, the
// keyword walks of the references), kept per text and replayed against the
// item on each call with the results the text steps give.

#include <cwchar>

#include "base/MessageBox.h"
#include "foundation/TextUtil.h"
#include "rules/RuleLogic.h"
#include "rules/RuleLogicInternal.h"

using namespace rules_detail;

namespace {

const CString kDollar(L"$");

// Stands for the value of an inner group while the groups are planned: no
// quote, parenthesis, operator or '$', as a plain value.
constexpr wchar_t kInnerValue = L'x';

void SetText(CString& s, const wchar_t* lit) { s.str().assign(lit); }

// A value that, put back into the text, is read as the plan read its group:
// not empty (an empty one joins its neighbours), and nothing the parenthesis
// scan, the operator split or the reference search would see.
bool IsPlainValue(const CString& value) {
    if (value.IsEmpty()) return false;
    for (const wchar_t* p = value.GetString(); *p; ++p) {
        switch (*p) {
        case L'(': case L')': case L'"': case L'$': case L'\\': case L'+': case L'-': case L'/': case L'*':
        case L'^': case L'<': case L'>': case L'=': case L'!': case L'|': case L'&': case L'~':
            return false;
        default: break;
        }
    }
    return true;
}

struct SimChar {
    wchar_t c;
    int orig;   // position in the plan's text, or -1 for an inner value
    int child;  // the inner group, or -1
};

void AddPiece(COperandPlan& operand, const SimChar& c) {
    if (c.child >= 0) {
        operand.pieces.push_back({0, 0, c.child});
        operand.literal = false;
    } else if (!operand.pieces.empty() && operand.pieces.back().child < 0 && operand.pieces.back().end == c.orig) {
        ++operand.pieces.back().end;
    } else {
        operand.pieces.push_back({c.orig, c.orig + 1, -1});
    }
}

}  // namespace

void CRuleLogic::ClearTextCache() {
    if (m_nCallDepth > 0) {
        m_bClearPending = true;  // plans are in use: dropped when the outermost call ends
        return;
    }
    ReleaseTextCache();
}

void CRuleLogic::ReleaseTextCache() {
    m_bClearPending = false;
    if (m_pTexts) m_pTexts->plans.clear();
}

size_t CRuleLogic::CachedTextCount() const { return m_pTexts ? m_pTexts->plans.size() : 0; }

void CRuleLogic::EnableTextCache(bool on) {
    m_bTextCache = on;
    ClearTextCache();
}

CTextPlan* CRuleLogic::EntryFor(std::wstring_view text) {
    if (!m_bTextCache || text.empty()) return nullptr;
    if (!m_pTexts) m_pTexts = std::make_unique<CTextCache>();
    auto& plans = m_pTexts->plans;
    auto it = plans.find(text);
    if (it == plans.end()) {
        // Full: evaluated from the text until the outermost call starts afresh.
        if (plans.size() >= kMaxCachedTexts) return nullptr;
        CString written;
        written.str().assign(text);
        auto plan = std::make_unique<CTextPlan>();
        BuildPlan(written, *plan);
        plan->clauseWords = written.Find(L"$FREEFORM$") >= 0 || written.Find(L"$UMOD$") >= 0;
        it = plans.emplace(std::wstring(text), std::move(plan)).first;
    }
    return it->second.get();
}

void CRuleLogic::BuildPlan(const CString& text, CTextPlan& plan) {
    // Functions and the part number give texts that depend on the design.
    for (const wchar_t* opening : kFunctionOpenings)
        if (text.Find(opening) >= 0) return;
    if (text.Find(L"$COREPN$") >= 0 || text.Find(L")UP$") >= 0) return;

    // The same steps as a call makes, on a copy; the state they touch is the caller's.
    const uint32_t effectFlags = m_dwEffectFlags;
    const uint8_t optionMarker = m_bOptionMarker, tagMarker = m_bTagMarker;
    CString work(text);
    m_dwEffectFlags = 0;
    int mode = 0;
    const Prepared prepared = PrepareExpansion(work, mode);
    plan.prepared = int(prepared);
    plan.effectFlags = m_dwEffectFlags;
    plan.roundingMode = mode;
    if (prepared == Prepared::Evaluate) {
        m_bOptionMarker = m_bTagMarker = 0;
        const Enclosed enclosed = PrepareExpression(work);
        plan.enclosed = int(enclosed);
        plan.optionMarker = m_bOptionMarker != 0;
        plan.tagMarker = m_bTagMarker != 0;
        plan.text = work.str();
        if (enclosed == Enclosed::Ready) BuildGroups(plan);
    } else {
        plan.text = work.str();
    }
    m_dwEffectFlags = effectFlags;
    m_bOptionMarker = optionMarker;
    m_bTagMarker = tagMarker;
    plan.usable = true;
}

// Runs the parenthesis loop on the text with each group's value standing as
// one plain character, recording the groups in the order the loop takes them.
void CRuleLogic::BuildGroups(CTextPlan& plan) {
    const std::wstring& text = plan.text;
    std::vector<SimChar> sim;
    sim.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) sim.push_back({text[i], int(i), -1});
    plan.groupAt.assign(text.size(), -1);
    plan.groups.clear();
    std::wstring content;
    for (;;) {
        const int len = int(sim.size());
        int open = -1, close = -1;
        bool quoted = false;
        for (int i = 0; i < len; ++i) {
            const wchar_t c = sim[i].c;
            if (c == L'"') {
                quoted = !quoted;
            } else if (!quoted) {
                if (c == L'(') {
                    open = i;
                } else if (c == L')') {
                    close = i;
                    break;
                }
            }
        }
        if (open < 0 || close < 0) {
            // The text loop ends in "ERROR" after its groups: it runs as written.
            plan.groups.clear();
            plan.structured = false;
            return;
        }
        const int g = int(plan.groups.size());
        CGroupPlan group;
        group.open = sim[open].orig;
        group.close = sim[close].orig;
        group.outermost = open == 0 && close == len - 1;

        content.clear();
        for (int i = open + 1; i < close; ++i) {
            content.push_back(sim[i].c);
            if (sim[i].child < 0) ++group.literalLength;
        }
        const int n = int(content.size());
        group.operands.emplace_back();
        bool inQuotes = false;
        for (int i = 0; i < n;) {
            const wchar_t c = content[i];
            int width = 1;
            const int32_t op = inQuotes || c == L'"' ? 0 : OperatorAt(content.c_str(), i, n, width);
            if (c == L'"') inQuotes = !inQuotes;
            if (!op) {
                AddPiece(group.operands.back(), sim[open + 1 + i]);
                ++i;
                continue;
            }
            if (int(group.operators.size()) + 1 >= kMaxOperands) {
                group.overflow = true;
                break;
            }
            group.operators.push_back(op);
            group.operands.emplace_back();
            i += width;
        }
        for (COperandPlan& operand : group.operands) {
            if (!operand.literal || operand.pieces.empty()) continue;
            const COperandPiece& piece = operand.pieces.front();
            CString written;
            written.str().assign(text, size_t(piece.begin), size_t(piece.end - piece.begin));
            // The pairs the operand's own search finds.
            int at = FindUnquoted(written, kDollar, 0);
            operand.hasDollar = at >= 0;
            int pos = 0;
            while (at >= 0) {
                const int end = FindUnquoted(written, kDollar, at + 1);
                if (end < 0) break;
                CPlannedReference reference;
                reference.from = pos;
                reference.at = at;
                reference.close = end;
                CString name = written.Mid(at, end - at + 1);
                const int sg = name.Find(L"SG-PROP");
                if (sg >= 0) Erase(name, sg, 3);  // as the field access reads it
                reference.planned = PlanReference(name, reference.plan);
                operand.references.push_back(std::move(reference));
                pos = end + 1;
                at = FindUnquoted(written, kDollar, pos);
            }
            operand.tail = pos;
        }
        plan.groupAt[size_t(group.open)] = g;
        const bool last = group.outermost || group.overflow;
        plan.groups.push_back(std::move(group));
        if (last) break;
        sim.erase(sim.begin() + open + 1, sim.begin() + close + 1);
        sim[size_t(open)] = {kInnerValue, -1, g};
    }
    plan.structured = true;
}

bool CRuleLogic::EvaluatePlanned(const CTextPlan& plan, CString& text, CString& result, int roundingMode) {
    if (plan.optionMarker) m_bOptionMarker = 1;
    if (plan.tagMarker) m_bTagMarker = 1;
    result.Empty();
    if (plan.enclosed == int(Enclosed::Empty)) {
        ShowEcho(L"ERROR: Empty rule statement.", MB_OK);
        return true;
    }
    if (plan.enclosed == int(Enclosed::TooLong)) {
        SetText(result, L"ERROR");
        return false;
    }
    if (!plan.structured) {
        Assign(text, plan.text.c_str(), int(plan.text.size()), kTextSize);
        return EvaluateGroups(text, result, roundingMode);
    }

    CWorkspace& ws = Work();
    std::vector<CString>& values = ws.groupResults;
    while (values.size() < plan.groups.size()) {
        values.emplace_back();
        Reserve(values.back(), kGroupSize);
    }
    const wchar_t* written = plan.text.c_str();
    int length = int(plan.text.size());  // of the text the loop would now hold
    for (size_t g = 0; g < plan.groups.size(); ++g) {
        const CGroupPlan& group = plan.groups[g];
        int groupLength = group.literalLength;
        for (const COperandPlan& operand : group.operands)
            for (const COperandPiece& piece : operand.pieces)
                if (piece.child >= 0) groupLength += values[size_t(piece.child)].GetLength();
        if (groupLength > kGroupSize - 1 || group.overflow) {
            SetText(result, L"ERROR");
            return false;
        }
        const int count = int(group.operands.size());
        for (int i = 0; i < count; ++i) {
            std::wstring& operand = ws.operands[i].str();
            operand.clear();
            for (const COperandPiece& piece : group.operands[size_t(i)].pieces) {
                if (piece.child < 0)
                    operand.append(written + piece.begin, size_t(piece.end - piece.begin));
                else
                    operand.append(values[size_t(piece.child)].str());
            }
            ws.pristine[i] = true;
        }
        for (int i = 0; i + 1 < count; ++i) ws.operators[i] = group.operators[size_t(i)];
        if (!ReduceGroup(ws.group, count, group.outermost ? roundingMode : 0, &group)) {
            SetText(result, L"ERROR");
            return false;
        }
        if (group.outermost) {
            Assign(result, ws.group, kTextSize);
            StripQuotes(result);
            return true;
        }
        const int next = length - (groupLength + 2) + ws.group.GetLength();
        if (next > kTextSize - 1) {
            SetText(result, L"ERROR");
            return false;
        }
        length = next;
        Assign(values[g], ws.group, kGroupSize);
        if (!IsPlainValue(ws.group)) {
            // The value changes how the rest of the text reads: the loop goes on over the text.
            std::wstring& out = text.str();
            out.clear();
            for (size_t p = 0; p < plan.text.size();) {
                const int done = plan.groupAt[p];
                if (done >= 0 && size_t(done) <= g) {
                    out.append(values[size_t(done)].str());
                    p = size_t(plan.groups[size_t(done)].close) + 1;
                } else {
                    out.push_back(plan.text[p++]);
                }
            }
            return EvaluateGroups(text, result, roundingMode);
        }
    }
    SetText(result, L"ERROR");  // not reached: the last group is the outermost
    return false;
}

bool CRuleLogic::ResolveSlot(int slot, const CGroupPlan* plan, bool* pristine) {
    CString& operand = Work().operands[slot];
    if (plan && pristine[slot]) {
        pristine[slot] = false;
        const COperandPlan& planned = plan->operands[size_t(slot)];
        if (planned.literal) return planned.hasDollar ? ResolveReferences(operand, &planned) : true;
    }
    return ResolveOperand(operand);
}
