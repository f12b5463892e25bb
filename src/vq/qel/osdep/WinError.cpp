#include "vq/qel/osdep/WinError.h"

#include "win/error.h"

#include <cstring>

namespace vq {
namespace qel {
namespace osdep {
namespace {

// Frees a FormatMessage buffer on every path.
struct LocalBuffer {
    char* text = nullptr;
    ~LocalBuffer()
    {
        if (text)
            win::LocalFree(text);
    }
};

} // namespace

// The last error is read before anything else can change it.
WinError::WinError() : WinError(static_cast<int32>(win::GetLastError())) {}

WinError::WinError(int32 osError) : OSException(String("Unknown error"), osError)
{
    loadSystemMessage();
}

WinError::WinError(const String& text, int32 osError) : OSException(text, osError) {}

WinError::WinError(const WinError& other) : OSException(other) {}

WinError::~WinError() = default;

void WinError::loadSystemMessage()
{
    LocalBuffer buffer;
    const win::DWORD length = win::FormatMessageA(
        win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_IGNORE_INSERTS | win::FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, static_cast<win::DWORD>(nativeError), 0, reinterpret_cast<win::LPSTR>(&buffer.text), 0, nullptr);
    if (length == 0 || !buffer.text)
        return;
    const char* first = buffer.text;
    const char* last = first + length;
    if (const void* cr = std::memchr(first, '\r', length)) {
        // The system texts end in ".\r\n": drop the line break and the full
        // stop before it, but no other character, and nothing before the text.
        last = static_cast<const char*>(cr);
        if (last != first && last[-1] == '.')
            --last;
    }
    message.assign(first, last);
}

int32 WinError::getErrorCode() const noexcept
{
    return errorCodeFor(nativeError);
}

int32 WinError::errorCodeFor(int32 nativeError) noexcept
{
    switch (nativeError) {
    case 0:
        return 0;
    case 2:
    case 3:
    case 15:
        return 7;
    case 4:
        return 11;
    case 5:
        return static_cast<int32>(0x80070005u);
    case 6:
    case 87:
        return 1;
    case 8:
    case 14:
        return 2;
    case 11:
        return 23;
    case 16:
    case 19:
    case 32:
    case 33:
        return 8;
    case 20:
        return 37;
    case 23:
        return -508;
    case 38:
        return 4;
    case 39:
        return 9;
    case 80:
        return -98;
    default:
        return OSException::errorCode;
    }
}

} // namespace osdep
} // namespace qel
} // namespace vq
