list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AccessibilityBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccessibleText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccessibleTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRoles.cpp
)
