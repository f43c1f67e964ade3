list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Mci.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciCommandParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciDeviceTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MciErrorDetail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaveDeviceFactory.cpp
)
