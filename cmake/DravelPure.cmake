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
# clamps its duck gain, the echo's read positions round their delays up and
# the recorder's runs compare samples in selects; the compiler computes any of
# them across frames side by side only when it may assume a float operation
# raises no trap. Values are unchanged (no trap is enabled), and the kernels'
# tests compare every sample with the plain step.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_source_files_properties(src/dsp/TapeKernels.cpp src/dsp/OutputKernels.cpp src/dsp/ThrowsKernels.cpp
                              src/dsp/GuldRecorder.cpp PROPERTIES COMPILE_OPTIONS -fno-trapping-math)
endif()
# GCC's -O3 would carry the pitch search's samples from one lag's reads into
# the next through shuffles, twice the instructions of loading them again.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(src/dsp/HitBox.cpp PROPERTIES COMPILE_OPTIONS -fno-predictive-commoning)
endif()
