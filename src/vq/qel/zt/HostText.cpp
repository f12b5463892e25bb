/*
 * Reads host text handles and host paths into the library's strings. A handle points to a block
 * whose header holds a byte count, with the bytes right after it; handleText finds those bytes and
 * textFromHandle copies them. pathToText has the host render a path into a new handle, copies its
 * text and gives the handle back, with a guard that frees it if anything throws first.
 */
#include "vq/qel/zt/HostText.h"

#include "hostlink/HostFunctions.h"
#include "vq/qel/zt/ThrowIfZTError.h"

namespace vq::qel::zt {

bool handleText(HostTextHandle handle, const char** first, const char** last) noexcept
{
    // A zero or negative count gives no range, so callers get an empty string instead of a range
    // whose end comes before its start.
    if (!handle || !*handle || (*handle)->count <= 0)
        return false;
    *first = reinterpret_cast<const char*>(*handle + 1);
    *last = *first + (*handle)->count;
    return true;
}

String textFromHandle(HostTextHandle handle)
{
    const char* first = nullptr;
    const char* last = nullptr;
    if (!handleText(handle, &first, &last))
        return String();
    return String(first, last);
}

HostTextHandleGuard::~HostTextHandleGuard()
{
    if (slot_ && *slot_)
        host::DSDisposeHandle(*slot_);
}

HostPathGuard::~HostPathGuard()
{
    if (value_)
        host::FDestroyPath(&value_);
}

String pathToText(HostPath* path, int32 form)
{
    HostTextHandle handle = nullptr;
    // The guard watches the local slot by reference, so any handle the host leaves there is freed
    // if the copy in textFromHandle throws.
    HostTextHandleGuard guard(handle);
    const HostPath value = path ? *path : nullptr;
    // Only form 1 picks the file-system form; every other value gets the display form.
    const int32 rc = form == 1 ? host::FPathToFileSystemDSString(value, &handle)
                               : host::FPathToDSString(value, &handle);
    if (rc != 0) {
        // The handle goes back before the exception asks the host for its text.
        HostTextHandle partial = handle;
        // Clearing the slot before the free keeps the guard from disposing of the same handle
        // again when the throw unwinds.
        handle = nullptr;
        if (partial)
            host::DSDisposeHandle(partial);
        ThrowIfZTError(rc, kThrowIfZTErrorFile, kPathToTextLine);
    }
    String text = textFromHandle(handle);
    // Released before the checked dispose, so a failing DSDisposeHandle throws without the guard
    // freeing the handle a second time.
    guard.release();
    ThrowIfZTError(host::DSDisposeHandle(handle), kThrowIfZTErrorFile, kPathToTextLine);
    return text;
}

WString pathToWText(HostPath* path, int32 form) { return WString(pathToText(path, form).c_str()); }

} // namespace vq::qel::zt
