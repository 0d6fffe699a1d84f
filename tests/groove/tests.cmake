list(APPEND DRAVEL_PURE_TESTS
  groove/OnsetAnalysisTest.cpp
  groove/GrooveExtractorTest.cpp
  groove/GrooveMidiTest.cpp
  groove/RealGrooveTest.cpp)
list(APPEND DRAVEL_APP_TESTS
  groove/ProcessorGrooveTest.cpp
  groove/GrooveMidiFileTest.cpp
  groove/RenderGrooveTest.cpp)
