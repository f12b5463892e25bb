#pragma once
/* Test API of the stand-in host runtime: counters and failure injection. Only
 * tests call it (through dlsym on the module they loaded); the library never
 * binds it. Every build of the runtime has its own counters.
 */
#include <stdint.h>

#include "ztrt_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "ztrt", "ztffrt" or "ztrt_noerrtext": which build this module is. */
ZTRT_API const char* ztrtTest_moduleTag(void);

/* Calls of the host functions of this module since load (or the last reset). */
ZTRT_API int64_t ztrtTest_calls(void);
/* What this module has handed out and not yet taken back. */
ZTRT_API int64_t ztrtTest_livePtrs(void);
ZTRT_API int64_t ztrtTest_liveHandles(void);
ZTRT_API int64_t ztrtTest_livePaths(void);
ZTRT_API int64_t ztrtTest_liveVariants(void);
/* Disposals of something this module did not hand out or already took back. */
ZTRT_API int64_t ztrtTest_badFrees(void);
/* Zeroes the call and bad-free counters, forgets failures and error-text overrides. */
ZTRT_API void ztrtTest_reset(void);

/* The next call of `function` (its C name) fails with `code` and does nothing
 * else. With ZTRT_TEST_SET_HANDLE a failing path-to-text or error-text call
 * still hands out a text handle ("partial"). DSDisposeHandle and DSDisposePtr
 * still free what they were given. Several injections queue in order. */
enum { ZTRT_TEST_SET_HANDLE = 1 };
ZTRT_API void ztrtTest_failNext(const char* function, int32_t code, int32_t flags);
/* The nth host-function call from now (1 = the next), whichever function it
 * is, fails as ztrtTest_failNext describes; 0 switches it off. */
ZTRT_API void ztrtTest_failCall(int64_t nth, int32_t code, int32_t flags);

/* Overrides the error-text table for `code`: GGetOneErrorCode answers `answer`
 * (0 false, 1 true) and hands out a handle with `text` when `text` is not null. */
/* Built-in entries of the error-text table besides the host's real codes. */
#define ZTRT_TEST_CODE_EMPTY_TEXT ((int32_t)0x8BBB00FF)      /* true, empty text */
#define ZTRT_TEST_CODE_FALSE_WITH_TEXT ((int32_t)0x8BBB00FE) /* false, yet a handle */

ZTRT_API void ztrtTest_setErrorText(int32_t code, const char* text, int32_t answer);

/* A text handle whose byte count is `count` as given, followed by `count`
 * bytes of `bytes` when count is positive and by nothing otherwise: also the
 * malformed handles the host would never make (negative counts). Freed with
 * DSDisposeHandle. */
ZTRT_API void* ztrtTest_newTextHandle(const char* bytes, int32_t count);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The C-interface table ("GetCInterfaceFunctionTable"). Failures are injected
 * with ztrtTest_failNext under the entry names "openApplication", "makeText",
 * "invoke", "openUnit" and "runUnit". */
/* Application references, contexts, units and text handles still open. */
ZTRT_API int64_t ztrtTest_cinterfaceOpen(void);
/* Every call of the table since the last clear, one line each ("invoke 0x815",
 * "runUnit owner=7 kvd=1 a8=0 b8=0 input=FXP <+/-,16,8>", ...). */
ZTRT_API const char* ztrtTest_cinterfaceLog(void);
ZTRT_API void ztrtTest_cinterfaceClearLog(void);
/* One-shot: the next "openApplication" answers 0 but hands out no reference;
 * the next "openUnit" opens the unit but hands out no parameter block. 1 when
 * `entry` is one of the two, else 0 and nothing changes. */
ZTRT_API int32_t ztrtTest_cinterfaceWithholdNext(const char* entry);
/* The context name that the last "invoke" was given (empty before any). */
ZTRT_API const char* ztrtTest_cinterfaceLastContextName(void);
/* The options that the last "openUnit" was given. */
ZTRT_API uint32_t ztrtTest_cinterfaceLastUnitOptions(void);
/* Stands for the program's window: a "runUnit" whose program runs calls
 * `hook(context)` before the program answers (the hook may run an event loop
 * or tear its caller down); a unit closed meanwhile answers ZTRT_ERR_ARGUMENT.
 * Null switches it off; ztrtTest_reset does too. */
ZTRT_API void ztrtTest_setRunUnitHook(void (*hook)(void* context), void* context);
ZTRT_API uint32_t ztrtTest_hostSetting(uint32_t id);
ZTRT_API void ztrtTest_setHostSetting(uint32_t id, uint32_t value);

#ifdef __cplusplus
}
#endif
