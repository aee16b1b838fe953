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

using rulestest::RuleLogicFixture;

TEST_F(RuleLogicFixture, EvaluationAllocatesNothing) {
    // References are served from fixed texts.
    logic->m_fieldHandler = [](const CString& reference, CString& value, int mode) {
        if (mode != RULE_MODE_READ) return;
        value.str().assign(reference.GetLength() > 6 && reference[5] == L'2' ? L"150" : L"4");
    };
    const CString conditions[] = {L"$PROP22$>=100$AND$$PROP10$=$OPT2$", L"(($PROP5$>2)&&($PROP6$<10))",
                                  L"\"ab\"+\"cd\"=abcd$OR$7/2>3", L"$RNDU$3=2.5"};
    const CString effects[] = {L"($PROP21$=$RNDU$$PROP22$/4)", L"($PROP5$=$HIDE$$LOCK$)$AND$($PROP6$=$OPT3$)"};
    const CString expressions[] = {L"1+2*3-4/2", L"~0|6!&1", L"$COUNT(5\u00a6x)$+$PROP5$*2"};
    CString value;
    value.str().reserve(CRuleLogic::kTextSize);

    auto runAll = [&] {
        for (const CString& c : conditions) logic->EvaluateCondition(c, nullptr, 0x10000);
        for (const CString& e : effects) logic->ApplyEffects(e, nullptr, 0, RULE_MODE_APPLY);
        for (const CString& x : expressions) logic->EvaluateToText(x, nullptr, 0, true, true, value);
        logic->RunRule(conditions[0], effects[0], nullptr, 0);
    };
    runAll();  // first use: locale tables and the like
    const long before = g_allocations.load();
    for (int i = 0; i < 20; ++i) runAll();
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(value, L"8.000000");
}

}  // namespace
