/*
 * Keeps the Windows critical section on the heap behind a pointer, since the header only
 * forward-declares it. ScopedLock pairs enter and leave on one section across a scope.
 */
#include "vq/qel/osdep/CriticalSection.h"

#include "win/sync.h"

namespace vq {
namespace qel {
namespace osdep {

CriticalSection::CriticalSection() : section(new win::CRITICAL_SECTION)
{
    win::InitializeCriticalSection(section);
}

CriticalSection::~CriticalSection()
{
    win::DeleteCriticalSection(section);
    delete section;
}

void CriticalSection::enter() { win::EnterCriticalSection(section); }

void CriticalSection::leave() { win::LeaveCriticalSection(section); }

ScopedLock::ScopedLock(CriticalSection& held) : lock(&held) { lock->enter(); }

ScopedLock::~ScopedLock() { lock->leave(); }

} // namespace osdep
} // namespace qel
} // namespace vq
