find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
# Debian's JUCE leaves the codecs out of its module sources; link the system ones.
pkg_check_modules(DRAVEL_CODECS REQUIRED IMPORTED_TARGET
  flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)

set(DRAVEL_FORMATS VST3 LV2 Standalone)
if(APPLE)
  list(APPEND DRAVEL_FORMATS AU)
endif()

set(DRAVEL_LV2URI "https://zandrek.se/plugins/dravel")

juce_add_plugin(DRAVEL
  PRODUCT_NAME "DRAVEL"
  VERSION 1.1.0
  COMPANY_NAME "Zandrek"
  COMPANY_WEBSITE "https://zandrek.se"
  BUNDLE_ID "se.zandrek.dravel"
  PLUGIN_MANUFACTURER_CODE Zndr
  PLUGIN_CODE Drvl
  FORMATS ${DRAVEL_FORMATS}
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE
  LV2URI "${DRAVEL_LV2URI}"
  VST3_CATEGORIES Fx Delay)

include(${CMAKE_CURRENT_LIST_DIR}/JuceLv2Fixes.cmake)
dravel_patch_juce_lv2_wrapper()
include(${CMAKE_CURRENT_LIST_DIR}/JuceVst3Fixes.cmake)
dravel_patch_juce_vst3_wrapper()

target_sources(DRAVEL PRIVATE ${DRAVEL_APP_SOURCES})
target_include_directories(DRAVEL PUBLIC ${CMAKE_SOURCE_DIR}/src)

target_compile_definitions(DRAVEL
  PUBLIC
    # Debian's JUCE drops the LV2URI argument; without this the plug-in
    # reports a URI its own manifest does not declare.
    JucePlugin_LV2URI="${DRAVEL_LV2URI}"
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_VST3=$<BOOL:${DRAVEL_HOST_TESTS}>
    JUCE_PLUGINHOST_LV2=$<BOOL:${DRAVEL_HOST_TESTS}>
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_link_libraries(DRAVEL
  PRIVATE
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_audio_formats
    juce::juce_dsp
    juce::juce_gui_extra
  PUBLIC
    dravel_dsp
    PkgConfig::DRAVEL_CODECS
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Tests, tools and benchmarks link the shared code compiled above and take its
# include paths and definitions, so JUCE is compiled exactly once.
add_library(dravel_app INTERFACE)
target_link_libraries(dravel_app INTERFACE DRAVEL dravel_dsp PkgConfig::DRAVEL_CODECS)
target_include_directories(dravel_app INTERFACE $<TARGET_PROPERTY:DRAVEL,INCLUDE_DIRECTORIES>)
target_compile_definitions(dravel_app INTERFACE $<TARGET_PROPERTY:DRAVEL,COMPILE_DEFINITIONS>)
target_compile_options(dravel_app INTERFACE -Wno-deprecated-declarations)

# The factory presets in the LV2 bundle, added after the framework has written
# the bundle's manifest (tools/dravel-presets.cpp).
add_dependencies(DRAVEL_LV2 dravel-presets)
add_custom_command(TARGET DRAVEL_LV2 POST_BUILD
  COMMAND dravel-presets --lv2 "$<TARGET_FILE_DIR:DRAVEL_LV2>"
  VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/DravelStandalone.cmake)
