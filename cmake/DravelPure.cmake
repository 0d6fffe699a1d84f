# The engine library: plain C++ with no JUCE include path, so a stray JUCE
# include in the audio path fails to compile.
add_library(dravel_dsp STATIC ${DRAVEL_PURE_SOURCES})
target_include_directories(dravel_dsp PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(dravel_dsp PRIVATE -Wall -Wextra -Wno-unused-parameter)
# No fast-math: the engine relies on finite checks and exact arithmetic.
target_compile_options(dravel_dsp PUBLIC -fno-fast-math)
find_package(Threads REQUIRED)
target_link_libraries(dravel_dsp PUBLIC Threads::Threads)
