list(APPEND DRAVEL_APP_TESTS timeline/GuldTimelineTest.cpp)
# The external file drag is tested against a real X server's drag protocol. It
# drives the server's pointer, so it gets an X server of its own rather than
# sharing one with tests that run beside it.
if(NOT DRAVEL_PURE_ONLY AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  pkg_check_modules(DRAVEL_XTEST REQUIRED IMPORTED_TARGET x11 xtst)
  list(APPEND DRAVEL_APP_TESTS timeline/DragOutXdndTest.cpp)
  list(APPEND DRAVEL_APP_TEST_LIBS PkgConfig::DRAVEL_XTEST)
  find_program(DRAVEL_XVFB_RUN xvfb-run)
  if(DRAVEL_XVFB_RUN)
    add_test(NAME guld_xdnd
      COMMAND ${DRAVEL_XVFB_RUN} -a $<TARGET_FILE:dravel_app_tests> --gtest_filter=DragOutXdnd.*)
    set_tests_properties(guld_xdnd PROPERTIES ENVIRONMENT "DRAVEL_OWN_DISPLAY=1" FAIL_REGULAR_EXPRESSION "\\[  SKIPPED")
  endif()
endif()
