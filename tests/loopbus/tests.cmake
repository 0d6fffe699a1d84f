list(APPEND DRAVEL_PURE_TESTS
  loopbus/EngineTapsTest.cpp
  loopbus/LoopBusWriterTest.cpp)
list(APPEND DRAVEL_APP_TESTS
  loopbus/KrullanTailTest.cpp
  loopbus/RingFileTest.cpp
  loopbus/SkolmBackupTest.cpp)
