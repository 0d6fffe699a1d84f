list(APPEND DRAVEL_PURE_TESTS
  standalone/ClockLogicTest.cpp)

# The standalone's clock with Link and JACK, which only its own target links.
if(TARGET dravel_standalone)
  add_executable(dravel_standalone_tests app_main.cpp standalone/StandaloneClockTest.cpp standalone/JackTransportTest.cpp)
  target_include_directories(dravel_standalone_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The JACK test plays a sequencer's part itself, through libjack.
  target_link_libraries(dravel_standalone_tests PRIVATE dravel_standalone dravel_app GTest::gtest jack)
  gtest_discover_tests(dravel_standalone_tests DISCOVERY_MODE PRE_TEST)
endif()
