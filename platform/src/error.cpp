/*
 * Emulates the per-thread last error value and the system-message path of FormatMessageA.
 * GetLastError and SetLastError work on a thread_local, so each thread sees only its own value.
 * FormatMessageA serves only FORMAT_MESSAGE_FROM_SYSTEM requests: it looks a number up first in a
 * mutex-guarded override map, which setSystemMessage, removeSystemMessage and
 * clearSystemMessageOverrides edit, then in a fixed table. It copies the text either into the
 * caller's buffer or into a LocalAlloc block.
 */
#include "win/error.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

namespace win {
namespace {

// Starts at ERROR_SUCCESS on each new thread.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// One row of the fixed table; each text keeps its trailing CR LF, which FormatMessageA copies as
// is.
struct MessageEntry {
    DWORD id;
    const char* text;
};

// The system texts of the numbers this system meets, in the system's form.
constexpr MessageEntry kSystemMessages[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {4, "The system cannot open the file.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {11, "An attempt was made to load a program with an incorrect format.\r\n"},
    {13, "The data is invalid.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {15, "The system cannot find the drive specified.\r\n"},
    {16, "The directory cannot be removed.\r\n"},
    {18, "There are no more files.\r\n"},
    {19, "The media is write protected.\r\n"},
    {20, "The system cannot find the device specified.\r\n"},
    {21, "The device is not ready.\r\n"},
    {23, "Data error (cyclic redundancy check).\r\n"},
    {32, "The process cannot access the file because it is being used by another process.\r\n"},
    {33, "The process cannot access the file because another process has locked a portion of the file.\r\n"},
    {38, "Reached the end of the file.\r\n"},
    {39, "The disk is full.\r\n"},
    {50, "The request is not supported.\r\n"},
    {53, "The network path was not found.\r\n"},
    {67, "The network name cannot be found.\r\n"},
    {80, "The file exists.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {109, "The pipe has been ended.\r\n"},
    {112, "There is not enough space on the disk.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {126, "The specified module could not be found.\r\n"},
    {127, "The specified procedure could not be found.\r\n"},
    {145, "The directory is not empty.\r\n"},
    {161, "The specified path is invalid.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {206, "The filename or extension is too long.\r\n"},
    {234, "More data is available.\r\n"},
    {258, "The wait operation timed out.\r\n"},
    {259, "No more data is available.\r\n"},
    {267, "The directory name is invalid.\r\n"},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2.\r\n"},
    {487, "Attempt to access invalid address.\r\n"},
    {1004, "Invalid flags.\r\n"},
    {1009, "The configuration registry database is corrupt.\r\n"},
    {1010, "The configuration registry key is invalid.\r\n"},
    {1011, "The configuration registry key could not be opened.\r\n"},
    {1012, "The configuration registry key could not be read.\r\n"},
    {1013, "The configuration registry key could not be written.\r\n"},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1210, "The format of the specified computer name is invalid.\r\n"},
    {1400, "Invalid window handle.\r\n"},
};

// Overrides take precedence over the table, both to replace a text and to hide one.
struct Overrides {
    std::mutex mutex;
    // An empty optional: the number has no text.
    std::map<DWORD, std::optional<std::string>> texts;
};

Overrides& overrides()
{
    // Never deleted, so overrides stay usable during static destruction.
    static Overrides* o = new Overrides;
    return *o;
}

// The override lock is released before the table scan; the table is constexpr and needs no lock.
std::optional<std::string> systemText(DWORD id)
{
    {
        Overrides& o = overrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        auto it = o.texts.find(id);
        if (it != o.texts.end())
            return it->second;
    }
    for (const MessageEntry& e : kSystemMessages)
        if (e.id == id)
            return std::string(e.text);
    return std::nullopt;
}

} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments)
{
    // A null buffer or any request not purely from the system is refused. source, languageId and
    // arguments are never read, so inserts such as %1 stay in the text unchanged.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))
        || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::string> text = systemText(messageId);
    if (!text) {
        // Covers numbers missing from both the table and the overrides, and numbers that
        // removeSystemMessage hid.
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // The returned count excludes the terminating NUL, which is copied as well.
    const std::size_t length = text->size();
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // With ALLOCATE_BUFFER, buffer holds the address of a char pointer that receives the new
        // block, and size is not checked.
        char* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, length + 1));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text->data(), length + 1);
        *reinterpret_cast<char**>(buffer) = block;
        return static_cast<DWORD>(length);
    }
    // size must count the NUL: "Access is denied.\r\n" is 19 characters, so it needs a size of at
    // least 20.
    if (size < length + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text->data(), length + 1);
    return static_cast<DWORD>(length);
}

void setSystemMessage(DWORD messageId, const std::string& text)
{
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    // Replaces any earlier override or removal for this number.
    o.texts[messageId] = text;
}

void removeSystemMessage(DWORD messageId)
{
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    // An empty optional is stored rather than the entry erased, so the number reads as missing
    // even though the table has it.
    o.texts[messageId] = std::nullopt;
}

void clearSystemMessageOverrides()
{
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    // Drops every override and removal, so lookups fall back to the table alone.
    o.texts.clear();
}

} // namespace win
