# Platform stand-in core: task memory, last error and system texts, code pages,
# comparison, OS version.
target_sources(platform_standin PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/src/memory.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/error.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/codepage.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/compare.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/version.cpp)

# Foundation core: exceptions, task memory and reference counting, safe
# integers, strings and vectors, conversions and comparison.
set(TSV_QEL ${CMAKE_SOURCE_DIR}/src/vq/qel)
add_library(vqqel_core STATIC
  ${TSV_QEL}/exception/Exception.cpp
  ${TSV_QEL}/exception/AccessDenied.cpp
  ${TSV_QEL}/osdep/OSException.cpp
  ${TSV_QEL}/osdep/WinError.cpp
  ${TSV_QEL}/osdep/PosixError.cpp
  ${TSV_QEL}/osdep/_GetCodePageID.cpp
  ${TSV_QEL}/osdep/WideToAnsi.cpp
  ${TSV_QEL}/osdep/AnsiToWide.cpp
  ${TSV_QEL}/osdep/IntegerToString.cpp
  ${TSV_QEL}/osdep/isWindows2000.cpp
  ${TSV_QEL}/TaskMemory.cpp
  ${TSV_QEL}/RefCounted.cpp
  ${TSV_QEL}/SafeInteger.cpp
  ${TSV_QEL}/NumericCast.cpp
  ${TSV_QEL}/String.cpp
  ${TSV_QEL}/WString.cpp
  ${TSV_QEL}/CompareNoCase.cpp)
target_include_directories(vqqel_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vqqel_core PUBLIC platform_standin)
target_link_libraries(vqqel INTERFACE vqqel_core)
