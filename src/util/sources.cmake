list(APPEND DRAVEL_PURE_SOURCES
  src/util/Worker.cpp
  src/util/XmlCheck.cpp)
list(APPEND DRAVEL_APP_SOURCES
  src/util/CheckedAudioFile.cpp)
