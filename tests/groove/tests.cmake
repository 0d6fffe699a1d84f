list(APPEND DRAVEL_PURE_TESTS
  groove/OnsetAnalysisTest.cpp
  groove/GrooveExtractorTest.cpp
  groove/RealGrooveTest.cpp)
list(APPEND DRAVEL_APP_TESTS
  groove/ProcessorGrooveTest.cpp
  groove/RenderGrooveTest.cpp)
