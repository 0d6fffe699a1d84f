list(APPEND DRAVEL_PURE_SOURCES
  src/groove/OnsetAnalysis.cpp
  src/groove/GrooveExtractor.cpp
  src/groove/GrooveMidi.cpp)
list(APPEND DRAVEL_APP_SOURCES
  src/groove/GrooveMidiFile.cpp)
