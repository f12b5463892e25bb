// AtomicCounter, RefCountedImplementation and RefPointer.
#include "TestSupport.h"

#include "vq/qel/RefCounted.h"
#include "vq/qel/RefPointer.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace vq::qel;
using tsvtest::FoundationTest;

// Tests intrusive reference counting with AtomicCounter, RefCountedImplementation and RefPointer.
// RefCountedImplementation keeps the count and deletes the object when the count reaches zero.
// RefPointer adds a reference when it takes a raw pointer and releases it on reset, reassignment
// or destruction, while adopt and attach take over a reference already added. The test classes
// count destructor runs in g_deleted, which the fixture zeroes before each test. A new object
// takes one task-allocator block, so the live-block count shows that the whole object was freed.
class Page : public RefCountedInterface<Page> {
public:
    virtual int value() const = 0;
};

// Atomic because objects can be released on other threads.
std::atomic<int> g_deleted{0};

class PageImpl : public RefCountedImplementation<Page> {
public:
    explicit PageImpl(int v) : v_(v) {}
    ~PageImpl() override { ++g_deleted; }
    int value() const override { return v_; }
    // Reads the count held in the policy base without changing it.
    int refs() const { return RefCountedThreadSafePolicy::count.value(); }

private:
    int v_;
};

class RefCountingTest : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        // Zeroed after the base SetUp so each test sees only its own deletions.
        g_deleted = 0;
    }
};

TEST(AtomicCounterTest, ReturnsTheNewValue)
{
    AtomicCounter counter(0);
    EXPECT_EQ(counter.increment(), 1);
    EXPECT_EQ(counter.increment(), 2);
    EXPECT_EQ(counter.decrement(), 1);
    EXPECT_EQ(counter.decrement(), 0);
    // Decrement is not held at zero: it returns -1.
    EXPECT_EQ(counter.decrement(), -1);
}

TEST_F(RefCountingTest, NewObjectStartsAtZeroAndTheLastHolderDeletesItOnce)
{
    PageImpl* page = new PageImpl(7);
    // A new object starts at zero, and the first holder brings it to one.
    EXPECT_EQ(page->refs(), 0);
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore + 1);
    {
        RefPointer<Page> holder(page);
        EXPECT_EQ(page->refs(), 1);
        EXPECT_EQ(holder->value(), 7);
    }
    EXPECT_EQ(g_deleted, 1);
    // The whole object went back to the task allocator (checked by the fixture too).
    EXPECT_EQ(win::taskMemLiveBlocks(), liveBefore);
}

TEST_F(RefCountingTest, SecondHolderKeepsTheObjectAlive)
{
    PageImpl* page = new PageImpl(1);
    auto* first = new RefPointer<Page>(page);
    RefPointer<Page> second(*first);
    EXPECT_EQ(page->refs(), 2);
    // Deleting the first holder drops the count to 1, not 0, so the object stays.
    delete first;
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(second->value(), 1);
    second.reset();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(second.get(), nullptr);
}

TEST_F(RefCountingTest, AssigningTheHeldObjectKeepsCountAndObject)
{
    PageImpl* page = new PageImpl(1);
    RefPointer<Page> holder(page);
    // Assigning the raw pointer already held keeps the count at 1 and does not delete the object.
    holder = page;
    EXPECT_EQ(page->refs(), 1);
    const RefPointer<Page>& same = holder; // self-assignment, spelt so that no compiler objects
    holder = same;
    EXPECT_EQ(page->refs(), 1);
    RefPointer<Page> alias(holder);
    // alias and holder already share the object, so the count stays 2.
    holder = alias;
    EXPECT_EQ(page->refs(), 2);
    EXPECT_EQ(g_deleted, 0);
}

TEST_F(RefCountingTest, AssigningAnotherObjectReleasesTheOld)
{
    RefPointer<Page> holder(new PageImpl(1));
    // The old object is released once the new one is held, so exactly one deletion follows.
    holder = new PageImpl(2);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(holder->value(), 2);
    holder = nullptr;
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(RefCountingTest, ResetOnAnEmptyPointerDoesNothing)
{
    RefPointer<Page> empty;
    empty.reset();
    EXPECT_EQ(empty.get(), nullptr);
    EXPECT_FALSE(empty);
}

TEST_F(RefCountingTest, AdoptTakesOverAHandedReferenceWithoutAddRef)
{
    // A host hands over a new object with one reference already taken for the caller.
    PageImpl* handed = new PageImpl(3);
    // This addRef is the reference handed over; adopt takes it without adding, so the count stays
    // 1.
    handed->addRef();
    {
        RefPointer<Page> holder = RefPointer<Page>::adopt(handed);
        EXPECT_EQ(handed->refs(), 1);
        PageImpl* second = new PageImpl(4);
        second->addRef();
        holder.attach(second); // releases the first
        EXPECT_EQ(g_deleted, 1);
        EXPECT_EQ(second->refs(), 1);
        // detach hands back the pointer along with its reference and empties the holder, so the
        // caller must release it.
        Page* detached = holder.detach();
        EXPECT_EQ(holder.get(), nullptr);
        detached->release();
    }
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(RefCountingTest, ConcurrentCountingStaysExact)
{
    PageImpl* page = new PageImpl(0);
    RefPointer<Page> holder(page);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([page] {
            for (int i = 0; i < 20000; ++i) {
                RefPointer<Page> local(page);
                RefPointer<Page> copy(local);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(page->refs(), 1);
    EXPECT_EQ(g_deleted, 0);
    holder.reset();
    EXPECT_EQ(g_deleted, 1);
}

// A class counted through the policy alone; its holders count it directly.
class Direct : public RefCountedThreadSafePolicy {
public:
    ~Direct() override { ++g_deleted; }
};

TEST_F(RefCountingTest, PolicyAloneDeletesThroughItsVirtualDestructor)
{
    RefCountedThreadSafePolicy* object = new Direct;
    // Counted by hand: increment to 1, and decrement returns 0; delete through the base pointer
    // reaches Direct's destructor because it is virtual.
    object->count.increment();
    if (object->count.decrement() == 0)
        delete object;
    EXPECT_EQ(g_deleted, 1);
}

// As the General page: another polymorphic base comes first, so the counted
// part sits at an offset inside the object.
struct OtherBase {
    virtual ~OtherBase() = default;
    // A vtable pointer plus 24 bytes of data come first, so the Page part of OffsetPage sits at a
    // non-zero offset.
    long long padding[3] = {1, 2, 3};
};

class OffsetPage : public OtherBase, public RefCountedImplementation<Page> {
public:
    ~OffsetPage() override { ++g_deleted; }
    // Returns 3 from padding[2], so the call through Page reaches the whole object.
    int value() const override { return static_cast<int>(padding[2]); }
};

TEST_F(RefCountingTest, ObjectWithAnotherFirstBaseIsFreedWhole)
{
    auto* page = new OffsetPage;
    // Confirms the Page address differs from the object address, so releasing must free from the
    // object's own start.
    EXPECT_NE(static_cast<void*>(static_cast<Page*>(page)), static_cast<void*>(page));
    {
        RefPointer<Page> holder(page);
        EXPECT_EQ(holder->value(), 3);
    }
    EXPECT_EQ(g_deleted, 1);
    // A wrong address would have aborted in the allocator; the fixture checks the count.
}

} // namespace
