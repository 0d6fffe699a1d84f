list(APPEND DRAVEL_PURE_SOURCES
  src/dsp/Engine.cpp
  src/dsp/Tape.cpp
  src/dsp/BreathFilter.cpp
  src/dsp/Freeze.cpp
  src/dsp/Throws.cpp
  src/dsp/Room.cpp
  src/dsp/Limiter.cpp
  src/dsp/OutputStage.cpp)
