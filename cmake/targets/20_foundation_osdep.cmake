# OS wrappers of the foundation (paths, file search, binary files, shared
# libraries, events, locks, registry keys) and the platform stand-in services
# they stand on.
target_sources(platform_standin PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/src/text_internal.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/pathmap.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/module.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/files.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/sync.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/registry.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/shell.cpp)

set(TSV_OSDEP ${CMAKE_SOURCE_DIR}/src/vq/qel/osdep)
add_library(vqqel_osdep STATIC
  ${TSV_OSDEP}/path.cpp
  ${TSV_OSDEP}/FileFinder.cpp
  ${TSV_OSDEP}/BinaryFile.cpp
  ${TSV_OSDEP}/SharedLibrary.cpp
  ${TSV_OSDEP}/Event.cpp
  ${TSV_OSDEP}/CriticalSection.cpp
  ${TSV_OSDEP}/RegKey.cpp
  ${TSV_OSDEP}/getPlatform.cpp)
target_include_directories(vqqel_osdep PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vqqel_osdep PUBLIC vqqel_core platform_standin)
target_link_libraries(vqqel INTERFACE vqqel_osdep)

# Small shared objects for the module tests: a library that exports a symbol
# of its own and links a dependency whose symbol must never be found through it.
add_library(osdep_testdep SHARED ${CMAKE_SOURCE_DIR}/tests/osdep/testlib/testdep.cpp)
set_target_properties(osdep_testdep PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME "osdeptestdep")
add_library(osdep_testlib SHARED ${CMAKE_SOURCE_DIR}/tests/osdep/testlib/testlib.cpp)
target_link_libraries(osdep_testlib PRIVATE osdep_testdep)
set_target_properties(osdep_testlib PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME "osdeptestlib")
