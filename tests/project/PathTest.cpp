// Paths: the 22 fields always written in order, the property and integration
// blocks only when they have entries, and the document's lookup by PATHID.

#include <gtest/gtest.h>

#include <string>

#include "catalog/Property.h"
#include "foundation/FileXML.h"
#include "project/IntegrationData.h"
#include "project/Path.h"
#include "project/VoklaDoc.h"
#include "tests/project/RecordText.h"

using recordtext::Contains;

namespace {

// The lambda passes the open CFileXML straight to CPath::Write, so the returned string holds the
// path's own record and can be compared as text.
std::string WritePath(CPath& path) {
    return recordtext::Write([&](CFileXML& out) { path.Write(out); });
}

// Fills the given path in place instead of returning a new one, so a test can preset a member and
// see afterwards whether Read touched it.
void ReadPath(CPath& path, const std::string& text) {
    auto in = recordtext::Open(text, "PATH");
    path.Read(*in);
}

TEST(Path, EmptyPathGoldenText) {
    CPath path;
    const std::string golden =
        "<PATH>\n<PATHID>0</PATHID>\n<PARALLELID>0</PARALLELID>\n<DESIGNID>0</DESIGNID>\n<LEFTSITEID>0</LEFTSITEID>\n"
        "<RIGHTSITEID>0</RIGHTSITEID>\n<REPEATERID>0</REPEATERID>\n<LENGTH>0</LENGTH>\n<TYPE>0</TYPE>\n"
        "<STATUS>0</STATUS>\n<HIDDEN>0</HIDDEN>\n<NUMPATHS>0</NUMPATHS>\n<MASTERID>0</MASTERID>\n"
        "<STAMPCODE>0</STAMPCODE>\n<VIRT_BV_AX>0</VIRT_BV_AX>\n<VIRT_BV_AY>0</VIRT_BV_AY>\n"
        "<VIRT_BV_BX>0</VIRT_BV_BX>\n<VIRT_BV_BY>0</VIRT_BV_BY>\n<VIRT_PV_AX>0</VIRT_PV_AX>\n"
        "<VIRT_PV_AY>0</VIRT_PV_AY>\n<VIRT_PV_BX>0</VIRT_PV_BX>\n<VIRT_PV_BY>0</VIRT_PV_BY>\n<FLAGS>0</FLAGS>\n"
        "</PATH>\n";
    EXPECT_EQ(WritePath(path), golden);
    CPath copy;
    // Reading the zero record into a fresh path and writing it again must give the same text.
    // Values other than zero are left to the next test.
    ReadPath(copy, golden);
    EXPECT_EQ(WritePath(copy), golden);
}

TEST(Path, FilledPathRoundTrip) {
    CPath path;
    // One table of member pointers drives both the filling and the comparison. A new integer field
    // belongs here, and m_nFlags has to stay last because the text check below expects its value.
    int32_t CPath::*const ints[] = {&CPath::m_nPathId,    &CPath::m_nParallelId, &CPath::m_nDesignId,
                                    &CPath::m_nLeftSiteId, &CPath::m_nRightSiteId, &CPath::m_nRepeaterId,
                                    &CPath::m_nType,      &CPath::m_nStatus,     &CPath::m_nNumPaths,
                                    &CPath::m_nMasterId,  &CPath::m_nStampCode,  &CPath::m_nVirtBvAx,
                                    &CPath::m_nVirtBvAy,  &CPath::m_nVirtBvBx,   &CPath::m_nVirtBvBy,
                                    &CPath::m_nVirtPvAx,  &CPath::m_nVirtPvAy,   &CPath::m_nVirtPvBx,
                                    &CPath::m_nVirtPvBy,  &CPath::m_nFlags};
    int n = 1;
    // Gives each field its own non-zero value, negative ones included: the first gets 1 * 7 - 30 =
    // -23 and the twentieth, m_nFlags, 20 * 7 - 30 = 110. Two swapped fields would therefore show.
    for (auto member : ints) path.*member = n++ * 7 - 30;
    // 1.375 is exact in binary, so the equality check after the round trip needs no tolerance.
    path.m_fLength = 1.375;
    path.m_bHidden = true;
    path.m_strText = L"run-time only";
    auto* property = new CProperty;
    property->m_nPropertyId = 1003001;
    property->m_strValue = L"5";
    path.m_properties.Add(property);
    auto* data = new CIntegrationData;
    data->m_nTarget = 2;
    path.m_integrationData.Add(data);

    const std::string text = WritePath(path);
    // FLAGS is the last plain field, so the property block must follow it directly, and the
    // integration block comes after that.
    EXPECT_TRUE(Contains(text, "<FLAGS>110</FLAGS>\n<PROPERTYS>\n<PROPERTY>\n<PROPERTYID>1003001</PROPERTYID>\n"));
    EXPECT_TRUE(Contains(text, "</PROPERTYS>\n<INTEGDATAARRAY>\n<INTEGDATA>\n<TARGET>2</TARGET>\n"));
    EXPECT_TRUE(Contains(text, "</INTEGDATA>\n</INTEGDATAARRAY>\n</PATH>\n"));
    EXPECT_TRUE(Contains(text, "<LENGTH>1.375</LENGTH>"));
    EXPECT_TRUE(Contains(text, "<HIDDEN>1</HIDDEN>"));

    CPath copy;
    // Set before the read to show that Read leaves the project id alone.
    copy.m_nProjectId = 9;
    ReadPath(copy, text);
    for (auto member : ints) EXPECT_EQ(copy.*member, path.*member);
    EXPECT_EQ(copy.m_fLength, 1.375);
    EXPECT_TRUE(copy.m_bHidden);
    EXPECT_TRUE(copy.m_strText.IsEmpty());
    EXPECT_EQ(copy.m_nProjectId, 9);  // the document reader sets it
    ASSERT_EQ(copy.m_properties.GetSize(), 1);
    EXPECT_EQ(copy.m_properties[0]->m_strValue, L"5");
    ASSERT_EQ(copy.m_integrationData.GetSize(), 1);
    EXPECT_EQ(WritePath(copy), text);

    // Only one of the two lists: only its block.
    copy.m_properties.RemoveAll();
    // With the properties gone, the whole PROPERTYS block must vanish, not remain as an empty pair
    // of tags.
    const std::string partial = WritePath(copy);
    EXPECT_FALSE(Contains(partial, "PROPERTYS"));
    EXPECT_TRUE(Contains(partial, "<INTEGDATAARRAY>"));
}

TEST(Path, UnknownTagsAreSkipped) {
    CPath path;
    // Covers an unknown leaf and an unknown block with a child of its own. The second PATHID
    // stands after the closing PATH tag, so a result of 12 shows that reading stops there.
    ReadPath(path, "<PATH>\n<COLOUR>red</COLOUR>\n<PATHID>12</PATHID>\n<SITES>\n<X>1</X>\n</SITES>\n</PATH>\n"
                   "<PATHID>99</PATHID>\n");
    EXPECT_EQ(path.m_nPathId, 12);
}

TEST(Path, DocumentFindsPathsById) {
    CVoklaDoc doc;
    EXPECT_EQ(doc.FindPathById(3), nullptr);
    // The id 3 is there twice, so the lookup has to return the first match in list order.
    for (int id : {3, 8, 3}) {
        auto* path = new CPath;
        path->m_nPathId = id;
        doc.m_paths.Add(path);
    }
    EXPECT_EQ(doc.FindPathById(3), doc.m_paths[0]);
    EXPECT_EQ(doc.FindPathById(8), doc.m_paths[1]);
    EXPECT_EQ(doc.FindPathById(4), nullptr);
}

}  // namespace
