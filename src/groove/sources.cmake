list(APPEND DRAVEL_PURE_SOURCES
  src/groove/OnsetAnalysis.cpp
  src/groove/GrooveExtractor.cpp)
