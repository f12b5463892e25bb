/*
 * Provides MessageBoxA and ExitProcess in the win namespace. MessageBoxA counts every call, then
 * hands the box to the current handler, or prints it to standard error and answers IDOK when no
 * handler is set. setMessageBoxHandler swaps the handler under the shared mutex and returns the
 * previous one.
 */
#include "win/ui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace win {
namespace {

std::mutex& handlerMutex()
{
    static std::mutex m;
    return m;
}

MessageBoxHandler& currentHandler()
{
    static MessageBoxHandler handler;
    return handler;
}

std::atomic<unsigned> g_boxes{0};

} // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    ++g_boxes;
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        // The handler is copied under the lock and called after the lock is released, so a handler
        // may itself call setMessageBoxHandler without deadlocking on the non-recursive mutex.
        handler = currentHandler();
    }
    const std::string t = text ? text : "";
    const std::string c = caption ? caption : "";
    if (handler)
        return handler(t, c, type);
    std::fprintf(stderr, "[message box] %s: %s\n", c.c_str(), t.c_str());
    std::fflush(stderr);
    return IDOK;
}

void ExitProcess(UINT exitCode)
{
    std::fflush(nullptr);
    // _Exit skips atexit handlers and static destructors, so every C stream is flushed first.
    std::_Exit(static_cast<int>(exitCode));
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> lock(handlerMutex());
    MessageBoxHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

unsigned messageBoxCount() { return g_boxes.load(); }

} // namespace win
