list(APPEND DRAVEL_APP_SOURCES
  src/platform/SafeFiles.cpp
  src/platform/SystemLanguage.cpp
  src/platform/MusicFolder.cpp)
