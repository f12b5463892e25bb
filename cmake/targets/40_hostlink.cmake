# Host link: the host-function stubs and their resolver, the host error and
# path helpers, the object-model service query.
# And the stand-in host runtime: one source built as "ztrt" and "ztffrt", plus
# a build that lacks GGetOneErrorCode for the fatal "could not locate" test.

function(tsv_add_host_runtime name tag)
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/host/runtime/ztrt.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/host/runtime)
  target_compile_definitions(${name} PRIVATE ZTRT_MODULE_TAG="${tag}" ${ARGN})
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# The full runtime carries both host markers, "ztffrt" only "AZNewHandle", and
# the incomplete build only "gZTRTVersion", so tests can tell each rule apart.
tsv_add_host_runtime(ztrt ztrt ZTRT_MARK_VERSION ZTRT_MARK_AZNEWHANDLE)
tsv_add_host_runtime(ztffrt ztffrt ZTRT_MARK_AZNEWHANDLE)
tsv_add_host_runtime(ztrt_noerrtext ztrt_noerrtext ZTRT_MARK_VERSION ZTRT_OMIT_GGETONEERRORCODE)

target_sources(tarsivel_lib PRIVATE
  ${CMAKE_SOURCE_DIR}/src/hostlink/HostBinding.cpp
  ${CMAKE_SOURCE_DIR}/src/hostlink/HostFunctions.cpp
  ${CMAKE_SOURCE_DIR}/src/vq/qel/zt/ZTErrorException.cpp
  ${CMAKE_SOURCE_DIR}/src/vq/qel/zt/HostText.cpp
  ${CMAKE_SOURCE_DIR}/src/vq/qel/zt/HostService.cpp)
