list(APPEND DRAVEL_APP_SOURCES
  src/core/PluginProcessor.cpp
  src/core/ProcessorBackup.cpp
  src/core/ProcessorGroove.cpp
  src/core/ProcessorState.cpp
  src/core/StateBlock.cpp)
