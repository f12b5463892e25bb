# Time, time as text, release assertions and the internal event log.
target_sources(platform_standin PRIVATE ${CMAKE_SOURCE_DIR}/platform/src/time.cpp)

set(TSV_QEL_TIME ${CMAKE_SOURCE_DIR}/src/vq/qel)
add_library(vqqel_time STATIC
  ${TSV_QEL_TIME}/AbsTime.cpp
  ${TSV_QEL_TIME}/osdep/AbsTimeToString.cpp
  ${TSV_QEL_TIME}/osdep/GetSystemTimeFormat.cpp
  ${TSV_QEL_TIME}/osdep/GetSystemDateFormat.cpp
  ${TSV_QEL_TIME}/InternalEventLog.cpp
  ${TSV_QEL_TIME}/ReleaseAssert.cpp)
target_include_directories(vqqel_time PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vqqel_time PUBLIC vqqel_osdep vqqel_core platform_standin)
target_link_libraries(vqqel INTERFACE vqqel_time)
