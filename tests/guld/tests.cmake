list(APPEND DRAVEL_PURE_TESTS guld/GuldRecorderTest.cpp)
list(APPEND DRAVEL_APP_TESTS
  guld/GuldExportTest.cpp
  guld/GuldTimelineTest.cpp)
# The external file drag is tested against a real X server's drag protocol.
if(NOT DRAVEL_PURE_ONLY AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(DRAVEL_XTEST REQUIRED IMPORTED_TARGET x11 xtst)
  list(APPEND DRAVEL_APP_TESTS guld/DragOutXdndTest.cpp)
  list(APPEND DRAVEL_APP_TEST_LIBS PkgConfig::DRAVEL_XTEST)
endif()
