# The standalone application's clock logic is plain code; the window, Link and
# JACK parts are compiled into the standalone target only (cmake/DravelStandalone.cmake).
list(APPEND DRAVEL_PURE_SOURCES
  src/standalone/ClockLogic.cpp)
