#pragma once
// The program's replacing operator new/new[]: counts the allocations whose
// immediate caller lies in one address range (the library under test) and
// refuses the nth of them with std::bad_alloc.
#include <cstdint>

namespace sweep::failing_new {

// The code range whose allocations are counted; empty (the default) counts none.
void setCallerRange(std::uintptr_t low, std::uintptr_t high);
// The nth counted allocation from now (1 = the next) is refused; 0 switches it off.
void failNth(long nth);
// Counted allocations since the program started.
long count();
// The return addresses of the refused allocation's stack (innermost first),
// up to `max`; 0 before any refusal.
int refusedStack(void** frames, int max);

} // namespace sweep::failing_new
