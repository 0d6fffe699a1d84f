list(APPEND DRAVEL_APP_TESTS editor/EditorShellTest.cpp editor/WidgetPaintTest.cpp editor/ContentLayoutTest.cpp
  editor/ContentTest.cpp editor/DialTest.cpp editor/TextFitTest.cpp)
