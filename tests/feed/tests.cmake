list(APPEND DRAVEL_PURE_TESTS
  feed/FeedChoiceTest.cpp
  feed/FeedMixerTest.cpp
  feed/LiveFeedTest.cpp
  feed/LoopAnalysisTest.cpp)
list(APPEND DRAVEL_APP_TESTS
  feed/FeedLoaderTest.cpp
  feed/ProcessorFeedTest.cpp
  feed/RenderFeedTest.cpp)
