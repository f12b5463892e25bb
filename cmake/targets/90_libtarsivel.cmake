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

function(tsv_libtarsivel_link_late)
  foreach(archive tsv_hostlink tsv_dialog tsv_plugins)
    if(TARGET ${archive})
      target_link_libraries(tarsivel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${archive}>")
    endif()
  endforeach()
  # The General page's archive links the dialog's, which CMake would then see
  # both whole and plain: it goes in whole through the linker directly.
  if(TARGET tsv_generalpage)
    add_dependencies(tarsivel tsv_generalpage)
    target_link_options(tarsivel PRIVATE
      "LINKER:--whole-archive,$<TARGET_FILE:tsv_generalpage>,--no-whole-archive")
    set_property(TARGET tarsivel APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:tsv_generalpage>)
  endif()
  target_link_libraries(tarsivel PRIVATE vqqel Qt6::Widgets XercesC::XercesC ${CMAKE_DL_LIBS})
endfunction()
cmake_language(DEFER CALL tsv_libtarsivel_link_late)
