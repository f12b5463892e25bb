# The demo host program and the sample resource folder it uses.
add_executable(tarsivel_demo ${CMAKE_SOURCE_DIR}/host/demo/main.cpp)
target_link_libraries(tarsivel_demo PRIVATE tsv_host_objects Qt6::Widgets ${CMAKE_DL_LIBS})
target_compile_definitions(tarsivel_demo PRIVATE
  TSV_DEMO_SAMPLE_MODEL="${CMAKE_SOURCE_DIR}/host/sample/sample.json")

# The sample resource folder, copied into the build tree (the plug-ins are added there too).
add_custom_target(tsv_demo_resources ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/host/sample/resources
          ${CMAKE_BINARY_DIR}/resources
  COMMENT "Copying the sample resource folder")
add_dependencies(tarsivel_demo tsv_demo_resources)

# The library is loaded at run time, not linked. When it is part of the build,
# the demo runs end to end offscreen: OK commits, Cancel does not, a picture is
# written and no host object is left behind (--expect checks all of that).
function(tsv_demo_after_all_targets)
  if(TARGET tarsivel)
    add_test(NAME demo_offscreen_ok
      COMMAND tarsivel_demo --expect true --screenshot ${CMAKE_BINARY_DIR}/demo_ok.png)
    add_test(NAME demo_offscreen_cancel
      COMMAND tarsivel_demo --expect false --cancel --screenshot ${CMAKE_BINARY_DIR}/demo_cancel.png)
    # The feature-error dialog runs, then the demo unloads the library while its
    # application lives on: nothing of the library may be left for Qt to call.
    add_test(NAME demo_feature_check_then_unload
      COMMAND tarsivel_demo --expect true --configuration fixedPoint
              --screenshot ${CMAKE_BINARY_DIR}/demo_fixed_point.png)
    set_tests_properties(demo_offscreen_ok demo_offscreen_cancel demo_feature_check_then_unload PROPERTIES TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
cmake_language(DEFER CALL tsv_demo_after_all_targets)
