target_sources(platform_standin PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/src/settings.cpp
  ${CMAKE_SOURCE_DIR}/platform/src/ui.cpp)
