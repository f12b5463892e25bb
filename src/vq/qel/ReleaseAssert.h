#pragma once
// Release assertions: a condition that must never fail is reported, as the
// machine's registry decides, by nothing, a message box or a row in the
// release-assertion event log. Never throws and never ends the process.
#include "vq/qel/Types.h"
#include "vq/qel/WString.h"

#include "win/types.h"

namespace vq {
namespace qel {

namespace osdep {
class CriticalSection;

// Shows an ANSI message box on a new thread and returns its result once it is
// closed; 0 when no thread could be started or its end could not be awaited.
int32 messageBoxOnThread(win::HWND owner, const char* text, const char* caption, uint32 flags);
// The thread body: the box for one message-box record.
unsigned messageBoxThreadProc(void* record);
} // namespace osdep

// Registry key below the company prefix and its values.
constexpr const WChar* releaseAssertKey = u"Common\\QEL Shared";
constexpr const WChar* releaseAssertModeValue = u"ShowReleaseAsserts";
constexpr const WChar* releaseAssertSizeValue = u"ReleaseAssertLogFileSize";
constexpr uint32 releaseAssertDefaultCapacity = 1000;
constexpr uint32 releaseAssertPriority = 1000;

// Serialises making and writing the release-assertion log; taken before timeLock.
extern osdep::CriticalSection assertLogLock;

// condition is neither shown nor stored.
void releaseAssert(const char* condition, const char* message, const char* file, int32 line) noexcept;
// One row in the release-assertion log; module is the executable's path.
void logReleaseAssert(const char* message, const char* module, const char* file, int32 line, uint32 capacity);
// "QEL\Error Logs\" below the public data folder, made on the way, and the
// log's name; empty when there is no public data folder, or when "QEL" or
// "Error Logs" is a symbolic link or no folder.
WString releaseAssertLogPath(const char* module);
// The file name of module up to its first '.', plus ".html".
WString releaseAssertLogName(const char* module);

} // namespace qel
} // namespace vq
