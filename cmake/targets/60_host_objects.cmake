# The stand-in host's objects: configurations, feature registry, host helper,
# dialog services and object-model items, driven by a JSON model file. Used by
# the demo host and the tests.
add_library(tsv_host_objects STATIC
  ${CMAKE_SOURCE_DIR}/host/objects/Census.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/ConfigurationImpl.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/DialogHost.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/HostHelper.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/HostModel.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/HostState.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/ObjectModel.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/Registry.cpp
  ${CMAKE_SOURCE_DIR}/host/objects/Runtime.cpp)
target_include_directories(tsv_host_objects PUBLIC ${CMAKE_SOURCE_DIR}/host)
target_link_libraries(tsv_host_objects PUBLIC vqqel ztrt Qt6::Core Qt6::Widgets)
