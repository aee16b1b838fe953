// The model migration rule record: its element chain and its copy.

#include <gtest/gtest.h>

#include "catalog/MigrationRule.h"
#include "foundation/FileXML.h"

namespace {

// Exchange reads or writes depending on the file it gets, so it takes a rule that is not const.
// The file is closed before its buffer is read.
std::string Write(CMigrationRule& rule) {
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    rule.Exchange(out);
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

TEST(MigrationRule, DefaultsWriteOnlyTheAlwaysWrittenFields) {
    CMigrationRule rule;
    // The three texts and the flags are left out while empty or zero; the round trip below shows
    // the flags written once they are set.
    EXPECT_EQ(Write(rule), "<RULEID>0</RULEID>\n<TARGETVER>0</TARGETVER>\n<SOURCEVER>0</SOURCEVER>\n<TYPED>0</TYPED>\n");
}

TEST(MigrationRule, RoundTripAndCopy) {
    CMigrationRule rule;
    rule.m_nRuleId = 0x203001;
    rule.m_nTargetVer = 3;
    rule.m_nSourceVer = 2;
    rule.m_nTyped = 4;
    rule.m_strCondition = L"$PROP(5)$ > 1";
    rule.m_strEffect = L"$SET(6,2)$";
    // The literal is split because a hex escape takes every hex digit that follows: joined, the 1
    // would become part of the escape.
    rule.m_strExtData = L"\x1E" L"1=2\x1E";
    // Bit 31 is set so that a signed conversion would show: the file must hold 2147483649, not a
    // negative number.
    rule.m_dwFlags = 0x80000001;
    const std::string text = Write(rule);
    EXPECT_NE(text.find("<FLAGS>2147483649</FLAGS>"), std::string::npos);

    CFileXML in(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    CMigrationRule read;
    while (in.NextTag()) read.Exchange(in);
    const CMigrationRule copy(read);
    // The cast gives both list elements the same pointer type, without which the loop's list could
    // not be deduced. The copy was made from the rule read back, so it must hold what the file
    // gave.
    for (const CMigrationRule* r : {static_cast<const CMigrationRule*>(&read), &copy}) {
        EXPECT_EQ(r->m_nRuleId, 0x203001);
        EXPECT_EQ(r->m_nTargetVer, 3);
        EXPECT_EQ(r->m_nSourceVer, 2);
        EXPECT_EQ(r->m_nTyped, 4);
        EXPECT_EQ(r->m_strCondition, rule.m_strCondition);
        EXPECT_EQ(r->m_strEffect, rule.m_strEffect);
        EXPECT_EQ(r->m_strExtData, rule.m_strExtData);
        EXPECT_EQ(r->m_dwFlags, 0x80000001u);
    }
}

}  // namespace
