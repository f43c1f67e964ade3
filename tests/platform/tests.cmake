brisola_unit_test(platform_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DesktopSaveDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DialogKeysTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DriveMapTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HandlerExceptionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListBoxItemsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ListingTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MakeDirectoryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageLoopTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StringFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WinExecTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowHandleTest.cpp
  LIBS brisola_platform)
