list(APPEND DRAVEL_APP_SOURCES
  src/core/PluginProcessor.cpp
  src/core/ProcessorFeed.cpp)
