list(APPEND DRAVEL_PURE_TESTS util/WorkerTest.cpp util/XmlCheckTest.cpp)
list(APPEND DRAVEL_APP_TESTS util/CheckedAudioFileTest.cpp)
