list(APPEND DRAVEL_PURE_SOURCES
  src/dsp/Engine.cpp
  src/dsp/HitBox.cpp
  src/dsp/HitAnalysis.cpp
  src/dsp/Reswing.cpp
  src/dsp/GhostNotes.cpp
  src/dsp/DnaTable.cpp
  src/dsp/Tape.cpp
  src/dsp/BreathFilter.cpp
  src/dsp/Freeze.cpp
  src/dsp/Throws.cpp
  src/dsp/Room.cpp
  src/dsp/simd/Isa.cpp
  src/dsp/simd/ReswingKernels.cpp
  src/dsp/simd/RoomKernels.cpp
  src/dsp/simd/TapeKernels.cpp
  src/dsp/Limiter.cpp
  src/dsp/OutputStage.cpp)
