list(APPEND DRAVEL_APP_SOURCES
  src/lang/Sprak.cpp
  src/lang/Ordlista.cpp)
