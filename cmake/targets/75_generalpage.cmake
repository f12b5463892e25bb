# The General page (page 0): construction, load/save/help, name check, the
# variable-type list and its changes. The data-type list, the attribute user
# interfaces and the fixed-point configuration join this target from
# 76_generalpage_types.cmake.
set(TSV_GENERALPAGE_DIR ${CMAKE_SOURCE_DIR}/src/variable/dialog)
target_sources(tarsivel_lib PRIVATE
  ${TSV_GENERALPAGE_DIR}/GeneralPage.h
  ${TSV_GENERALPAGE_DIR}/GeneralPage.cpp
  ${TSV_GENERALPAGE_DIR}/GeneralPage_VariableTypes.cpp
  ${TSV_GENERALPAGE_DIR}/GeneralPage_AttributeSave.cpp
  ${TSV_GENERALPAGE_DIR}/NameCheck.cpp)
