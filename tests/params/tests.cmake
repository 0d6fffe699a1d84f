list(APPEND DRAVEL_PURE_TESTS params/ParamCacheTest.cpp)
list(APPEND DRAVEL_APP_TESTS params/ParameterLayoutTest.cpp)
list(APPEND DRAVEL_PURE_TESTS params/PresetsTest.cpp params/RandomiseTest.cpp)
