list(APPEND DRAVEL_PURE_TESTS
  dsp/BuildingBlocksTest.cpp
  dsp/TapeBreathTest.cpp
  dsp/FreezeTest.cpp
  dsp/ThrowsTest.cpp
  dsp/RoomTest.cpp
  dsp/OutputStageTest.cpp
  dsp/EngineChainTest.cpp
  dsp/MixResponseTest.cpp
  dsp/ExactShortcutsTest.cpp
  dsp/SimdKernelsTest.cpp
  dsp/SilentRestTest.cpp
  dsp/HitBoxTest.cpp
  dsp/HitAnalysisTest.cpp
  dsp/HitSumsTest.cpp
  dsp/ReswingTest.cpp
  dsp/EngineTest.cpp
  dsp/PatternExchangeTest.cpp
  dsp/SeqlockTest.cpp
  dsp/GuldRecorderTest.cpp)
list(APPEND DRAVEL_PURE_TESTS
  dsp/RealCorpus.cpp
  dsp/RealRun.cpp
  dsp/SplitCorpus.cpp
  dsp/SplitCorpusTest.cpp
  dsp/RealMaterialTest.cpp
  dsp/RealBoxesTest.cpp
  dsp/RealOnsetPairsTest.cpp)
