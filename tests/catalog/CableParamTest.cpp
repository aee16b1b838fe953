// Cable parameter sets: the merge of two sets, the length test, absorption,
// range texts, descriptions and the generic cable text.

#include <gtest/gtest.h>

#include <memory>

#include "catalog/Cable.h"
#include "catalog/CableParam.h"
#include "catalog/Connector.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "support/Support.h"

namespace {

// 24 AWG (0.0201 in) in metres.
constexpr double kAwg24 = 0.0201 * 0.0254;

// Builds a set with only the length range filled in, in metres; every other field keeps its
// default. In these tests a maximum of 0 means open, so Set(2, 0) reads as "2 m or more".
CCableParam Set(double lenMin, double lenMax) {
    CCableParam p;
    p.m_fLenMin = lenMin;
    p.m_fLenMax = lenMax;
    return p;
}

// ---- merge ----

TEST(CableParamMerge, LabelsIdsAndUnits) {
    // A merged set is a new set: its id becomes -1, and units, core signal and connector go back
    // to 0 even when a set is merged with itself and both sides agree. Only the label looks at
    // equality: different labels are joined with " | ", equal ones are kept once.
    CCableParam a = Set(1, 90), b = Set(2, 80);
    a.m_strLabel = L"Cat 6";
    b.m_strLabel = L"Cat 5e";
    a.m_nParamId = 4;
    a.m_nLenUnit = 3;
    a.m_nDiaUnit = 8;
    a.m_nCoreSignal = 9;
    a.m_nConnectorA = 19;
    EXPECT_EQ(CCableParam(a, b, false).m_strLabel, L"Cat 6 | Cat 5e");
    const CCableParam same(a, a, false);
    EXPECT_EQ(same.m_strLabel, L"Cat 6");
    EXPECT_EQ(same.m_nParamId, -1);
    EXPECT_EQ(same.m_nLenUnit, 0);
    EXPECT_EQ(same.m_nDiaUnit, 0);
    EXPECT_EQ(same.m_nCoreSignal, 0);
    EXPECT_EQ(same.m_nConnectorA, 0);
}

// The merged minimum is the larger minimum, the merged maximum the plain smaller number. Because 0
// means open, 0 also wins against a closed maximum: 0..50 with 0..0 gives 0, not 50.
TEST(CableParamMerge, Ranges) {
    struct Row {
        double aMin, aMax, bMin, bMax, min, max;
    } rows[] = {
        {1, 100, 2, 50, 2, 50},
        {0, 0, 0, 50, 0, 0},    // an open maximum stays open
        {0, 50, 0, 0, 0, 0},
        {3, 0, 1, 0, 3, 0},
        {0, 10, 20, 30, 20, 10},  // disjoint: inconsistent, caught by AcceptsLength
    };
    for (const Row& r : rows) {
        CCableParam a = Set(r.aMin, r.aMax), b = Set(r.bMin, r.bMax);
        // The diameter range follows the same rule as the length range, so the row's numbers are
        // reused scaled by 1e-4: a length end of 50 becomes a diameter end of 0.005.
        a.m_fDiaMin = r.aMin * 1e-4;
        a.m_fDiaMax = r.aMax * 1e-4;
        b.m_fDiaMin = r.bMin * 1e-4;
        b.m_fDiaMax = r.bMax * 1e-4;
        const CCableParam m(a, b, false);
        EXPECT_DOUBLE_EQ(m.m_fLenMin, r.min) << r.aMin << ".." << r.aMax << " with " << r.bMin << ".." << r.bMax;
        EXPECT_DOUBLE_EQ(m.m_fLenMax, r.max) << r.aMin << ".." << r.aMax << " with " << r.bMin << ".." << r.bMax;
        EXPECT_DOUBLE_EQ(m.m_fDiaMin, r.min * 1e-4);
        EXPECT_DOUBLE_EQ(m.m_fDiaMax, r.max * 1e-4);
    }
    // The merge reports no error for 0..10 with 20..30; it yields 20..10. AcceptsLength has to
    // reject that for length 0 too, although a consistent set accepts 0.
    EXPECT_FALSE(CCableParam(Set(0, 10), Set(20, 30), false).AcceptsLength(0));
}

// The third constructor argument picks the direction for quality and return loss: true takes the
// lower of the two (5 and 12 here), false the higher (8 and 20). The other values must agree. If
// they differ, a measured value such as capacitance turns into -1, while a code such as the shield
// falls back to 0.
TEST(CableParamMerge, QualityReturnLossAndCommonValues) {
    CCableParam a, b;
    a.m_fQuality = 5;
    b.m_fQuality = 8;
    a.m_fReturnLoss = 20;
    b.m_fReturnLoss = 12;
    a.m_fImpedance = 100;
    // A difference of 1e-8 counts as equal. The exact comparison with 100 below also shows that
    // the result keeps a's value and not b's.
    b.m_fImpedance = 100 + 1e-8;
    a.m_fCapacitance = 52;
    b.m_fCapacitance = 50;
    a.m_fRefractiveIndex = 1.48;
    b.m_fRefractiveIndex = 1.48;
    a.m_nShieldCode = 2;
    b.m_nShieldCode = 3;
    a.m_nVendorId = 7;
    b.m_nVendorId = 7;
    const CCableParam tight(a, b, true), loose(a, b, false);
    EXPECT_EQ(tight.m_fQuality, 5);
    EXPECT_EQ(tight.m_fReturnLoss, 12);
    EXPECT_EQ(loose.m_fQuality, 8);
    EXPECT_EQ(loose.m_fReturnLoss, 20);
    EXPECT_EQ(loose.m_fImpedance, 100);
    EXPECT_EQ(loose.m_fCapacitance, -1);
    EXPECT_EQ(loose.m_fRefractiveIndex, 1.48);
    EXPECT_EQ(loose.m_nShieldCode, 0);
    EXPECT_EQ(loose.m_nVendorId, 7);
}

TEST(CableParamMerge, ConflictingImpedanceFailsEveryLength) {
    CCableParam a = Set(0, 0), b = Set(0, 0);
    a.m_fImpedance = 100;
    b.m_fImpedance = 50;
    const CCableParam m(a, b, false);
    EXPECT_EQ(m.m_fImpedance, -1);
    // The -1 left by a conflict rules out the whole set. Lengths 0 and -1 are in the list because
    // a set without conflict accepts them whatever its range.
    for (double length : {0.0, -1.0, 1.0, 1000.0}) EXPECT_FALSE(m.AcceptsLength(length)) << length;
}

TEST(CableParamMerge, Flags) {
    CCableParam a, b;
    // Each kind of flag merges differently: the never-generic bit survives from either side, the
    // optical bit comes from the first set alone, and the pigtail bits are dropped. Swapping the
    // arguments therefore changes the result.
    a.m_dwFlags = CABLEPARAM_OPTICAL | CABLEPARAM_PIGTAIL_MASK;
    b.m_dwFlags = CABLEPARAM_NEVER_GENERIC;
    EXPECT_EQ(CCableParam(a, b, false).m_dwFlags, CABLEPARAM_OPTICAL | CABLEPARAM_NEVER_GENERIC);
    EXPECT_EQ(CCableParam(b, a, false).m_dwFlags, CABLEPARAM_NEVER_GENERIC);  // only a's optical bit counts
}

// One merge case: five type slots and the standard bits for each input, then the expected result.
// Bit i of a bits field belongs to slot i, so 0x2 marks slot 1 as a standard cable id. A 0 in a
// slot means empty, and empty slots may lie between used ones.
struct TypeRow {
    const char* name;
    int32_t aTypes[5];
    uint32_t aBits;
    int32_t bTypes[5];
    uint32_t bBits;
    int32_t types[5];
    uint32_t bits;
};

TEST(CableParamMerge, CableTypes) {
    // Two slots match when both the id and the standard bit agree, and matches are packed from
    // slot 0 in a's order. In the second row 5 is standard in a's slot 1 and b's slot 2, so it
    // lands in slot 0 and its bit moves to 0x1. In the last row three times two equal slots would
    // give six matches, but only five fit. The two rows with an empty side differ: an empty a
    // keeps its bits, an empty b clears them.
    const TypeRow rows[] = {
        {"common types in a's order", {5, 7}, 0, {7, 5}, 0, {5, 7}, 0},
        {"standard bit follows the new slot", {0, 5, 7}, 0x2, {7, 0, 5}, 0x4, {5, 7}, 0x1},
        {"standard mismatch dropped", {10, 20}, 0x2, {20, 10}, 0, {10}, 0},
        {"no common type", {1, 2}, 0, {3, 4}, 0, {}, 0},
        {"a without types takes its bits", {}, 0x13, {3, 4}, 0x3, {}, 0x13},
        {"b without types", {1}, 0x1, {}, 0x1, {}, 0},
        {"at most five", {1, 1, 1}, 0, {1, 1}, 0, {1, 1, 1, 1, 1}, 0},
    };
    for (const TypeRow& r : rows) {
        CCableParam a, b;
        for (int i = 0; i < 5; ++i) {
            a.m_nCableType[i] = r.aTypes[i];
            b.m_nCableType[i] = r.bTypes[i];
        }
        a.m_dwFlags = r.aBits;
        b.m_dwFlags = r.bBits;
        const CCableParam m(a, b, false);
        // All five slots are compared, so the unused ones behind the last match must be 0 and not
        // left over from an input.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(m.m_nCableType[i], r.types[i]) << r.name << " slot " << i;
        EXPECT_EQ(m.m_dwFlags & CABLEPARAM_STANDARD_MASK, r.bits) << r.name;
    }
}

// ---- length, absorption ----

TEST(CableParamLength, Table) {
    // Both ends have a small tolerance: with 2..100, 1.9995 and 100.0009 pass while 1.998 and
    // 100.002 fail. A length of 0 or below skips the range comparison, so -3 passes for 2..100,
    // but not the consistency check: 5..3 fails even for 0. The pair 5..0 is consistent since its
    // maximum is open.
    const struct {
        double min, max, length;
        bool ok;
    } rows[] = {
        {2, 100, 1.9995, true},  {2, 100, 100.0009, true}, {2, 100, 1.998, false}, {2, 100, 100.002, false},
        {2, 100, 50, true},      {2, 100, 0, true},         {2, 100, -3, true},     {2, 0, 1.9995, true},
        {2, 0, 1e6, true},       {2, 0, 1.998, false},      {0, 0, 1e9, true},      {5, 3, 0, false},
        {5, 3, 4, false},        {5, 0, 0, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Set(r.min, r.max).AcceptsLength(r.length), r.ok) << r.min << ".." << r.max << " length " << r.length;

    // The diameter range is checked for consistency as well, whatever the length. 6e-4..5e-4 is
    // refused; with the maximum at 0 it is open and passes.
    CCableParam dia;
    dia.m_fDiaMin = 6e-4;
    dia.m_fDiaMax = 5e-4;
    EXPECT_FALSE(dia.AcceptsLength(0));
    dia.m_fDiaMax = 0;
    EXPECT_TRUE(dia.AcceptsLength(0));
    // Capacitance and refractive index carry the same -1 conflict mark as impedance, and either
    // one alone is enough to refuse the set.
    for (double CCableParam::*member : {&CCableParam::m_fCapacitance, &CCableParam::m_fRefractiveIndex}) {
        CCableParam p;
        p.*member = -1;
        EXPECT_FALSE(p.AcceptsLength(0));
    }
}

// Absorb compares the physical values, not label, id, cable type, vendor or flags, which is why
// wider differs in all of those and is still taken. Of the other set only the length range is
// used: 1..100 contains 2..50 and replaces it, while the label stays that of the kept set.
TEST(CableParamAbsorb, ContainingRangeIsTakenPartlyOverlappingIsNot) {
    CCableParam kept = Set(2, 50);
    kept.m_fImpedance = 100;
    CCableParam wider = Set(1, 100);
    wider.m_fImpedance = 100 + 1e-9;
    wider.m_strLabel = L"other";
    wider.m_nParamId = 8;
    wider.m_nCableType[0] = 5;
    wider.m_nVendorId = 3;
    wider.m_dwFlags = CABLEPARAM_NEVER_GENERIC;
    EXPECT_TRUE(kept.Absorb(wider));
    EXPECT_EQ(kept.m_fLenMin, 1);
    EXPECT_EQ(kept.m_fLenMax, 100);
    EXPECT_EQ(kept.m_strLabel, L"");

    // True means "same physics", not "range covered": 10..200 is accepted, yet the kept range
    // stays 1..100. A caller that relies on the result must not assume that 150 m now fits.
    CCableParam overlap = Set(10, 200);
    overlap.m_fImpedance = 100;
    EXPECT_TRUE(kept.Absorb(overlap));
    EXPECT_EQ(kept.m_fLenMin, 1);
    EXPECT_EQ(kept.m_fLenMax, 100);

    CCableParam open = Set(0, 0);  // an open maximum is not "at or above" a closed one
    open.m_fImpedance = 100;
    EXPECT_TRUE(kept.Absorb(open));
    EXPECT_EQ(kept.m_fLenMax, 100);
}

TEST(CableParamAbsorb, DifferentPhysicsIsNotAbsorbed) {
    // Every pass starts from new sets and changes one field, so each field on its own has to block
    // the absorption. The step of 1e-6 against 0 lies above the tolerance that lets 1e-9 through
    // in the test above. On refusal the kept range must be unchanged.
    double CCableParam::*const fields[] = {&CCableParam::m_fDiaMin,    &CCableParam::m_fDiaMax,
                                           &CCableParam::m_fQuality,   &CCableParam::m_fImpedance,
                                           &CCableParam::m_fReturnLoss, &CCableParam::m_fCapacitance,
                                           &CCableParam::m_fRefractiveIndex};
    for (auto field : fields) {
        CCableParam kept = Set(2, 50), other = Set(1, 100);
        other.*field = 1e-6;
        EXPECT_FALSE(kept.Absorb(other));
        EXPECT_EQ(kept.m_fLenMin, 2);
    }
    // The shield code and the core signal take part in the comparison too, though they are codes
    // and not measures.
    CCableParam kept = Set(2, 50), shield = Set(1, 100), core = Set(1, 100);
    shield.m_nShieldCode = 1;
    core.m_nCoreSignal = 4;
    EXPECT_FALSE(kept.Absorb(shield));
    EXPECT_FALSE(kept.Absorb(core));
    EXPECT_EQ(kept.m_fLenMax, 50);
}

// ---- texts ----

TEST(FormatMeasureRange, Table) {
    // Lengths and diameters go in as metres and the unit code converts them: 3.048 with code 1
    // gives 10, 50e-6 with code 6 gives 50. Code 0 prints the number as it is. The unit text is
    // appended unchanged, so a wanted space must be part of it. The bool allows two decimals
    // instead of one: 1.26 prints as 1.26 or 1.3. Ends that are practically 0, or a diameter
    // without a gauge number, give an empty text.
    const struct {
        const wchar_t* unit;
        int32_t code;
        bool two;
        double min, max;
        const wchar_t* expected;
    } rows[] = {
        {L"m", 3, false, 0, 0, L""},
        {L" dB return loss", 0, false, 2, 2, L"2 dB return loss"},
        {L"m", 3, false, 2, 2, L"2m"},
        {L"m", 3, false, 2, 5.5, L"2 - 5.5m"},
        {L"m", 3, false, 2, 0, L"2m min"},
        {L"m", 3, false, 0, 5, L"5m max"},
        {L"m", 3, false, 1e-8, 1e-8, L""},
        {L"m", 3, false, 1.26, 1.26, L"1.3m"},
        {L"m", 3, true, 1.26, 1.26, L"1.26m"},
        {L"ft", 1, false, 3.048, 3.048, L"10ft"},
        {L"AWG", 8, false, kAwg24, kAwg24, L"24AWG"},
        {L"AWG", 8, false, 0.0006, 0.0006, L""},
        {L"um", 6, false, 50e-6, 62.5e-6, L"50 - 62.5um"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FormatMeasureRange(r.unit, r.code, r.two, r.min, r.max), r.expected)
            << CString(r.unit).ToUtf8() << " " << r.min << ".." << r.max;
}

TEST(CableParamDescription, OpticalAndCopper) {
    // The optical flag decides how m_fQuality is read: as MHz*km with the flag, as a delay in ns
    // without it. It also selects which other fields are printed. Every part brings its own
    // leading ", ", so the description can be appended directly to the generic cable text.
    CCableParam optical;
    optical.m_dwFlags = CABLEPARAM_OPTICAL;
    optical.m_fDiaMin = optical.m_fDiaMax = 50e-6;
    optical.m_fQuality = 4700;
    optical.m_fReturnLoss = 20;
    optical.m_fRefractiveIndex = 1.5;
    optical.m_fImpedance = 100;  // not part of an optical description
    EXPECT_EQ(optical.GetDescription(),
              L", 50um diameter, 4700 MHz*km quality, 20 dB return loss, 1.5 refractive index");

    CCableParam copper;
    copper.m_fDiaMin = copper.m_fDiaMax = kAwg24;
    copper.m_fQuality = 5;
    copper.m_fImpedance = 100;
    copper.m_fReturnLoss = 10;
    copper.m_fCapacitance = 52;
    copper.m_fRefractiveIndex = 1.5;  // not part of a copper description
    EXPECT_EQ(copper.GetDescription(),
              L", 24AWG diameter, 5ns delay, 100 Ohm impedance, 10 dB return loss, 52 pF/m capacitance");

    // When the gauge lookup yields nothing, the whole diameter part disappears, including its
    // comma and the word "diameter".
    copper.m_fDiaMin = copper.m_fDiaMax = 0.0006;  // no tabulated gauge
    EXPECT_EQ(copper.GetDescription(), L", 5ns delay, 100 Ohm impedance, 10 dB return loss, 52 pF/m capacitance");
    EXPECT_EQ(CCableParam().GetDescription(), L"");
}

// Fills a small product store and installs it in theApp, where the text functions look up labels.
// The fixture owns the store; theApp holds a plain pointer to it.
class GenericCableTextTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        m_store = std::make_unique<CProductSpecSet>();
        AddType(5, L"CAT6");
        AddType(0x200005, L"CAT6A");
        AddType(6, L"Shielded CAT6");
        // This standard shares id 5 with the CAT6 type on purpose: only the standard bit of the
        // slot tells which of the two tables the id belongs to.
        auto* standard = new CStandardCable;
        standard->m_nStdCableId = 5;
        standard->m_strLabel = L"CAT7 standard";
        m_store->m_standardCables.Add(standard);
        AddConnector(19, L"RJ-45");
        AddConnector(42, L"LC");
        theApp.m_pProductSpecSet = m_store.get();
        SetUnitSystem(2);
    }
    void AddType(int32_t id, const wchar_t* label) {
        auto* type = new CCableType;
        type->m_nTypeId = id;
        type->m_strLabel = label;
        m_store->m_cableTypes.Add(type);
    }
    void AddConnector(int32_t id, const wchar_t* label) {
        auto* c = new CConnector;
        c->m_nConnId = id;
        c->m_strLabel = label;
        m_store->m_connectors.Add(c);
    }
    // Both pigtail bits are set, which gives "without connectors" and keeps connector labels out
    // of tests that are not about them.
    static CCableParam Example() {
        CCableParam p;
        p.m_nCableType[0] = 5;
        p.m_dwFlags = CABLEPARAM_PIGTAIL_MASK;
        p.m_fDiaMin = p.m_fDiaMax = kAwg24;
        p.m_fImpedance = 100;
        return p;
    }
    std::unique_ptr<CProductSpecSet> m_store;
};

TEST_F(GenericCableTextTest, CableTypeLabelByStandardFlag) {
    EXPECT_EQ(m_store->GetCableTypeLabel(5, false), L"CAT6");
    EXPECT_EQ(m_store->GetCableTypeLabel(5, true), L"CAT7 standard");
    EXPECT_EQ(m_store->GetCableTypeLabel(6, true), L"[unknown]");
    EXPECT_EQ(m_store->GetCableTypeLabel(0, false), L"[unknown]");
    EXPECT_EQ(CProductSpecSet().GetCableTypeLabel(5, false), L"[unknown]");
}

TEST_F(GenericCableTextTest, ExampleInMetresAndFeet) {
    // The length is passed in metres in both unit systems and only the text converts it: 3.048 m
    // becomes 10ft. The gauge does not depend on the unit system.
    EXPECT_EQ(Example().GetGenericCableText(10),
              L"Generic 10m CAT6 or better cable, without connectors, 24AWG diameter, 100 Ohm impedance");
    SetUnitSystem(1);
    EXPECT_EQ(Example().GetGenericCableText(3.048),
              L"Generic 10ft CAT6 or better cable, without connectors, 24AWG diameter, 100 Ohm impedance");
    SetUnitSystem(0);  // anything but 1 writes metres
    EXPECT_EQ(Example().GetGenericCableText(3), L"Generic 3m CAT6 or better cable, without connectors, 24AWG diameter, 100 Ohm impedance");
}

TEST_F(GenericCableTextTest, CableTypeLabels) {
    // Diameter and impedance are cleared so that the expected texts end after the connector part.
    CCableParam p = Example();
    p.m_fDiaMin = p.m_fDiaMax = 0;
    p.m_fImpedance = 0;
    const struct {
        int32_t type;
        uint32_t standardBit;
        const wchar_t* expected;
    } rows[] = {
        {5, 0, L"Generic 10m CAT6 or better cable, without connectors"},
        {0x200005, 0, L"Generic 10m CAT6A cable, without connectors"},  // a maker's own type
        {6, 0, L"Generic 10m Shielded CAT6 cable, without connectors"},
        {5, CABLEPARAM_STANDARD_SLOT0, L"Generic 10m CAT7 standard or better cable, without connectors"},
        {99, 0, L"Generic 10m [unknown] cable, without connectors"},
        {0, 0, L"Generic 10m cable, without connectors"},
    };
    for (const auto& r : rows) {
        p.m_nCableType[0] = r.type;
        // The pigtail bits have to be set again with each standard bit, as this assignment
        // replaces all flags.
        p.m_dwFlags = CABLEPARAM_PIGTAIL_MASK | r.standardBit;
        EXPECT_EQ(p.GetGenericCableText(10), r.expected) << r.type;
    }
    p.m_nCableType[0] = 0;
    // Length 0 prints no length, but the spaces on both sides of it remain, hence the two blanks
    // after "Generic".
    EXPECT_EQ(p.GetGenericCableText(0), L"Generic  cable, without connectors");
}

TEST_F(GenericCableTextTest, ConnectorTexts) {
    // With one pigtail bit set only the other end is named: PIGTAIL_ONE prints connector A,
    // PIGTAIL_OTHER connector B. With neither, ends equal in connector and gender are named once,
    // otherwise as "A to B". Gender 1 prints M and 0 prints F; 2 has no letter, so "RJ-45-" keeps
    // a bare dash.
    const struct {
        uint32_t pigtail;
        int32_t connA, genderA, connB, genderB;
        const wchar_t* expected;
    } rows[] = {
        {CABLEPARAM_PIGTAIL_ONE, 19, 1, 42, 0, L"RJ-45-M connector to pigtail"},
        {CABLEPARAM_PIGTAIL_OTHER, 0, 1, 42, 0, L"LC-F connector to pigtail"},
        {0, 19, 1, 19, 1, L"RJ-45-M connectors"},
        {0, 19, 1, 42, 0, L"RJ-45-M to LC-F connectors"},
        {0, 19, 1, 19, 2, L"RJ-45-M to RJ-45- connectors"},
        {0, 0, 0, 0, 0, L"[unknown]-F connectors"},  // what every set of this system asks for
        {CABLEPARAM_PIGTAIL_ONE, 77, 0, 0, 0, L"[unknown]-F connector to pigtail"},
    };
    for (const auto& r : rows) {
        CCableParam p;
        p.m_dwFlags = r.pigtail;
        p.m_nConnectorA = r.connA;
        p.m_nGenderA = r.genderA;
        p.m_nConnectorB = r.connB;
        p.m_nGenderB = r.genderB;
        EXPECT_EQ(p.GetGenericCableText(2), CString(L"Generic 2m cable, ") + r.expected) << CString(r.expected).ToUtf8();
    }
}

TEST_F(GenericCableTextTest, WithoutAStoreTheTextIsStillMade) {
    // Clearing the flags makes the text name its connectors, so both the cable type and the
    // connector lookup run without a store and fall back to "[unknown]".
    theApp.m_pProductSpecSet = nullptr;
    CCableParam p = Example();
    p.m_dwFlags = 0;
    EXPECT_EQ(p.GetGenericCableText(1), L"Generic 1m [unknown] cable, [unknown]-F connectors, 24AWG diameter, 100 Ohm impedance");
}

}  // namespace
