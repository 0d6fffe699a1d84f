list(APPEND DRAVEL_PURE_SOURCES
  src/loopbus/LoopBusWriter.cpp
  src/loopbus/RingLayout.cpp)
list(APPEND DRAVEL_APP_SOURCES
  src/loopbus/RingFile.cpp)
