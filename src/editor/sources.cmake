list(APPEND DRAVEL_APP_SOURCES
  src/editor/ArmLnF.cpp
  src/editor/ContentLayout.cpp
  src/editor/Widgets.cpp
  src/editor/DravelContent.cpp
  src/editor/PluginEditor.cpp)
