list(APPEND DRAVEL_PURE_TESTS
  dsp/BuildingBlocksTest.cpp)
