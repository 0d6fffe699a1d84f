list(APPEND DRAVEL_PURE_TESTS loopbus/LoopBusWriterTest.cpp)
