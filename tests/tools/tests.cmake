list(APPEND DRAVEL_APP_TESTS tools/RenderToolTest.cpp)
