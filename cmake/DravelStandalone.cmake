# The standalone application's own clock: the user's tempo, Ableton Link or
# JACK's transport. Link and libjack reach only the standalone application
# (and its tests); the plug-in formats keep their host's clock.
find_package(AbletonLink CONFIG REQUIRED)

add_library(dravel_standalone STATIC
  src/standalone/StandaloneClock.cpp
  src/standalone/ClockBar.cpp
  src/standalone/LinkSession.cpp
  src/platform/JackTransport.cpp)
target_link_libraries(dravel_standalone PRIVATE dravel_app PUBLIC Ableton::Link ${CMAKE_DL_LIBS})

target_sources(DRAVEL_Standalone PRIVATE ${CMAKE_SOURCE_DIR}/src/standalone/StandaloneApp.cpp)
target_compile_definitions(DRAVEL_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(DRAVEL_Standalone PRIVATE dravel_standalone)
