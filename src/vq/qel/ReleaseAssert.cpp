#include "vq/qel/ReleaseAssert.h"

#include "vq/qel/AbsTime.h"
#include "vq/qel/InternalEventLog.h"
#include "vq/qel/exception/Exceptions.h"
#include "vq/qel/osdep/CriticalSection.h"
#include "vq/qel/osdep/RegKey.h"
#include "vq/qel/osdep/path.h"

#include "win/files.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/ui.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

namespace vq {
namespace qel {

osdep::CriticalSection assertLogLock;

namespace {

constexpr uint32 kBoxFlags = 0x201030; // MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | MB_SERVICE_NOTIFICATION
constexpr const char* kBoxCaption = "Unexpected Program Condition!";
constexpr const char* kBoxText = "An unexpected condition occurred. Contact Velquorn with this information.\n"
                                 "    Module: %s:\n    File: %s\n    Line: %d\n\n    Message: %s\n";

// Shared by the caller and the box's thread; the last one to let go frees it,
// so a caller that cannot wait for the thread never leaves it a dead record.
struct MessageBoxRecord {
    win::HWND owner;
    std::string text;
    std::string caption;
    uint32 flags;
    std::atomic<int> holders{2};

    void release()
    {
        if (--holders == 0)
            delete this;
    }
};

// The release-assertion log, made by the first assertion in log mode.
osdep::InternalEventLog* releaseAssertLog = nullptr;

// Closes and deletes the log at unload, before assertLogLock goes. Registered
// once the log is made, so it also runs before the stand-in's own tables that
// making the log first reached are torn down.
struct ReleaseAssertLogCleanup {
    ~ReleaseAssertLogCleanup()
    {
        if (releaseAssertLog) {
            releaseAssertLog->close();
            delete releaseAssertLog;
            releaseAssertLog = nullptr;
        }
    }
};

} // namespace

namespace osdep {

unsigned messageBoxThreadProc(void* argument)
{
    MessageBoxRecord* record = static_cast<MessageBoxRecord*>(argument);
    const int result =
        win::MessageBoxA(record->owner, record->text.c_str(), record->caption.c_str(), record->flags);
    record->release();
    return static_cast<unsigned>(result);
}

int32 messageBoxOnThread(win::HWND owner, const char* text, const char* caption, uint32 flags)
{
    MessageBoxRecord* record = new MessageBoxRecord{owner, text ? text : "", caption ? caption : "", flags};
    const std::uintptr_t thread = win::_beginthreadex(nullptr, 0, &messageBoxThreadProc, record, 0, nullptr);
    if (thread == 0) {
        delete record;
        return 0;
    }
    const win::HANDLE handle = reinterpret_cast<win::HANDLE>(thread);
    win::DWORD exitCode = 0;
    const bool ended = win::WaitForSingleObject(handle, win::INFINITE) == win::WAIT_OBJECT_0 &&
                       win::GetExitCodeThread(handle, &exitCode) && exitCode != win::STILL_ACTIVE;
    win::CloseHandle(handle);
    record->release();
    return ended ? static_cast<int32>(exitCode) : 0;
}

} // namespace osdep

WString releaseAssertLogName(const char* module)
{
    WString name = osdep::path::fileName(WString(module));
    const uint32 dot = name.find(u'.');
    if (dot != WString::npos)
        name = name.substr(0, dot);
    return name + u".html";
}

WString releaseAssertLogPath(const char* module)
{
    const WString publicFolder = getPublicAppDataDir();
    if (publicFolder.empty())
        return WString();
    const WString folder = osdep::path::join(publicFolder, WString(u"QEL\\Error Logs\\"));
    try {
        osdep::path::createDirectories(folder.c_str());
    } catch (const exception::ObjectAlreadyExists&) {
    }
    // The log's own folders must be real folders: a link put in their place
    // would lead the log's writes elsewhere.
    for (const WChar* own : {u"QEL", u"QEL\\Error Logs"}) {
        const win::DWORD attributes = win::GetFileAttributesW(osdep::path::join(publicFolder, WString(own)).c_str());
        if (attributes == win::INVALID_FILE_ATTRIBUTES || !(attributes & win::FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & win::FILE_ATTRIBUTE_REPARSE_POINT))
            return WString();
    }
    return osdep::path::join(folder, releaseAssertLogName(module));
}

void logReleaseAssert(const char* message, const char* module, const char* file, int32 line, uint32 capacity)
{
    osdep::ScopedLock lock(assertLogLock);
    try {
        if (!releaseAssertLog) {
            const WString path = releaseAssertLogPath(module);
            if (!path.empty()) {
                releaseAssertLog = new osdep::InternalEventLog(path, capacity, 0);
                static ReleaseAssertLogCleanup cleanup;
            }
        }
        if (!releaseAssertLog)
            return;
        // A log that could not be opened stays closed for the process.
        if (releaseAssertLog->isOpen())
            releaseAssertLog->add(AbsTime::nowLocked(), releaseAssertPriority, file, line, message);
    } catch (const std::exception&) {
    }
}

void releaseAssert(const char* condition, const char* message, const char* file, int32 line) noexcept
{
    (void)condition;
    try {
        uint32 mode = 0;
        uint32 capacity = releaseAssertDefaultCapacity;
        try {
            // Read afresh every time; the key closes itself on every way out.
            osdep::RegKey key(osdep::RegKey::LocalMachine, WString(releaseAssertKey), true, false);
            readOptionalDWORD(key, WString(releaseAssertModeValue), mode);
            if (mode == 2)
                readOptionalDWORD(key, WString(releaseAssertSizeValue), capacity);
        } catch (const std::exception&) {
        }
        if (mode == 0)
            return;

        char module[260] = {};
        const bool haveModule = win::GetModuleFileNameA(nullptr, module, sizeof module) != 0;
        module[sizeof module - 1] = '\0';
        if (mode == 1) {
            char text[1000];
            std::snprintf(text, sizeof text, kBoxText, haveModule ? module : "<unknown>", file ? file : "", line,
                          message ? message : "");
            osdep::messageBoxOnThread(nullptr, text, kBoxCaption, kBoxFlags);
        } else if (mode == 2 && haveModule) {
            logReleaseAssert(message, module, file, line, capacity);
        }
    } catch (...) {
        // An assertion never throws.
    }
}

} // namespace qel
} // namespace vq
