# Dialog shell: entry points, application object, main dialog, page panes,
# message pane, page list, feature check, events, help, prompt seam.
set(TSV_DIALOG_DIR ${CMAKE_SOURCE_DIR}/src/variable/dialog)
add_library(tsv_dialog STATIC
  ${TSV_DIALOG_DIR}/AnsiText.cpp
  ${TSV_DIALOG_DIR}/BuiltinGeneralPage.cpp
  ${TSV_DIALOG_DIR}/BuiltinGeneralPage.h
  ${TSV_DIALOG_DIR}/DialogApplication.cpp
  ${TSV_DIALOG_DIR}/Entry.cpp
  ${TSV_DIALOG_DIR}/EventManagerImpl.cpp
  ${TSV_DIALOG_DIR}/FeatureCheck.cpp
  ${TSV_DIALOG_DIR}/FeatureErrorDialog.cpp
  ${TSV_DIALOG_DIR}/FeatureErrorDialog.h
  ${TSV_DIALOG_DIR}/HostMemory.cpp
  ${TSV_DIALOG_DIR}/MessagePane.cpp
  ${TSV_DIALOG_DIR}/MessagePane.h
  ${TSV_DIALOG_DIR}/PageContainer.h
  ${TSV_DIALOG_DIR}/PageContainerImpl.h
  ${TSV_DIALOG_DIR}/PageFeedbackImpl.cpp
  ${TSV_DIALOG_DIR}/PageList.cpp
  ${TSV_DIALOG_DIR}/PageList.h
  ${TSV_DIALOG_DIR}/PageListModel.cpp
  ${TSV_DIALOG_DIR}/PageListModel.h
  ${TSV_DIALOG_DIR}/PagePane.cpp
  ${TSV_DIALOG_DIR}/PagePane.h
  ${TSV_DIALOG_DIR}/PluginPagePane.cpp
  ${TSV_DIALOG_DIR}/PluginPagePane.h
  ${TSV_DIALOG_DIR}/Prompt.cpp
  ${TSV_DIALOG_DIR}/TarsivelImpl.cpp
  ${TSV_DIALOG_DIR}/TarsivelImpl.h)
set_target_properties(tsv_dialog PROPERTIES AUTOMOC ON)
target_include_directories(tsv_dialog PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tsv_dialog PUBLIC vqqel Qt6::Widgets)
target_link_libraries(tarsivel_lib INTERFACE tsv_dialog)

# It calls into the host link and the plug-in framework; whoever links it
# links those archives too (libtarsivel.so takes all three whole, so none of
# them may reach it a second time through this target).
