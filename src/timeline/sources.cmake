list(APPEND DRAVEL_APP_SOURCES
  src/timeline/DragOutButton.cpp
  src/timeline/GuldTimeline.cpp
  src/timeline/GuldTimelinePaint.cpp)
