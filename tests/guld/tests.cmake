list(APPEND DRAVEL_PURE_TESTS guld/GuldRecorderTest.cpp)
