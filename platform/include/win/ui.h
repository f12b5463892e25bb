#pragma once
// Message boxes and process exit. The message box goes through a replaceable
// handler so that nothing ever blocks a test or CI; the default writes caption
// and text to standard error and answers IDOK.
#include "win/types.h"

#include <functional>
#include <string>

namespace win {

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;
constexpr int IDOK = 1;

WIN_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
[[noreturn]] WIN_API void ExitProcess(UINT exitCode);

// Test API.
using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, UINT type)>;
// Installs a handler (an empty one restores the default) and returns the previous one.
WIN_API MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);
WIN_API unsigned messageBoxCount();

} // namespace win
