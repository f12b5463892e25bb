# The General page's data-type list and selection, attribute user interfaces
# and panes, fixed-point configuration, and the host C-interface reference.
set(TSV_GPT_DIR ${CMAKE_SOURCE_DIR}/src/variable/dialog)
target_sources(tarsivel_lib PRIVATE
  ${TSV_GPT_DIR}/AttribConfPage.h
  ${TSV_GPT_DIR}/AttribPageContainer.h
  ${TSV_GPT_DIR}/AttribConfPagePane.h
  ${TSV_GPT_DIR}/AttribConfPagePane.cpp
  ${TSV_GPT_DIR}/VarTypePane.h
  ${TSV_GPT_DIR}/VarTypePane.cpp
  ${TSV_GPT_DIR}/AttribUI.h
  ${TSV_GPT_DIR}/AttribUI.cpp
  ${TSV_GPT_DIR}/DataTypeEntry.h
  ${TSV_GPT_DIR}/DataTypeEntry.cpp
  ${TSV_GPT_DIR}/TypeImagePages.h
  ${TSV_GPT_DIR}/TypeImagePages.cpp
  ${TSV_GPT_DIR}/FixedPointProgram.h
  ${TSV_GPT_DIR}/FixedPointProgram.cpp
  ${TSV_GPT_DIR}/GeneralPage_Attributes.cpp
  ${TSV_GPT_DIR}/GeneralPage_DataTypes.cpp
  ${TSV_GPT_DIR}/GeneralPage_DataTypeSelection.cpp
  ${TSV_GPT_DIR}/GeneralPage_FixedPoint.cpp
  ${CMAKE_SOURCE_DIR}/src/hostlink/CInterfaceReference.h
  ${CMAKE_SOURCE_DIR}/src/hostlink/CInterfaceReference.cpp)

# The stand-in host's control files (loading and images of .ctl files).
target_sources(tsv_host_objects PRIVATE ${CMAKE_SOURCE_DIR}/host/objects/ControlFiles.cpp)
