// Evaluating rules allocates no heap memory once the interpreter's buffers
// exist. Every allocation of this test program is counted.

#include <atomic>
#include <cstdlib>
#include <new>

#include "RuleLogicTestSupport.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// The replacements pair malloc with free themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using rulestest::RuleItemFixture;

// Reads and writes of real properties, an option and a container field.
TEST_F(RuleItemFixture, EvaluationAllocatesNothing) {
    outer->m_nContainerId = 2;
    inner->m_fDepth = 1.0;
    Property(outer, 5).m_strValue = L"4";
    Property(outer, 6).m_strValue = L"4";
    Property(outer, 22).m_strValue = L"150";
    const CString conditions[] = {L"$PROP22$>=100$AND$$PROP10$=$OPT2$", L"(($PROP5$>2)&&($PROP6$<10))",
                                  L"\"ab\"+\"cd\"=abcd$OR$7/2>3", L"$RNDU$3=2.5",
                                  L"$RACKDOM.EXTDEPTH$>0.5$AND$$PROP10.OPT2$=Two"};
    // Writes go to text and integer properties: choosing a list option formats
    // its CODE, which is the property's business.
    const CString effects[] = {L"($PROP21$=$RNDU$$PROP22$/4)", L"($PROP7$=$HIDE$$LOCK$)$AND$($PROP31$=$PROP5$+1)"};
    const CString shifted(L"$PROP6$=1");  // 0x20006 under sub-item number 2
    const CString expressions[] = {L"1+2*3-4/2", L"~0|6!&1", L"$COUNT(5\u00a6x)$+$PROP5$*2"};
    CString value;
    value.str().reserve(CRuleLogic::kTextSize);

    auto runAll = [&] {
        for (const CString& c : conditions) logic->EvaluateCondition(c, outer, 0);
        logic->EvaluateCondition(shifted, outer, 0x20000);
        for (const CString& e : effects) logic->ApplyEffects(e, outer, 0, RULE_MODE_APPLY);
        for (const CString& x : expressions) logic->EvaluateToText(x, outer, 0, true, true, value);
        logic->RunRule(conditions[0], effects[0], outer, 0);
    };
    runAll();  // first use: locale tables and the like
    const long before = g_allocations.load();
    for (int i = 0; i < 20; ++i) runAll();
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(value, L"8.000000");
    EXPECT_TRUE(logic->EvaluateCondition(conditions[4], outer, 0));
    EXPECT_EQ(Value(outer, 21), L"38");
    EXPECT_EQ(Value(outer, 31), L"5");
    EXPECT_EQ(Value(outer, 7), L"");
    EXPECT_EQ(Property(outer, 7).m_dwPropFlagsCur, PROPFLAG_HIDDEN | PROPFLAG_READONLY);
    EXPECT_TRUE(logic->EvaluateCondition(shifted, outer, 0x20000));
}

}  // namespace
