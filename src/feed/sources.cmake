list(APPEND DRAVEL_PURE_SOURCES
  src/feed/FeedChoice.cpp
  src/feed/FeedMixer.cpp
  src/feed/LiveFeed.cpp
  src/feed/LoopAnalysis.cpp)
list(APPEND DRAVEL_APP_SOURCES
  src/feed/Feed.cpp
  src/feed/FeedLoader.cpp)
