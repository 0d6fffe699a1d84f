list(APPEND DRAVEL_APP_TESTS lang/SprakTest.cpp)
