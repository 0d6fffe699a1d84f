list(APPEND DRAVEL_APP_TESTS tools/RenderToolTest.cpp)
list(APPEND DRAVEL_APP_TESTS tools/RenderPresetsTest.cpp)
list(APPEND DRAVEL_APP_TESTS tools/ScreenshotToolTest.cpp)
list(APPEND DRAVEL_APP_TESTS tools/RenderGuldTest.cpp)
