# Debian's JUCE 7.0.5 VST3 wrapper copies each input bus's channel map on every
# process call (juce_VST3Common.h, ClientBufferMapperData::setUpInputChannels:
# `const auto mapping = map[busIndex];`), and the copy's std::vector of channel
# indices allocates and frees 8 bytes for a stereo bus: an allocation on the
# audio thread in every block. The VST3 plug-in is built with a copy of that one
# header in which the map is taken by reference; the copy sits in a folder put
# before the framework's on the plug-in's include path, so the wrapper's
# <juce_audio_processors/format_types/juce_VST3Common.h> finds it. The
# framework's own VST3 hosting does not use these classes, so nothing else sees
# two versions. The replacement must match, so a different JUCE fails the
# configure loudly. _dravel_replace_once comes from JuceLv2Fixes.cmake.

function(dravel_patch_juce_vst3_wrapper)
  set(original "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
  set(patched_root "${CMAKE_BINARY_DIR}/juce_vst3_patched")
  file(READ "${original}" text)

  _dravel_replace_once([[            const auto mapping = map[busIndex];]]
                       [[            const auto& mapping = map[busIndex];]])

  file(WRITE "${patched_root}/juce_audio_processors/format_types/juce_VST3Common.h" "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
  target_include_directories(DRAVEL_VST3 BEFORE PRIVATE "${patched_root}")
endfunction()
