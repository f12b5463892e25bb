#include "FailingNew.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

// Only allocations made directly by the library's code are counted and
// refused. Qt's modules are built without exceptions and mark much of their
// code noexcept: a std::bad_alloc thrown under them ends the process wherever
// the library is not even involved, and Xerces-C and ICU handle their own
// allocation failures. The library's code, the foundation's templates and
// the Qt templates it instantiates, is what must cope with a refusal.
namespace sweep::failing_new {
namespace {

std::atomic<std::uintptr_t> g_low{0};
std::atomic<std::uintptr_t> g_high{0};
std::atomic<long> g_count{0};
std::atomic<long> g_failAt{0};
void* g_stack[24];
std::atomic<int> g_stackDepth{0};

// True when this allocation is to be refused.
bool refuse(const void* caller)
{
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    if (address < g_low.load(std::memory_order_relaxed) || address >= g_high.load(std::memory_order_relaxed))
        return false;
    const long call = g_count.fetch_add(1, std::memory_order_acq_rel) + 1;
    long at = g_failAt.load(std::memory_order_acquire);
    return at != 0 && call == at && g_failAt.compare_exchange_strong(at, 0, std::memory_order_acq_rel);
}

// Where the refusal happened, for the report.
void keepStack()
{
    g_stackDepth.store(backtrace(g_stack, 24), std::memory_order_release);
}

} // namespace

void setCallerRange(std::uintptr_t low, std::uintptr_t high)
{
    // The unwinder is loaded on first use: not in the middle of a refusal.
    void* warm[2];
    backtrace(warm, 2);
    g_low.store(low, std::memory_order_relaxed);
    g_high.store(high, std::memory_order_relaxed);
}

void failNth(long nth)
{
    g_failAt.store(nth <= 0 ? 0 : g_count.load(std::memory_order_acquire) + nth, std::memory_order_release);
}

long count() { return g_count.load(std::memory_order_acquire); }

int refusedStack(void** frames, int max)
{
    const int depth = std::min(max, g_stackDepth.load(std::memory_order_acquire));
    for (int i = 0; i < depth; ++i)
        frames[i] = g_stack[i];
    return depth;
}

} // namespace sweep::failing_new

bool refuseNew(const void* caller)
{
    if (!sweep::failing_new::refuse(caller))
        return false;
    sweep::failing_new::keepStack();
    return true;
}

#include "../common/ReplacedNew.h"
