list(APPEND DRAVEL_PURE_TESTS core/MonoChunksTest.cpp)
list(APPEND DRAVEL_APP_TESTS core/ProcessorTest.cpp)
list(APPEND DRAVEL_APP_TESTS core/StateTest.cpp core/PresetUndoTest.cpp)
