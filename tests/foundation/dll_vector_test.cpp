// DLLVector: growth, exact copies, failure mid-copy, self-referencing push.
#include "TestSupport.h"

#include "vq/qel/DLLVector.h"
#include "vq/qel/WString.h"

#include <vector>

namespace {

using namespace vq::qel;
using tsvtest::FoundationTest;
using tsvtest::u16;

// Tests DLLVector by counting the task allocator's live blocks before and after each operation:
// the vector's element block and each stored WString take one block apiece. The fixture provides
// liveBefore, and win::taskMemFailNth refuses a chosen later allocation request so that a
// push_back or a copy fails partway. Together the tests show that capacity grows from c to 2c+1
// and that a copy or assignment allocates exactly size elements. They also show that a failed
// growth or copy leaves both the vector and the live count as they were.
class DLLVectorTest : public FoundationTest {};

// Pushes each text in order, so three names grow the capacity 0→1→3 and leave the block full;
// later tests rely on that to force growth on the next push.
DLLVector<WString> names(std::initializer_list<const char16_t*> texts)
{
    DLLVector<WString> v;
    for (const char16_t* t : texts)
        v.push_back(WString(t));
    return v;
}

TEST_F(DLLVectorTest, EmptyVectorOwnsNothing)
{
    DLLVector<int*> v;
    EXPECT_EQ(v.begin(), nullptr);
    EXPECT_EQ(v.end(), nullptr);
    EXPECT_EQ(v.capacity(), 0u);
    // Copying an empty vector must allocate nothing, which the live-block check below confirms.
    DLLVector<int*> copy(v);
    EXPECT_EQ(copy.begin(), nullptr);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

TEST_F(DLLVectorTest, GrowsToTwiceThePlusOneAndCopiesExactly)
{
    int items[4];
    DLLVector<int*> v;
    std::vector<uint32> capacities;
    for (int& item : items) {
        v.push_back(&item);
        capacities.push_back(v.capacity());
    }
    // Growth is 2c+1: 0 becomes 1, 1 becomes 3, the third push fits, and the fourth turns 3 into
    // 7.
    EXPECT_EQ(capacities, (std::vector<uint32>{1, 3, 3, 7}));
    for (uint32 i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], &items[i]);
    const DLLVector<int*> copy(v);
    // A copy allocates exactly size elements, so it has capacity 4 rather than the source's 7;
    // assignment below does the same.
    EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_EQ(copy.size(), 4u);
    DLLVector<int*> assigned;
    assigned = v;
    EXPECT_EQ(assigned.capacity(), 4u);
    EXPECT_EQ(assigned[3], &items[3]);
}

TEST_F(DLLVectorTest, FailureMidGrowthLeavesTheVectorUnchanged)
{
    // Growing a full vector of three names asks for the new block (1), then one
    // block per copied name (2, 3, 4) and for the new element (5).
    for (unsigned failing = 1; failing <= 5; ++failing) {
        SCOPED_TRACE(failing);
        DLLVector<WString> v = names({u"one", u"two", u"three"});
        ASSERT_EQ(v.capacity(), 3u);
        const WString four(u"four");
        // Kept to show that a failed growth does not swap in a new block.
        const WString* block = v.begin();
        const std::size_t live = win::taskMemLiveBlocks();
        // The failing-th allocation request counted from here is refused, so each pass breaks
        // growth at a different step.
        win::taskMemFailNth(failing);
        EXPECT_THROW(v.push_back(four), std::bad_alloc);
        // Cleared before the checks so later allocations, including teardown, are not refused.
        win::taskMemClearFailure();
        EXPECT_EQ(v.begin(), block);
        EXPECT_EQ(v.size(), 3u);
        EXPECT_EQ(v.capacity(), 3u);
        EXPECT_EQ(u16(v[2]), u"three");
        EXPECT_EQ(win::taskMemLiveBlocks(), live) << "nothing leaked";
    }
}

TEST_F(DLLVectorTest, FailureMidCopyConstructionLeaksNothing)
{
    const DLLVector<WString> source = names({u"a", u"b", u"c"});
    // Copying three names makes four requests, one for the block and one per name; each is failed
    // in turn, and every block made before the failure must be given back.
    for (unsigned failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        const std::size_t live = win::taskMemLiveBlocks();
        win::taskMemFailNth(failing);
        EXPECT_THROW(DLLVector<WString> copy(source), std::bad_alloc);
        win::taskMemClearFailure();
        EXPECT_EQ(win::taskMemLiveBlocks(), live);
    }
    DLLVector<WString> target = names({u"x"});
    // The second request of the assignment is refused; the target must still hold its one name, so
    // its old contents are not lost before the copy has succeeded.
    win::taskMemFailNth(2);
    EXPECT_THROW(target = source, std::bad_alloc);
    win::taskMemClearFailure();
    ASSERT_EQ(target.size(), 1u);
    EXPECT_EQ(u16(target[0]), u"x");
}

TEST_F(DLLVectorTest, PushingItsOwnElementWhileGrowingCopiesTheLiveValue)
{
    DLLVector<WString> v = names({u"first", u"second", u"third"});
    ASSERT_EQ(v.size(), v.capacity());
    // v is full, so this push reallocates while its argument still refers into the old block; the
    // stored fourth element must still read "first".
    v.push_back(v[0]);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(u16(v[3]), u"first");
    v.push_back(v[3]); // with room
    EXPECT_EQ(u16(v[4]), u"first");
}

TEST_F(DLLVectorTest, DestructionFreesEveryElementAndTheBlock)
{
    {
        DLLVector<WString> v = names({u"a", u"b", u"c", u"d"});
        DLLVector<WString> copy(v);
        // Each vector holds one block plus one per name: 2 × (1 + 4) = 10.
        EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 10);
        copy.clear();
        EXPECT_EQ(copy.size(), 0u);
        // clear gave back the copy's four names and its block, leaving only the original's 5.
        EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 5);
    }
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

} // namespace
