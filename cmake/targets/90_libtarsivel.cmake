# libtarsivel.so: the library as a host loads it. Its own archives go in whole
# (nothing in them is referenced from inside), the foundation as usual. It
# exports the six C entry points and the shared type information only.
add_library(tarsivel SHARED ${CMAKE_SOURCE_DIR}/src/variable/dialog/LibraryModule.cpp)
set_target_properties(tarsivel PROPERTIES OUTPUT_NAME tarsivel)
target_include_directories(tarsivel PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_options(tarsivel PRIVATE
  "LINKER:--version-script=${CMAKE_SOURCE_DIR}/src/variable/dialog/libtarsivel.map"
  "LINKER:--no-undefined")
set_property(TARGET tarsivel APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/libtarsivel.map)

target_link_libraries(tarsivel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tarsivel_lib>")
