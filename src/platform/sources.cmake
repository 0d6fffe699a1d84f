list(APPEND DRAVEL_APP_SOURCES
  src/platform/SystemLanguage.cpp)
