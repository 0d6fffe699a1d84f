list(APPEND DRAVEL_PURE_TESTS
  groove/OnsetAnalysisTest.cpp
  groove/GrooveExtractorTest.cpp)
