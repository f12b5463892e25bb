# Plug-in framework: discovery, schema-validated descriptors, plug-in libraries
# and interface ids.
target_sources(tarsivel_lib PRIVATE
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/InterfaceId.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/NativePath.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/Plugin.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/PluginDiscovery.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/PluginImpl.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/PluginInterface.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/PluginLibraries.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/QtPlugin.cpp
  ${CMAKE_SOURCE_DIR}/src/variable/dialog/SchemaValidatingParser.cpp)

# The descriptor schema and the sample plug-in, installed at build time into
# the demo host's resource folder.
set(TSV_PLUGINS_ROOT ${CMAKE_BINARY_DIR}/resources/dialog/variable/Qt/plugins)
add_library(tsv_sample_plugin MODULE
  ${CMAKE_SOURCE_DIR}/plugins/sample/LoggingPage.cpp
  ${CMAKE_SOURCE_DIR}/plugins/sample/SamplePlugin.cpp)
target_include_directories(tsv_sample_plugin PRIVATE ${CMAKE_SOURCE_DIR}/src)
# Its own copy of the foundation, and Qt.
target_link_libraries(tsv_sample_plugin PRIVATE vqqel Qt6::Widgets)
set_target_properties(tsv_sample_plugin PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME sample
  LIBRARY_OUTPUT_DIRECTORY ${TSV_PLUGINS_ROOT}/sample)
add_custom_command(TARGET tsv_sample_plugin POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/plugins/plugin.xsd ${TSV_PLUGINS_ROOT}/plugin.xsd
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/plugins/sample/plugin.xml
          ${TSV_PLUGINS_ROOT}/sample/plugin.xml
  VERBATIM)
if(TARGET tarsivel_demo)
  add_dependencies(tarsivel_demo tsv_sample_plugin)
endif()
