# Dialog shell: entry points, application object, main dialog, page panes,
# message pane, page list, feature check, events, help, prompt seam.
set(TSV_DIALOG_DIR ${CMAKE_SOURCE_DIR}/src/variable/dialog)
target_sources(tarsivel_lib PRIVATE
  ${TSV_DIALOG_DIR}/AnsiText.cpp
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
