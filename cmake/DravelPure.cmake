# The engine library: plain C++ with no JUCE include path, so a stray JUCE
# include in the audio path fails to compile.
add_library(dravel_dsp STATIC ${DRAVEL_PURE_SOURCES})
target_include_directories(dravel_dsp PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(dravel_dsp PRIVATE -Wall -Wextra -Wno-unused-parameter)
# No fast-math: the engine relies on finite checks and exact arithmetic.
target_compile_options(dravel_dsp PUBLIC -fno-fast-math)
# Position-independent code otherwise keeps the compiler from inlining the
# library's own functions into each other (a shared object could replace them);
# nothing replaces them in a static library, and no result changes.
target_compile_options(dravel_dsp PRIVATE -fno-semantic-interposition)
find_package(Threads REQUIRED)
target_link_libraries(dravel_dsp PUBLIC Threads::Threads)
