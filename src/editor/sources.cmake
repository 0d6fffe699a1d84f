list(APPEND DRAVEL_APP_SOURCES
  src/editor/AboutOverlay.cpp
  src/editor/ArmLnF.cpp
  src/editor/ContentLayout.cpp
  src/editor/Dial.cpp
  src/editor/DravelContent.cpp
  src/editor/DravelContentView.cpp
  src/editor/EditorFactory.cpp
  src/editor/FeedStatus.cpp
  src/editor/GrooveMidiButton.cpp
  src/editor/HeaderBar.cpp
  src/editor/PluginEditor.cpp
  src/editor/SectionCards.cpp
  src/editor/Widgets.cpp)
