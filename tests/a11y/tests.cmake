brisola_unit_test(a11y_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AccessibleTextTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WindowRolesTest.cpp
  LIBS brisola_a11y brisola_app brisola_headlessprogram)

