list(APPEND DRAVEL_PURE_SOURCES
  src/groove/OnsetAnalysis.cpp)
