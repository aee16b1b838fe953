// The support object's flat walk of a line tree: each line, then its
// sub-lines depth first, in order.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/Support.h"
#include "platform/base/Array.h"

namespace {

struct Line : CObject {
    explicit Line(int id) : m_nId(id) {}
    Line* Sub(int id) {
        auto* line = new Line(id);
        m_subLines.Add(line);
        return line;
    }
    int m_nId;
    CTypedPtrArray<Line> m_subLines;
};

TEST(SupportTreeTest, EachLineComesBeforeItsSubLinesDepthFirst) {
    Line root(1);
    Line* a = root.Sub(2);
    a->Sub(3)->Sub(4);
    a->Sub(5);
    root.Sub(6);
    std::vector<Line*> flat{nullptr};  // appended to, not replaced
    CSupport::CollectTree(&root, flat);
    std::vector<int> ids;
    for (size_t i = 1; i < flat.size(); ++i) ids.push_back(flat[i]->m_nId);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(flat[0], nullptr);
    CSupport::CollectTree<Line>(nullptr, flat);
    EXPECT_EQ(flat.size(), 7u);
}

}  // namespace
