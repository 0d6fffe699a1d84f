list(APPEND DRAVEL_PURE_TESTS
  standalone/ClockLogicTest.cpp)

# The standalone's clock with Link and JACK, which only its own target links.
if(TARGET dravel_standalone)
  add_executable(dravel_standalone_tests app_main.cpp standalone/StandaloneClockTest.cpp)
  target_include_directories(dravel_standalone_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(dravel_standalone_tests PRIVATE dravel_standalone dravel_app GTest::gtest)
  gtest_discover_tests(dravel_standalone_tests DISCOVERY_MODE PRE_TEST)
endif()
