// Cable records: the 44 elements of CABLE written and read back, and the cable
// type and standard cable records of a cable-type file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/Cable.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "support/Support.h"

using testsupport::TestDataPath;

namespace {

// The order matters: it is the order in which a cable is written, and the test below compares the
// names index by index. A new element belongs at its written position here.
const char* const kCableElements[] = {
    "CABLEID",    "MEDIUM",    "STDCABLEID", "STDDEVFLAG",  "TYPEID",     "PARTID",    "LABEL",     "CONNIDA",
    "CONNIDB",    "CONNGENDERA", "CONNGENDERB", "CONNSTYLEA", "CONNSTYLEB", "LENGTH",   "LENUNIT",   "DIAMETER",
    "DIAUNIT",    "LAYOUT",    "NUMLINE",    "LINETYPE",    "WIREDPINS",  "PINCODE",   "SHLDEA",    "SHLDALL",
    "DRAINEA",    "DRAINALL",  "JACKETEA",   "JACKETALL",   "JACKETCOLOR", "IMPEDANCE", "CAPACITANCE", "ATTEN",
    "RETLOSS",    "DELAY",     "AMPS",       "WORKV",       "PEAKV",      "WAVELENGTH", "BANDWIDTH", "BENDRADIUS",
    "REFRACTIND", "REGFLAGS",  "PRODFLAGS",  "MODDATE",
};

// Collects the opening tags in order of appearance; "<LENGTH>0</LENGTH>" gives LENGTH once, since
// names starting with a slash are skipped. Everything between the angle brackets counts as the
// name, so an attribute would become part of it.
std::vector<std::string> ElementNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t pos = 0; (pos = text.find('<', pos)) != std::string::npos;) {
        const size_t end = text.find('>', pos);
        const std::string name = text.substr(pos + 1, end - pos - 1);
        if (name[0] != '/') names.push_back(name);
        pos = end;
    }
    return names;
}

// Exchange works in both directions and the mode of the file object decides which, so the cable
// cannot be const even though it is only written here. The buffer is read after Close, and its
// length is passed along instead of relying on a terminator.
std::string WriteCable(CCable& cable) {
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    cable.Exchange(out);
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

// Fields that are 0 or empty are written as well, so a default cable still produces the full list.
// The count is asserted first because the loop uses it to index kCableElements.
TEST(Cable, NewCableWritesAll44ElementsInOrder) {
    CCable cable;
    const std::string text = WriteCable(cable);
    const std::vector<std::string> names = ElementNames(text);
    ASSERT_EQ(names.size(), std::size(kCableElements));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kCableElements[i]) << i;
    EXPECT_NE(text.find("<LENGTH>0</LENGTH>"), std::string::npos);
    EXPECT_NE(text.find("<LABEL></LABEL>"), std::string::npos);
    EXPECT_NE(text.find("<MODDATE>0</MODDATE>"), std::string::npos);
}

TEST(Cable, RoundTripKeepsEveryField) {
    // The member pointer lists let the same loops fill and compare the fields. 27 integers, 14
    // doubles, two strings and the date make up the 44 elements, so a new field has to be added
    // here to be covered.
    int32_t CCable::*const ints[] = {
        &CCable::m_nCableId,    &CCable::m_nMedium,     &CCable::m_nStdCableId, &CCable::m_nStdDevFlag,
        &CCable::m_nTypeId,     &CCable::m_nPartId,     &CCable::m_nConnIdA,    &CCable::m_nConnIdB,
        &CCable::m_nConnGenderA, &CCable::m_nConnGenderB, &CCable::m_nConnStyleA, &CCable::m_nConnStyleB,
        &CCable::m_nLenUnit,    &CCable::m_nDiaUnit,    &CCable::m_nLayout,     &CCable::m_nNumLine,
        &CCable::m_nLineType,   &CCable::m_nPinCode,    &CCable::m_nShieldEach, &CCable::m_nShieldAll,
        &CCable::m_nDrainEach,  &CCable::m_nDrainAll,   &CCable::m_nJacketEach, &CCable::m_nJacketAll,
        &CCable::m_nJacketColor, &CCable::m_nRegFlags,  &CCable::m_nProdFlags};
    double CCable::*const doubles[] = {
        &CCable::m_fLength,    &CCable::m_fDiameter,   &CCable::m_fImpedance, &CCable::m_fCapacitance,
        &CCable::m_fAttenuation, &CCable::m_fReturnLoss, &CCable::m_fDelay,    &CCable::m_fAmps,
        &CCable::m_fWorkVolts, &CCable::m_fPeakVolts,  &CCable::m_fWavelength, &CCable::m_fBandwidth,
        &CCable::m_fBendRadius, &CCable::m_fRefractiveIndex};
    CCable in;
    int n = 1;
    // Each field gets a different value, so two swapped elements cannot go unnoticed: the integers
    // run 3, 6 up to 81, the doubles from 28.25 to 41.25. A fraction of .25 is exact in binary.
    for (auto member : ints) in.*member = n++ * 3;
    for (auto member : doubles) in.*member = n++ + 0.25;
    // Replaces the 28.25 set by the loop, to show that a negative length survives the round trip.
    in.m_fLength = -1;
    in.m_strLabel = L"Patch cord 2 m \u00e9";
    in.m_strWiredPins = L"1,2,3,6";
    in.m_tModDate = 1700000000;

    const std::string text = WriteCable(in);
    // Read with the same no-prolog flag as it was written. NextTag moves to the next tag and
    // Exchange then takes the value of the field that tag names, so one call per tag fills the
    // whole record.
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    CCable out;
    while (file.NextTag()) out.Exchange(file);

    EXPECT_EQ(out.m_strLabel, in.m_strLabel);
    EXPECT_EQ(out.m_strWiredPins, in.m_strWiredPins);
    EXPECT_EQ(out.m_tModDate, in.m_tModDate);
    EXPECT_EQ(out.m_fLength, -1.0);
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(out.*ints[i], in.*ints[i]) << "int " << i;
    for (size_t i = 0; i < std::size(doubles); ++i) EXPECT_DOUBLE_EQ(out.*doubles[i], in.*doubles[i]) << "double " << i;
}

TEST(Cable, ElementsReadInAnyOrderAndUnknownOnesAreSkipped) {
    const std::string text =
        "<PARTID>77</PARTID>\n<WHATEVER>5</WHATEVER>\n<LENGTH>2.5</LENGTH>\n<CABLEID>9</CABLEID>\n<DELAY>x</DELAY>\n";
    CFileXML file(FXF_READ | FXF_NO_PROLOG, FILE_TYPE_NONE, text.data(), text.size());
    CCable cable;
    // The preset tells two outcomes apart: had the unparsable "x" left the field alone, it would
    // still be 3 and not 0.
    cable.m_fDelay = 3;
    while (file.NextTag()) cable.Exchange(file);
    EXPECT_EQ(cable.m_nPartId, 77);
    EXPECT_DOUBLE_EQ(cable.m_fLength, 2.5);
    EXPECT_EQ(cable.m_nCableId, 9);
    EXPECT_EQ(cable.m_fDelay, 0.0);  // unparsable
}

TEST(Cable, CableTypeFileReadsBothRecords) {
    CFileXML file(FXF_READ | FXF_SHARE_READ | FXF_QUIET, FILE_TYPE_CABLE_TYPES,
                  CString(TestDataPath("catalog/cable_types.mod")));
    // The type check comes before the first NextTag, and a failure ends the test here, since the
    // records below mean nothing in a file of another type.
    ASSERT_TRUE(file.CheckFileType(FILE_TYPE_CABLE_TYPES, false, false)) << file.GetErrorText().ToUtf8();
    CTypedPtrArray<CCableType> types;
    CTypedPtrArray<CStandardCable> standards;
    while (file.NextTag()) {
        if (file.IsTag("CABLETYPE")) {
            // The outer loop finds the start of a record, the inner one feeds its tags to Exchange
            // until the closing tag ends it. Both records have a LABEL element, so this nesting is
            // what assigns each label to the right object.
            auto* t = new CCableType;
            types.Add(t);
            while (file.NextTag("/CABLETYPE")) t->Exchange(file);
        } else if (file.IsTag("STDCABLE")) {
            auto* s = new CStandardCable;
            standards.Add(s);
            while (file.NextTag("/STDCABLE")) s->Exchange(file);
        }
    }
    ASSERT_EQ(types.GetSize(), 1);
    EXPECT_EQ(types[0]->m_nTypeId, 5);
    EXPECT_EQ(types[0]->m_nMedium, 1);
    EXPECT_EQ(types[0]->m_strLabel, L"CAT6");
    ASSERT_EQ(standards.GetSize(), 1);
    EXPECT_EQ(standards[0]->m_nStdCableId, 12);
    // Refers to the type record read above by its id 5; the standard's own id is 12.
    EXPECT_EQ(standards[0]->m_nCableTypeId, 5);
    EXPECT_EQ(standards[0]->m_strLabel, L"TIA-568 CAT6");
    EXPECT_EQ(standards[0]->m_nStdOrgId, 3);
}

// Exchange writes only the fields, one element per line, without an enclosing CABLETYPE or
// STDCABLE tag; those are up to the caller. Both records go to one writer, so the expected text
// also fixes that the second follows directly on the first.
TEST(Cable, TypeRecordsWriteEveryField) {
    CCableType type;
    CStandardCable standard;
    CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
    type.Exchange(out);
    standard.Exchange(out);
    out.Close();
    const std::string text(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    EXPECT_EQ(text,
              "<TYPEID>0</TYPEID>\n<MEDIUM>0</MEDIUM>\n<LABEL></LABEL>\n"
              "<STDCABLEID>0</STDCABLEID>\n<CABLETYPEID>0</CABLETYPEID>\n<LABEL></LABEL>\n<STDORGID>0</STDORGID>\n");
}

}  // namespace
