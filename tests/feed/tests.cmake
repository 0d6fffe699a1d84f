list(APPEND DRAVEL_PURE_TESTS
  feed/FeedChoiceTest.cpp
  feed/FeedMixerTest.cpp
  feed/LiveFeedTest.cpp)
