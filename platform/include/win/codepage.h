#pragma once
// Code-page conversion. The process code page ("ANSI") is UTF-8 (65001) by
// default; the setting TSV_CODEPAGE (or setCodePage) selects 1252 instead.
// Characters that a code page lacks become its default character; there is
// no best-fit mapping.
#include "win/types.h"

namespace win {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// The process code page: 65001 or 1252 (TSV_CODEPAGE; anything else counts as 65001).
WIN_API UINT GetACP();
// Code pages served: CP_ACP, 65001, 1252, 20127 (US-ASCII), 932 (through ICU).
WIN_API BOOL IsValidCodePage(UINT codePage);

// A length of -1 converts up to and including the NUL. An output size of 0
// asks for the size needed. A buffer that is too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER. A bad argument gives 0 and ERROR_INVALID_PARAMETER.
// With MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS an invalid sequence gives 0
// and ERROR_NO_UNICODE_TRANSLATION; without them it becomes U+FFFD (UTF-8) or
// the default character.
WIN_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length,
                                LPWSTR out, int outLength);
WIN_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length,
                                LPSTR out, int outLength, LPCSTR defaultChar, BOOL* usedDefaultChar);

// Test API.
// Sets the setting TSV_CODEPAGE for this process (0 clears it: back to the environment).
WIN_API void setCodePage(UINT codePage);
// Calls of MultiByteToWideChar and WideCharToMultiByte since the process started.
WIN_API unsigned conversionCallCount();
// The nth conversion call from now (1 = the next) fails with `error`.
WIN_API void failConversionCall(unsigned nth, DWORD error);
WIN_API void clearConversionFailure();

} // namespace win
