# The General page (page 0): construction, load/save/help, name check, the
# variable-type list and its changes. The data-type list, the attribute user
# interfaces and the fixed-point configuration join this target from
# 76_generalpage_types.cmake.
set(TSV_GENERALPAGE_DIR ${CMAKE_SOURCE_DIR}/src/variable/dialog)
add_library(tsv_generalpage STATIC
  ${TSV_GENERALPAGE_DIR}/GeneralPage.h
  ${TSV_GENERALPAGE_DIR}/GeneralPage.cpp
  ${TSV_GENERALPAGE_DIR}/GeneralPage_VariableTypes.cpp
  ${TSV_GENERALPAGE_DIR}/GeneralPage_AttributeSave.cpp
  ${TSV_GENERALPAGE_DIR}/NameCheck.cpp)
set_target_properties(tsv_generalpage PROPERTIES AUTOMOC ON)
target_include_directories(tsv_generalpage PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tsv_generalpage PUBLIC vqqel Qt6::Widgets)
target_link_libraries(tarsivel_lib INTERFACE tsv_generalpage)

# It calls into the dialog shell and the host link; whoever links it links
# those archives too, after it (libtarsivel.so takes its archives whole, so
# none of them may reach it a second time through this target).
