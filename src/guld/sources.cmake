list(APPEND DRAVEL_APP_SOURCES
  src/guld/GuldWav.cpp
  src/guld/GuldExport.cpp
  src/guld/GuldMidi.cpp)
