list(APPEND DRAVEL_APP_TESTS platform/MusicFolderTest.cpp)
