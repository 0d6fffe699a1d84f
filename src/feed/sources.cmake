list(APPEND DRAVEL_PURE_SOURCES
  src/feed/FeedChoice.cpp
  src/feed/FeedMixer.cpp
  src/feed/LiveFeed.cpp)
