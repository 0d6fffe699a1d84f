list(APPEND DRAVEL_PURE_SOURCES
  src/dsp/Engine.cpp)
