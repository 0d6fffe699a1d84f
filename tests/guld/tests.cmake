list(APPEND DRAVEL_PURE_TESTS guld/GuldRecorderTest.cpp)
list(APPEND DRAVEL_APP_TESTS guld/GuldExportTest.cpp)
