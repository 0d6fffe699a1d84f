list(APPEND DRAVEL_APP_TESTS guld/GuldExportTest.cpp)
