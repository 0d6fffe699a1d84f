list(APPEND DRAVEL_PURE_TESTS core/MonoChunksTest.cpp core/WorkerTest.cpp core/XmlCheckTest.cpp)
list(APPEND DRAVEL_APP_TESTS core/ProcessorTest.cpp core/CheckedAudioFileTest.cpp)
list(APPEND DRAVEL_APP_TESTS core/StateTest.cpp core/PresetUndoTest.cpp)
