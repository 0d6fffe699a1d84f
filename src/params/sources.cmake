list(APPEND DRAVEL_PURE_SOURCES
  src/params/ParamCache.cpp
  src/params/ParamTable.cpp
  src/params/Presets.cpp
  src/params/Randomise.cpp)
list(APPEND DRAVEL_APP_SOURCES
  src/params/ParamChanges.cpp
  src/params/ParameterLayout.cpp)
