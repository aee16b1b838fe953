/*
 * Checks who owns and who deletes heap objects held by the pointer arrays, owning pointers and
 * slot rows, and also covers run-time class lookup and rectangle arithmetic. The ownership tests
 * store CCounted objects, whose constructors and destructor keep a process-wide live count and a
 * tally of deletions by id. The fixture resets both before a test and afterwards demands that
 * nothing is alive and no id was deleted twice. Because a copy gets its source's id plus 1000, the
 * tally also tells copies from originals.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Array.h"
#include "platform/base/Geometry.h"
#include "platform/base/Object.h"
#include "platform/base/Owned.h"

namespace {

// Records every deletion by id so that a double delete or a leak shows.
class CCounted : public CObject {
public:
    explicit CCounted(int id) : m_id(id) { ++Alive(); }
    // The shifted id marks a copy: copying id 1 gives 1001, and copying that again would give
    // 2001.
    CCounted(const CCounted& other) : CObject(other), m_id(other.m_id + 1000) { ++Alive(); }
    ~CCounted() override {
        --Alive();
        // Counted under the id held at this moment, so changing m_id on a live object changes
        // where its deletion is recorded.
        ++Deleted()[m_id];
    }
    // Returned by reference so that the fixture can set it back to zero; the count is shared by
    // the whole process.
    static int& Alive() {
        static int alive = 0;
        return alive;
    }
    static std::map<int, int>& Deleted() {
        static std::map<int, int> deleted;
        return deleted;
    }
    int m_id;
};

class ObjectArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        CCounted::Deleted().clear();
        CCounted::Alive() = 0;
    }
    // Runs after the test body's locals are destroyed, so what the arrays free in their
    // destructors is included. A leak leaves the live count above zero, and a double delete gives
    // an id a count of 2.
    void TearDown() override {
        EXPECT_EQ(CCounted::Alive(), 0);
        for (const auto& [id, times] : CCounted::Deleted()) EXPECT_EQ(times, 1) << "element " << id;
    }
    // Ids match indexes because Add returns the new element's index; this holds just for an array
    // that starts empty.
    static void Fill(CTypedPtrArray<CCounted>& a, int n) {
        for (int i = 0; i < n; ++i) EXPECT_EQ(a.Add(new CCounted(i)), i);
    }
    // Returns a copy, so a test compares a snapshot of the tally.
    static std::map<int, int> Deleted() { return CCounted::Deleted(); }
};

TEST_F(ObjectArrayTest, RemovingReplacingAndClearingDeleteEachElementOnce) {
    CTypedPtrArray<CCounted> a;
    Fill(a, 6);

    // The later elements move down: ids 0 2 3 4 5 remain, so index 1 now holds id 2.
    a.RemoveAt(1);
    EXPECT_EQ(Deleted(), (std::map<int, int>{{1, 1}}));
    ASSERT_EQ(a.GetSize(), 5);
    EXPECT_EQ(a[1]->m_id, 2);

    a.RemoveAt(1, 2);  // ids 2 and 3
    EXPECT_EQ(Deleted(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(a.GetSize(), 3);

    CCounted* same = a[0];
    // Deleting the old element without comparing pointers first would leave the array holding
    // freed memory.
    a.SetAt(0, same);  // putting back the same element keeps it
    EXPECT_EQ(CCounted::Alive(), 3);
    a.SetAt(0, new CCounted(10));
    EXPECT_EQ(Deleted().count(0), 1u);
    EXPECT_EQ(a[0]->m_id, 10);

    a.InsertAt(0, new CCounted(11));
    // An index equal to the size is valid here and appends. The ids are now 11 10 4 5 12.
    a.InsertAt(a.GetSize(), new CCounted(12));
    EXPECT_EQ(a[0]->m_id, 11);
    EXPECT_EQ(a[a.GetUpperBound()]->m_id, 12);

    a.RemoveAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(CCounted::Alive(), 0);
}

TEST_F(ObjectArrayTest, DestructorAndMoveAssignDelete) {
    {
        CTypedPtrArray<CCounted> a;
        Fill(a, 3);
        CTypedPtrArray<CCounted> b;
        b.Add(new CCounted(20));
        b = std::move(a);  // 20 goes, 0..2 move over untouched
        EXPECT_EQ(Deleted(), (std::map<int, int>{{20, 1}}));
        EXPECT_EQ(a.GetSize(), 0);
        EXPECT_EQ(b.GetSize(), 3);

        // Move construction leaves b empty, so at the end of the block c alone frees the three
        // objects.
        CTypedPtrArray<CCounted> c(std::move(b));
        EXPECT_EQ(b.GetSize(), 0);
        EXPECT_EQ(c.GetSize(), 3);
        EXPECT_EQ(CCounted::Alive(), 3);
    }
    EXPECT_EQ(CCounted::Alive(), 0);
}

TEST_F(ObjectArrayTest, DetachHandsOverWithoutDeleting) {
    CTypedPtrArray<CCounted> a;
    Fill(a, 3);
    // Detach takes the element out and passes ownership to the caller, which is why the test
    // deletes it itself at the end.
    CCounted* taken = a.Detach(1);
    EXPECT_EQ(taken->m_id, 1);
    EXPECT_EQ(a.GetSize(), 2);
    std::vector<CCounted*> rest = a.DetachAll();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_TRUE(Deleted().empty());
    delete taken;
    for (CCounted* p : rest) delete p;
}

TEST_F(ObjectArrayTest, BadIndexThrowsAndChangesNothing) {
    CTypedPtrArray<CCounted> a;
    Fill(a, 2);
    EXPECT_THROW(a.GetAt(-1), std::out_of_range);
    EXPECT_THROW(a.GetAt(2), std::out_of_range);
    EXPECT_THROW(a[2], std::out_of_range);
    EXPECT_THROW(a.RemoveAt(2), std::out_of_range);
    // The start is valid but 1 + INT_MAX does not fit in an int, so a range check that simply
    // added them would overflow.
    EXPECT_THROW(a.RemoveAt(1, INT_MAX), std::out_of_range);
    EXPECT_THROW(a.RemoveAt(-1), std::out_of_range);
    EXPECT_THROW(a.Detach(5), std::out_of_range);
    // Lives on the stack, so a failed SetAt or InsertAt must not take it over or delete it.
    CCounted extra(30);
    EXPECT_THROW(a.SetAt(2, &extra), std::out_of_range);
    // With two elements the valid insert positions are 0 to 2, so 3 is the first bad one.
    EXPECT_THROW(a.InsertAt(3, &extra), std::out_of_range);
    EXPECT_EQ(a.GetSize(), 2);
    EXPECT_TRUE(Deleted().empty());
}

TEST_F(ObjectArrayTest, CObArrayOwnsAndIterates) {
    CObArray a;
    a.Add(new CCounted(1));
    a.Add(new CCounted(2));
    int sum = 0;
    // The elements come back as CObject pointers, so the cast relies on the test having added
    // nothing but CCounted.
    for (CObject* p : a) sum += static_cast<CCounted*>(p)->m_id;
    EXPECT_EQ(sum, 3);
    a.RemoveAt(0);
    EXPECT_EQ(Deleted(), (std::map<int, int>{{1, 1}}));
}

// Abstract, so it cannot be copied by its copy constructor; a copy has to come from the virtual
// Clone, which keeps the derived type.
struct CShape : CObject {
    virtual ~CShape() = default;
    virtual CShape* Clone() const = 0;
    virtual int Sides() const = 0;
};
struct CSquare : CShape {
    CShape* Clone() const override { return new CSquare(*this); }
    int Sides() const override { return 4; }
};

TEST_F(ObjectArrayTest, DeepCopyMakesOwnElementsAndReplacesTheTarget) {
    CTypedPtrArray<CCounted> source, target;
    Fill(source, 2);
    target.Add(new CCounted(50));
    // The target's old element 50 is deleted and fresh copies take its place; source id 1 arrives
    // as 1001.
    CopyOwnedArray(target, source);
    EXPECT_EQ(Deleted(), (std::map<int, int>{{50, 1}}));
    ASSERT_EQ(target.GetSize(), 2);
    EXPECT_NE(target[0], source[0]);
    EXPECT_EQ(target[1]->m_id, 1001);

    CopyOwnedArray(source, source);  // copying onto itself keeps it
    EXPECT_EQ(source.GetSize(), 2);
    EXPECT_EQ(source[0]->m_id, 0);

    CTypedPtrArray<CShape> shapes, copies;
    shapes.Add(new CSquare);
    // The extra argument makes the copies. It is needed here because an abstract CShape cannot be
    // constructed directly.
    CopyOwnedArray(copies, shapes, [](const CShape& s) { return s.Clone(); });
    EXPECT_EQ(copies[0]->Sides(), 4);
}

// A record holding each kind of owned member, copied whole by its default copy.
struct CRunState {
    // A copied record gets this starting value back, not the source's number.
    int m_nMark = -1;
    CCachePtr<CCounted> m_pCache;
};
// Its default copy combines three behaviours: the list and CClonePtr clone what they own,
// CCachePtr comes out empty, and the CNotCopied base starts afresh.
struct COwningRecord : CNotCopied<CRunState> {
    CCopyablePtrArray<CCounted> m_list;
    CClonePtr<CCounted> m_pOne;
    CCachePtr<CCounted> m_pMade;
};

TEST_F(ObjectArrayTest, ARecordsDefaultCopyClonesWhatItOwnsAndLeavesItsRunStateOut) {
    COwningRecord record;
    record.m_list.Add(new CCounted(1));
    record.m_pOne = new CCounted(2);
    record.m_pMade = new CCounted(3);
    record.m_nMark = 7;
    record.m_pCache = new CCounted(4);

    // Ids 1 and 2 are cloned as 1001 and 1002. The cached 3 and 4 stay with the original, and
    // m_nMark is -1 again although the source holds 7.
    COwningRecord copy(record);
    ASSERT_EQ(copy.m_list.GetSize(), 1);
    EXPECT_EQ(copy.m_list[0]->m_id, 1001);
    ASSERT_TRUE(copy.m_pOne);
    EXPECT_EQ(copy.m_pOne->m_id, 1002);
    EXPECT_EQ(copy.m_pMade, nullptr);
    EXPECT_EQ(copy.m_nMark, -1);
    EXPECT_EQ(copy.m_pCache, nullptr);

    // Assignment replaces what the target owned and resets its run state.
    copy.m_nMark = 9;
    copy.m_pCache = new CCounted(5);
    copy.m_pMade = new CCounted(6);
    // New ids make the second round of clones, 1011 and 1012, distinguishable from the first.
    record.m_list[0]->m_id = 11;
    record.m_pOne->m_id = 12;
    copy = record;
    // These are the four objects the target held before the assignment: its two earlier clones and
    // the two cached objects just given to it.
    EXPECT_EQ(Deleted(), (std::map<int, int>{{5, 1}, {6, 1}, {1001, 1}, {1002, 1}}));
    EXPECT_EQ(copy.m_nMark, -1);
    EXPECT_EQ(copy.m_pMade, nullptr);
    EXPECT_EQ(copy.m_list[0]->m_id, 1011);

    const COwningRecord& same = copy;
    // A self-assignment that cloned again would show 2012 below; 1012 proves the object was kept.
    copy = same;  // onto itself: keeps what it holds
    ASSERT_TRUE(copy.m_pOne);
    EXPECT_EQ(copy.m_pOne->m_id, 1012);

    // Handing over, replacing by itself, and giving up.
    CCounted* one = record.m_pOne;
    // Assigning the raw pointer already held must not delete it, or the pointer would be left
    // dangling.
    record.m_pOne = one;
    EXPECT_EQ(record.m_pOne.get(), one);
    // release empties the holder without deleting, so the object has no owner until it is put back
    // two steps later.
    CCounted* given = record.m_pOne.release();
    EXPECT_EQ(record.m_pOne, nullptr);
    record.m_pOne = given;
    COwningRecord moved(std::move(record));
    EXPECT_EQ(moved.m_pOne.get(), given);
    EXPECT_EQ(record.m_pOne, nullptr);
}

// A row of slots filled in place through its T**, as the meta-data manager
// fills a node's buttons: the copy owns copies, Clear and the end free each once.
TEST_F(ObjectArrayTest, ARowOfOwnedSlotsCopiesAndFreesWhatItsSlotsHold) {
    COwnedSlots<CCounted, 3> row;
    // The slots are written straight through this pointer, yet the row still frees what they hold.
    // Slot 1 is left null so that a gap is copied and freed too.
    CCounted** slots = row.data();
    slots[0] = new CCounted(1);
    slots[2] = new CCounted(3);
    {
        const COwnedSlots<CCounted, 3> copy(row);
        ASSERT_NE(copy[0], nullptr);
        EXPECT_EQ(copy[0]->m_id, 1001);
        EXPECT_EQ(copy[1], nullptr);
        EXPECT_EQ(copy[2]->m_id, 1003);
    }
    // The inner block destroyed the copy, and its own two objects went with it; the originals are
    // still alive.
    EXPECT_EQ(Deleted(), (std::map<int, int>{{1001, 1}, {1003, 1}}));
    int held = 0;
    // Iteration visits empty slots as well, so a null check is needed: three slots, two held.
    for (const CCounted* slot : row) held += slot ? 1 : 0;
    EXPECT_EQ(held, 2);
    row.Clear();
    EXPECT_EQ(row[0], nullptr);
    EXPECT_EQ(CCounted::Alive(), 0);
    row[1] = new CCounted(2);  // freed with the row
}

// ---- run-time classes ----

class CBaseRecord : public CObject {
    DECLARE_DYNAMIC(CBaseRecord)
};
IMPLEMENT_DYNAMIC(CBaseRecord, CObject)

class CQuietRecord : public CBaseRecord {};  // declares none of its own

// In C++ it derives from CQuietRecord, but its run-time base is named as CBaseRecord, because
// CQuietRecord has no run-time class of its own to name.
class CLeafRecord : public CQuietRecord {
    DECLARE_DYNAMIC(CLeafRecord)
};
IMPLEMENT_DYNAMIC(CLeafRecord, CBaseRecord)

class COtherRecord : public CObject {
    DECLARE_DYNAMIC(COtherRecord)
};
IMPLEMENT_DYNAMIC(COtherRecord, CObject)

TEST(RuntimeClassTest, AClassWithoutItsOwnAnswersWithItsBase) {
    CQuietRecord quiet;
    // Asking through a CObject reference shows that the answer comes from the object's virtual
    // function, not from the static type.
    const CObject& q = quiet;
    EXPECT_STREQ(q.GetRuntimeClass()->m_lpszClassName, "CBaseRecord");
    EXPECT_TRUE(q.IsKindOf(RUNTIME_CLASS(CBaseRecord)));
    EXPECT_TRUE(q.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(q.IsKindOf(RUNTIME_CLASS(CLeafRecord)));
    EXPECT_FALSE(q.IsKindOf(RUNTIME_CLASS(COtherRecord)));

    CLeafRecord leaf;
    const CObject& l = leaf;
    EXPECT_STREQ(l.GetRuntimeClass()->m_lpszClassName, "CLeafRecord");
    EXPECT_TRUE(l.IsKindOf(RUNTIME_CLASS(CBaseRecord)));
    EXPECT_TRUE(l.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(l.IsKindOf(RUNTIME_CLASS(COtherRecord)));
    // A null class matches nothing and gives false.
    EXPECT_FALSE(l.IsKindOf(nullptr));
}

// ---- geometry ----

TEST(GeometryTest, PtInRectExcludesRightAndBottom) {
    // Left and top belong to the rectangle, right and bottom do not: (29,39) is inside while
    // (30,25) and (15,40) are outside.
    const CRect r(10, 20, 30, 40);
    struct Case { int x, y; bool in; } cases[] = {
        {10, 20, true}, {29, 39, true}, {30, 25, false}, {15, 40, false},
        {9, 25, false}, {15, 19, false}, {30, 40, false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.PtInRect(CPoint(c.x, c.y)), c.in) << c.x << "," << c.y;
    // With left equal to right the rectangle has no width, so even a point on its left edge is
    // outside.
    EXPECT_FALSE(CRect(5, 5, 5, 9).PtInRect(CPoint(5, 6)));
}

TEST(GeometryTest, TouchingRectsDoNotIntersect) {
    // Starts with a non-null value, so the null rectangle expected below must have been written by
    // the failed call.
    CRect out(1, 1, 2, 2);
    EXPECT_FALSE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(10, 0, 20, 10)));
    EXPECT_TRUE(out.IsRectNull());
    // Takes the larger left and top and the smaller right and bottom: 9 and 5, then 10 and 10, a
    // strip one unit wide.
    EXPECT_TRUE(out.IntersectRect(CRect(0, 0, 10, 10), CRect(9, 5, 20, 10)));
    EXPECT_EQ(out, CRect(9, 5, 10, 10));
    // An empty rectangle adds nothing to a union. Counting its corner at the origin would have
    // given (0,0,5,6).
    EXPECT_TRUE(out.UnionRect(CRect(), CRect(3, 4, 5, 6)));
    EXPECT_EQ(out, CRect(3, 4, 5, 6));
}

}  // namespace

class CMadeRecord : public CBaseRecord {
    DECLARE_DYNCREATE(CMadeRecord)
};
IMPLEMENT_DYNCREATE(CMadeRecord, CBaseRecord)

TEST(RuntimeClassTest, CreationByRunTimeClass) {
    // CreateObject hands back a new object that the caller owns; deleting it as a CObject works
    // through the virtual destructor.
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CMadeRecord)->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "CMadeRecord");
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CBaseRecord)));
    // A class declared without creation cannot be made.
    EXPECT_EQ(RUNTIME_CLASS(CLeafRecord)->CreateObject(), nullptr);
}
