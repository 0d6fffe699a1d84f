list(APPEND DRAVEL_PURE_SOURCES
  src/core/Worker.cpp
  src/core/XmlCheck.cpp)
list(APPEND DRAVEL_APP_SOURCES
  src/core/PluginProcessor.cpp
  src/core/ProcessorBackup.cpp
  src/core/ProcessorGroove.cpp
  src/core/ProcessorState.cpp
  src/core/StateBlock.cpp
  src/core/CheckedAudioFile.cpp)
