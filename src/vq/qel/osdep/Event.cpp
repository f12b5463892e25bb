/*
 * Owns an unnamed Windows event handle with default security. set signals it, isSet polls it with
 * a zero-timeout wait, and destruction closes the handle.
 */
#include "vq/qel/osdep/Event.h"

#include "vq/qel/osdep/WinError.h"

#include "win/sync.h"

namespace vq {
namespace qel {
namespace osdep {
namespace {

constexpr const char* kFile = "vq\\qel\\osdep\\Event";

} // namespace

Event::Event(bool manualReset, bool initiallySet)
    : handle(win::CreateEventA(nullptr, manualReset ? win::TRUE : win::FALSE, initiallySet ? win::TRUE : win::FALSE,
                               nullptr))
{
    if (!handle)
        throw stampAndCopy(WinError(), kFile, 25);
}

Event::~Event() { win::CloseHandle(handle); }

void Event::set() { win::SetEvent(handle); }

bool Event::isSet()
{
    const win::DWORD result = win::WaitForSingleObject(handle, 0);
    if (result == win::WAIT_FAILED)
        throw stampAndCopy(WinError(), kFile, 61);
    // Any result other than the timeout counts as set.
    return result != win::WAIT_TIMEOUT;
}

} // namespace osdep
} // namespace qel
} // namespace vq
