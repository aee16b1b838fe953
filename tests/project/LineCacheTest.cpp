// The line-item cache of a design set: when it builds, what each option hands
// back, the builder bytes, and how the copies are refreshed and marked.

#include <stdexcept>

#include "DesignSetFixture.h"
#include "pricing/DesignEffort.h"
#include "pricing/LineItem.h"

using namespace dstest;

namespace {

// Runs GetLineItems with scripted builders and checks the two lists it keeps: the lines as built
// and the copies made from them. A change count above zero means the built lines are current; zero
// or less makes the next request build. The copies remember the count they were made at and are
// replaced when it no longer matches. Script sets what the next build appends, so a test has to
// call it before asking for lines it wants to see.
CLineItem* Line(const wchar_t* partNumber, double quantity) {
    auto* line = new CLineItem;
    line->m_strPartNumber = partNumber;
    line->m_strDescription = CString(partNumber) + L" unit";
    line->m_fQuantity = quantity;
    return line;
}

class LineCacheTest : public DesignSetFixture {
protected:
    // The builder's lines: what the next build appends.
    void Script(std::function<void(CTypedPtrArray<CLineItem>&)> build) { m_set->m_buildLines = std::move(build); }
    // The lambda creates new lines on each run, so repeated builds do not share objects. It gives
    // two top-level lines, the first with a sub-line.
    void ScriptTwoLines() {
        Script([](CTypedPtrArray<CLineItem>& lines) {
            CLineItem* chassis = Line(L"CH-1", 1);
            chassis->m_subLines.Add(Line(L"CARD-1", 2));
            lines.Add(chassis);
            lines.Add(Line(L"PSU-1", 1));
        });
    }
};

// Follows the counts through a first request, a repeated one, an explicit invalidation and one
// asked for by option: 1, 1, then -1 to 2, then 3.
TEST_F(LineCacheTest, CopiesAreKeptUntilTheLinesGoStale) {
    auto* design = new CDesignEffort;
    m_doc->m_designs.Add(design);
    m_doc->m_pCurrentDesign = design;
    // A count other than the set's own, to show that invalidating also reaches the current design:
    // 4 becomes -4.
    design->m_nLineChangeCount = 4;
    ScriptTwoLines();
    // Zero already counts as stale, so the first request builds without any invalidation.
    EXPECT_EQ(m_set->m_nLineChangeCount, 0);
    EXPECT_EQ(m_set->m_nLineBuilds, 0);

    CTypedPtrArray<CLineItem>* copies = m_set->GetLineItems(LINEITEMS_COPIES);
    // The set hands out its own list, not a new one, so this pointer can be used again after each
    // refresh below.
    ASSERT_EQ(copies, &m_set->m_copiedLines);
    EXPECT_EQ(m_set->m_nLineBuilds, 1);
    EXPECT_EQ(m_set->m_nLineChangeCount, 1);
    EXPECT_EQ(m_set->m_nCopiesCount, 1);
    // Deep copies, sub-lines included, numbered in order.
    ASSERT_EQ(copies->GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE((*copies)[i], m_set->m_builtLines[i]);
        EXPECT_EQ((*copies)[i]->m_strPartNumber, m_set->m_builtLines[i]->m_strPartNumber);
        EXPECT_EQ((*copies)[i]->m_nLineNumber, i + 1);
    }
    ASSERT_EQ((*copies)[0]->m_subLines.GetSize(), 1);
    EXPECT_NE((*copies)[0]->m_subLines[0], m_set->m_builtLines[0]->m_subLines[0]);
    EXPECT_EQ(U((*copies)[0]->m_subLines[0]->m_strPartNumber), "CARD-1");

    // Again without a change: the same copies, no build.
    CLineItem* first = (*copies)[0];
    // The mark stays as long as the copies do and is gone once they are made again.
    first->m_fExtraAmount = 7;  // only this copy carries it
    EXPECT_EQ(m_set->GetLineItems(LINEITEMS_COPIES), copies);
    EXPECT_EQ((*copies)[0], first);
    EXPECT_EQ(first->m_fExtraAmount, 7);
    EXPECT_EQ(m_set->m_nLineBuilds, 1);

    m_set->InvalidateLineItems();
    // Only the sign changes. The size of the number is kept, so the next build goes on to 2 and
    // cannot repeat an earlier count.
    EXPECT_EQ(m_set->m_nLineChangeCount, -1);
    EXPECT_EQ(design->m_nLineChangeCount, -4);
    m_set->GetLineItems(LINEITEMS_COPIES);
    EXPECT_EQ(m_set->m_nLineBuilds, 2);
    EXPECT_EQ(m_set->m_nLineChangeCount, 2);
    EXPECT_EQ(m_set->m_nCopiesCount, 2);
    ASSERT_EQ(copies->GetSize(), 2);
    EXPECT_EQ((*copies)[0]->m_fExtraAmount, 0);  // a new copy

    // 0x100 makes the current lines stale first.
    m_set->GetLineItems(LINEITEMS_INVALIDATE | LINEITEMS_COPIES);
    EXPECT_EQ(m_set->m_nLineBuilds, 3);
    EXPECT_EQ(m_set->m_nLineChangeCount, 3);
    EXPECT_EQ(m_set->m_nCopiesCount, 3);
    m_doc->m_pCurrentDesign = nullptr;
}

// Neither request touches the copies. Both build, so the change count reaches 2 while the copies'
// count stays 0.
TEST_F(LineCacheTest, BuiltListOrNoneLeaveTheCopiesAlone) {
    ScriptTwoLines();
    EXPECT_EQ(m_set->GetLineItems(LINEITEMS_BUILT), &m_set->m_builtLines);
    EXPECT_EQ(m_set->m_builtLines.GetSize(), 2);
    EXPECT_EQ(m_set->GetLineItems(LINEITEMS_BUILD_ONLY | LINEITEMS_INVALIDATE), nullptr);
    EXPECT_EQ(m_set->m_nLineBuilds, 2);
    EXPECT_EQ(m_set->m_nLineChangeCount, 2);
    EXPECT_TRUE(m_set->m_copiedLines.IsEmpty());
    EXPECT_EQ(m_set->m_nCopiesCount, 0);
    // Then the copies are stale and refreshed.
    EXPECT_EQ(m_set->GetLineItems(LINEITEMS_COPIES)->GetSize(), 2);
    // The built lines were still current, so the copies are made from them without a third build
    // and take over count 2.
    EXPECT_EQ(m_set->m_nLineBuilds, 2);
    EXPECT_EQ(m_set->m_nCopiesCount, 2);
}

TEST_F(LineCacheTest, BuilderBytesHoldOnlyDuringTheBuild) {
    struct Case {
        uint32_t options;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},
        {LINEITEMS_BUILDER_A, {1, 0, 0}},
        {LINEITEMS_BUILDER_B, {0, 1, 0}},
        {LINEITEMS_BUILDER_C, {0, 0, 1}},
        {LINEITEMS_BUILDER_A | LINEITEMS_BUILDER_B | LINEITEMS_BUILDER_C, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        m_set->m_builderBytes.clear();
        // The invalidation is needed in each round: lines still current from the round before
        // would not be built, and nothing would be recorded.
        m_set->GetLineItems(c.options | LINEITEMS_INVALIDATE | LINEITEMS_BUILT);
        ASSERT_EQ(m_set->m_builderBytes.size(), 1u) << c.options;
        EXPECT_EQ(m_set->m_builderBytes[0], c.bytes) << c.options;
        // The bytes recorded during the build held the options; afterwards the set's own bytes are
        // zero again.
        for (uint8_t b : m_set->m_bBuilderOptions) EXPECT_EQ(b, 0) << c.options;
    }
}

TEST_F(LineCacheTest, AThrowingBuilderLeavesTheBytesClearAndTheCacheUsable) {
    // Adds a line before it throws, so the failure leaves a partly filled list behind.
    Script([](CTypedPtrArray<CLineItem>& lines) {
        lines.Add(Line(L"HALF", 1));
        throw std::runtime_error("builder failed");
    });
    const uint32_t all = LINEITEMS_BUILDER_A | LINEITEMS_BUILDER_B | LINEITEMS_BUILDER_C;
    EXPECT_THROW(m_set->GetLineItems(all | LINEITEMS_COPIES), std::runtime_error);
    for (uint8_t b : m_set->m_bBuilderOptions) EXPECT_EQ(b, 0);
    EXPECT_EQ(m_set->m_nLineChangeCount, 0);  // still stale
    EXPECT_TRUE(m_set->m_copiedLines.IsEmpty());

    ScriptTwoLines();
    CTypedPtrArray<CLineItem>* copies = m_set->GetLineItems(all | LINEITEMS_COPIES);
    ASSERT_NE(copies, nullptr);
    // Two lines, not three: the HALF line of the failed build has not been kept.
    EXPECT_EQ(copies->GetSize(), 2);
    // The failed build used up no count, so the first successful one still gives 1.
    EXPECT_EQ(m_set->m_nLineChangeCount, 1);
    EXPECT_EQ(m_set->m_nCopiesCount, 1);
    // The last entry belongs to the build that succeeded, whatever the failed one recorded.
    EXPECT_EQ(m_set->m_builderBytes.back(), (std::vector<uint8_t>{1, 1, 1}));
}

TEST_F(LineCacheTest, EqualBuiltLinesAreMergedInTheCopies) {
    Script([](CTypedPtrArray<CLineItem>& lines) {
        lines.Add(Line(L"PSU-1", 1));
        lines.Add(Line(L"FAN-1", 1));
        lines.Add(Line(L"PSU-1", 2));
    });
    CTypedPtrArray<CLineItem>* copies = m_set->GetLineItems(LINEITEMS_COPIES);
    EXPECT_EQ(m_set->m_builtLines.GetSize(), 3);
    ASSERT_EQ(copies->GetSize(), 2);
    EXPECT_EQ(U((*copies)[0]->m_strPartNumber), "PSU-1");
    EXPECT_DOUBLE_EQ((*copies)[0]->m_fQuantity, 3);
    EXPECT_EQ((*copies)[1]->m_nLineNumber, 2);
}

TEST_F(LineCacheTest, ComparedCopiesAreMarkedAgainstTheOldOnes) {
    double psuQuantity = 1;
    bool withFan = false;
    // Captures by reference, so changing the two variables below changes what the next build
    // gives.
    Script([&](CTypedPtrArray<CLineItem>& lines) {
        CLineItem* chassis = Line(L"CH-1", 1);
        chassis->m_subLines.Add(Line(L"CARD-1", 2));
        lines.Add(chassis);
        lines.Add(Line(L"PSU-1", psuQuantity));
        if (withFan) lines.Add(Line(L"FAN-1", 1));
    });
    m_set->GetLineItems(LINEITEMS_COPIES);
    psuQuantity = 2;
    withFan = true;
    // The old copies (sub-lines included) are read while the new are marked,
    // and freed afterwards: AddressSanitizer sees any use after that.
    CTypedPtrArray<CLineItem>* copies = m_set->GetLineItems(LINEITEMS_INVALIDATE | LINEITEMS_COMPARE | LINEITEMS_COPIES);
    ASSERT_EQ(copies->GetSize(), 3);
    EXPECT_EQ((*copies)[0]->m_dwChangeMarker, LINEMARK_UNCHANGED);
    EXPECT_EQ((*copies)[0]->m_subLines[0]->m_dwChangeMarker, LINEMARK_UNCHANGED);
    EXPECT_EQ((*copies)[1]->m_dwChangeMarker, LINEMARK_QUANTITY_CHANGED);
    EXPECT_EQ((*copies)[2]->m_dwChangeMarker, LINEMARK_NEW);

    // Without the option the new copies carry what the built lines carry.
    m_set->GetLineItems(LINEITEMS_INVALIDATE | LINEITEMS_COPIES);
    // Line sets no marker, so the built lines carry the starting value, and the earlier "new" and
    // "quantity changed" marks must not reappear.
    for (CLineItem* line : *copies) EXPECT_EQ(line->m_dwChangeMarker, LINEMARK_UNCHANGED);
}

}  // namespace
