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
# The tape's delay loop picks between folds of its sines, the output stage
# clamps its duck gain and the echo's read positions round their delays up;
# the compiler computes any of them across frames side by side only when it
# may assume a float operation raises no trap. Values are unchanged (no trap
# is enabled), and the kernels' tests compare every sample with the plain step.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(src/dsp/simd/TapeKernels.cpp src/dsp/simd/OutputKernels.cpp
                              src/dsp/simd/ThrowsKernels.cpp PROPERTIES COMPILE_OPTIONS -fno-trapping-math)
endif()
