list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FltkBackend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkBoxModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkButtonView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkDialogWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkEditView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkEventHook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkListBoxView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkMessageBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkQuestionBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkSaveDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkStaticView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FltkTextView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/X11DataOffer.cpp
)
