list(APPEND DRAVEL_PURE_SOURCES
  src/groove/OnsetAnalysis.cpp
  src/groove/GrooveExtractor.cpp)

# The processor's groove operation: with the processor's other parts in the
# plug-in's shared code, listed here beside the analysis it drives.
list(APPEND DRAVEL_APP_SOURCES
  src/core/ProcessorGroove.cpp)
