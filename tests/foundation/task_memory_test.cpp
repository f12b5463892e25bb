// Task-allocator functions and DLLAlloced.
#include "TestSupport.h"

#include "vq/qel/DLLAlloced.h"
#include "vq/qel/TaskMemory.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace {

using namespace vq::qel;
using tsvtest::FoundationTest;

class TaskMemoryTest : public FoundationTest {};

TEST_F(TaskMemoryTest, RefusedAllocationThrowsBadAllocation)
{
    // Refuses the next allocation request; the resulting bad_alloc must carry the message checked
    // below.
    win::taskMemFailNth(1);
    try {
        taskAlloc(16);
        FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
        EXPECT_STREQ(e.what(), "bad allocation");
    }
}

TEST_F(TaskMemoryTest, ReallocToZeroFreesAndReturnsNull)
{
    void* block = taskAlloc(8);
    // A zero size frees the block and returns null; the live count returning to liveBefore shows
    // nothing remains.
    EXPECT_EQ(taskRealloc(block, 0), nullptr);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

TEST_F(TaskMemoryTest, RefusedReallocThrowsAndKeepsTheBlock)
{
    auto* block = static_cast<char*>(taskAlloc(4));
    std::memcpy(block, "abc", 4);
    win::taskMemFailNth(1);
    // The refused growth must leave the old block valid with its contents, which is why it is
    // still freed here.
    EXPECT_THROW(taskRealloc(block, 1024), std::bad_alloc);
    EXPECT_STREQ(block, "abc");
    taskFree(block);
}

TEST_F(TaskMemoryTest, TryReallocReportsRefusalByNullOnly)
{
    auto* block = static_cast<char*>(taskAlloc(4));
    std::memcpy(block, "abc", 4);
    win::taskMemFailNth(1);
    // The failure is armed for one request only, so the second attempt below succeeds and carries
    // the contents over.
    EXPECT_EQ(tryTaskRealloc(block, 1024), nullptr);
    EXPECT_STREQ(block, "abc");
    auto* grown = static_cast<char*>(tryTaskRealloc(block, 1024));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abc");
    taskFree(grown);
    // Freeing null is accepted.
    taskFree(nullptr);
}

// Deriving from DLLAlloced routes new and delete of Payload through the task allocator, as the
// live-block counts below show.
struct Payload : DLLAlloced {
    explicit Payload(bool fail)
    {
        // Throwing from the constructor lets a test check that the memory obtained by operator new
        // is given back.
        if (fail)
            throw std::runtime_error("constructor failed");
    }
    char bytes[40] = {};
};

TEST_F(TaskMemoryTest, DLLAllocedObjectsLiveOnTheTaskAllocator)
{
    Payload* object = new Payload(false);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 1);
    delete object;
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

TEST_F(TaskMemoryTest, DLLAllocedMemoryGoesBackWhenTheConstructorThrows)
{
    EXPECT_THROW(new Payload(true), std::runtime_error);
    // The fixture checks that nothing is left allocated.
}

TEST_F(TaskMemoryTest, DLLAllocedObjectMayBeFreedByAnotherModule)
{
    // Another module frees through the platform's allocator directly.
    Payload* object = new Payload(false);
    // An explicit destructor call plus CoTaskMemFree must balance a class new. The reverse case
    // constructs in place in a CoTaskMemAlloc block and deletes through the class.
    object->~Payload();
    win::CoTaskMemFree(object);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);

    // And the reverse: a block from the platform, deleted through the class.
    void* raw = win::CoTaskMemAlloc(sizeof(Payload));
    Payload* adopted = new (raw) Payload(false);
    delete adopted;
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

TEST_F(TaskMemoryTest, DLLAllocedThrowsBadAllocWhenRefused)
{
    win::taskMemFailNth(1);
    // Allocation happens before the constructor runs, so the refused request throws bad_alloc and
    // no Payload is ever constructed.
    EXPECT_THROW(new Payload(false), std::bad_alloc);
}

} // namespace
