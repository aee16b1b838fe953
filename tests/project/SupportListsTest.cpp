// The support object's list operations on project and catalog records.

#include <gtest/gtest.h>

#include "catalog/Property.h"
#include "foundation/Support.h"
#include "project/Site.h"
#include "support/Support.h"

namespace {

// Joins name and id, as in "Alpha#1". The id is the position at which the site was added, which
// makes the order of equal names visible.
std::vector<std::string> Names(const CTypedPtrArray<CSite>& sites) {
    std::vector<std::string> names;
    for (const CSite* site : sites) names.push_back(site->m_strName.ToUtf8() + "#" + std::to_string(site->m_nSiteId));
    return names;
}

// In the first case Alpha, ALPHA and alpha are equal without case and were added at 1, 3 and 4, so
// they must come out in that order, before beta.
TEST(SupportListsTest, SitesSortByNameWithoutCaseAndKeepTies) {
    struct Case { std::vector<const wchar_t*> names; std::vector<std::string> sorted; };
    const Case cases[] = {
        {{L"beta", L"Alpha", L"gamma", L"ALPHA", L"alpha"}, {"Alpha#1", "ALPHA#3", "alpha#4", "beta#0", "gamma#2"}},
        {{L"b", L"a"}, {"a#1", "b#0"}},
        {{L"x"}, {"x#0"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CTypedPtrArray<CSite> sites;
        for (const wchar_t* name : c.names) {
            auto* site = new CSite();
            site->m_strName = name;
            // Taken before the site is added, so the first gets 0.
            site->m_nSiteId = sites.GetSize();
            sites.Add(site);
        }
        CSupport::SortByLabel(sites);
        EXPECT_EQ(Names(sites), c.sorted);
    }
}

TEST(SupportListsTest, CopyPropertiesReplacesTheTargetWithCopies) {
    CTypedPtrArray<CProperty> source, target;
    // The ids are not in ascending order, so a copy that sorted them would be noticed.
    for (int id : {5, 3}) {
        auto* property = new CProperty();
        property->m_nPropertyId = id;
        property->m_strValue = L"v" + CString(std::to_wstring(id));
        source.Add(property);
    }
    // This entry has to disappear: the size of 2 below would be 3 if the copies were appended.
    target.Add(new CProperty());
    CSupport::CopyProperties(source, target);
    ASSERT_EQ(target.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(target[i], source[i]) << "copies, not the same records";
        EXPECT_EQ(target[i]->m_nPropertyId, source[i]->m_nPropertyId);
        EXPECT_EQ(target[i]->m_strValue, source[i]->m_strValue);
    }
}

}  // namespace
