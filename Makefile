# make demo: install what building and running need, build, render the demo
#            loop through DRAVEL into out/, install the VST3 and LV2 into
#            ~/.vst3 and ~/.lv2 and the standalone application into ~/.local/bin.
# make uninstall: remove what make demo (or make install) installed, and say
#            which of the user's own files remain.
# make test: install dependencies, build, run every test; then the same tests
#            under AddressSanitizer + UndefinedBehaviorSanitizer, the threading
#            tests under ThreadSanitizer, and each fuzzer for a fixed number of
#            inputs from a fixed seed (the same inputs on every run).
#            Each suite alone: make test-plain, test-asan, test-tsan, fuzz-check.
#            Open-ended fuzzing on request: make fuzz FUZZ_SECONDS=3600.
# make bench: build, run the engine benchmark and the host benchmark (DRAVEL's
#             VST3 against the LV2 peers that make bench-deps installs).

SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
ARTEFACTS = $(BUILD)/DRAVEL_artefacts/Release

# The sanitizer suites: clang at -O1, each in a folder of its own, building
# only their test programs (no benchmarks, plug-in formats or plug-in hosting,
# the heaviest part of the framework's compile). Any finding stops the test
# that hit it.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
SAN_CONFIG = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	"-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
	"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
	-DDRAVEL_BUILD_BENCH=OFF -DDRAVEL_HOST_TESTS=OFF
ASAN_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1
NO_ASLR = setarch $(shell uname -m) -R
# Without address-space randomisation: ThreadSanitizer's fixed memory layout
# clashes with the wide randomisation some kernels use.
TSAN_ENV = TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/sanitizers/framework-races.supp" \
	$(NO_ASLR)
FUZZERS = State FeedLoader Groove Playhead
# make fuzz: open-ended, for FUZZ_SECONDS, from the kept seeds and what earlier
# runs found. A fixed seed lets a run's finding be replayed; FUZZ_SEED=0 lets
# each run pick its own.
FUZZ_SECONDS ?= 20
FUZZ_SEED ?= 1
# make fuzz-check (part of make test): bounded and repeatable, so it cannot
# fail at random. Each fuzzer starts from its kept seeds only, with seed 1, and
# stops after FUZZ_RUNS_NAME inputs: with the same build every run tries the
# same inputs. For that, libFuzzer's corpus reloading is off (it runs on a
# timer), and so is address-space randomisation (it shifts the coverage of the
# file readers from run to run). The counts take about a minute and a half for
# all four on two free cores; the time limit is only a ceiling for a machine
# far slower than that (it cuts the run short, it never fails it).
FUZZ_RUNS_State ?= 250000
FUZZ_RUNS_FeedLoader ?= 5000
FUZZ_RUNS_Groove ?= 2500
FUZZ_RUNS_Playhead ?= 800
# The file readers compare values that differ from run to run (file metadata),
# and libFuzzer would mutate with them: those two run without compare tracing.
FUZZ_CHECK_FLAGS_FeedLoader = -use_cmp=0 -use_memmem=0
FUZZ_CHECK_FLAGS_Groove = -use_cmp=0 -use_memmem=0
FUZZ_CEILING ?= 600
# An input that takes this long counts as a hang (the slowest real inputs,
# the processor's first prepare, take up to 20 s on a busy machine).
FUZZ_TIMEOUT ?= 120
FUZZ_RUN = ASAN_OPTIONS=detect_leaks=0 $(NO_ASLR) $(ASAN_BUILD)/fuzz/fuzz_$* -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=4096 -print_final_stats=1
# The editor and drag-and-drop tests open windows: without a display they run
# under a virtual one.
WITH_DISPLAY = $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24")

.PHONY: all deps run-deps bench-deps build test test-plain test-asan test-tsan asan-build tsan-build fuzz fuzz-check fuzz-replay bench demo install install-standalone uninstall clean

all: build

deps:
	bash scripts/install-deps.sh

run-deps:
	bash scripts/install-deps.sh --run

bench-deps:
	bash scripts/install-deps.sh --bench

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDRAVEL_BUILD_TESTS=ON -DDRAVEL_BUILD_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS)

test: test-plain test-asan test-tsan fuzz-check

test-plain: build
	cd $(BUILD) && $(WITH_DISPLAY) ctest --output-on-failure -j$(JOBS)

asan-build: deps
	cmake -S . -B $(ASAN_BUILD) $(SAN_CONFIG) -DDRAVEL_SANITIZE=address,undefined,float-cast-overflow -DDRAVEL_FUZZ=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target dravel_pure_tests dravel_app_tests dravel_realtime_tests dravel_standalone_tests $(addprefix fuzz_,$(FUZZERS))

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow included).
test-asan: asan-build
	cd $(ASAN_BUILD) && $(ASAN_ENV) $(WITH_DISPLAY) ctest --output-on-failure -j$(JOBS)

tsan-build: deps
	cmake -S . -B $(TSAN_BUILD) $(SAN_CONFIG) -DDRAVEL_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target dravel_thread_tests

# The tests that run threads against each other (DRAVEL_THREAD_TESTS in
# tests/CMakeLists.txt), under ThreadSanitizer.
test-tsan: tsan-build
	cd $(TSAN_BUILD) && $(TSAN_ENV) $(WITH_DISPLAY) ctest --output-on-failure -j$(JOBS)

# Each fuzzer for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600 for a long run),
# starting from its seeds in fuzz/corpus and what earlier runs found; as many
# at once as there are cores. A fuzzer's whole output is in
# $(ASAN_BUILD)/fuzz/NAME.log, shown when it fails; an input that fails is
# written to $(ASAN_BUILD)/fuzz/crash-NAME-*.
fuzz: asan-build
	$(MAKE) --no-print-directory -j$(JOBS) $(addprefix fuzz-,$(FUZZERS))

fuzz-%:
	@mkdir -p $(ASAN_BUILD)/fuzz/found-$*
	@echo "fuzz_$* for $(FUZZ_SECONDS) s"
	@if $(FUZZ_RUN) -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) -artifact_prefix=$(ASAN_BUILD)/fuzz/crash-$*- \
			$(ASAN_BUILD)/fuzz/found-$* fuzz/corpus/$* > $(ASAN_BUILD)/fuzz/$*.log 2>&1; then \
		grep -E '^stat::number_of_executed_units' $(ASAN_BUILD)/fuzz/$*.log | sed 's/^/fuzz_$*: /'; \
	else \
		tail -n 60 $(ASAN_BUILD)/fuzz/$*.log; echo "fuzz_$* failed: see $(ASAN_BUILD)/fuzz/$*.log"; exit 1; \
	fi

# The bounded run that make test does (see FUZZ_RUNS_NAME): every kept seed
# first, then new inputs, written to a scratch folder emptied each time, never
# into fuzz/corpus. make fuzz-replay runs only the kept seeds, once each.
fuzz-check: asan-build
	$(MAKE) --no-print-directory -j$(JOBS) $(addprefix check-fuzz-,$(FUZZERS))

fuzz-replay: asan-build
	$(MAKE) --no-print-directory -j$(JOBS) $(addprefix check-fuzz-,$(FUZZERS)) $(foreach f,$(FUZZERS),FUZZ_RUNS_$(f)=0)

check-fuzz-%:
	@rm -rf $(ASAN_BUILD)/fuzz/check-$* && mkdir -p $(ASAN_BUILD)/fuzz/check-$*/new
	@if $(FUZZ_RUN) -runs=$(FUZZ_RUNS_$*) -seed=1 -reload=0 $(FUZZ_CHECK_FLAGS_$*) -max_total_time=$(FUZZ_CEILING) -artifact_prefix=$(ASAN_BUILD)/fuzz/check-$*/crash- \
			$(ASAN_BUILD)/fuzz/check-$*/new fuzz/corpus/$* > $(ASAN_BUILD)/fuzz/check-$*/log 2>&1; then \
		echo "fuzz_$*: $$(sed -n 's/^stat::number_of_executed_units: *//p' $(ASAN_BUILD)/fuzz/check-$*/log) inputs from seed 1 pass"; \
	else \
		tail -n 60 $(ASAN_BUILD)/fuzz/check-$*/log; echo "fuzz_$* failed: the input is in $(ASAN_BUILD)/fuzz/check-$*/"; exit 1; \
	fi

bench: build
	$(BUILD)/bench/dravel_engine_bench
	$(BUILD)/bench/dravel_host_bench

# Only what the demo needs (the render tools, the two plug-in formats and the
# standalone application), not the tests and benchmarks, whose packages it does
# not install either. The renders need only the shared code and the tools, so
# they come before the plug-in wrappers compile.
demo: run-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DDRAVEL_BUILD_TESTS=OFF -DDRAVEL_BUILD_BENCH=OFF
	cmake --build $(BUILD) -j$(JOBS) --target dravel-render dravel-demo-loop
	bash scripts/demo.sh $(BUILD) out
	cmake --build $(BUILD) -j$(JOBS) --target DRAVEL_VST3 DRAVEL_LV2 DRAVEL_Standalone dravel-presets
	$(MAKE) --no-print-directory install install-standalone

install:
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf $(HOME)/.vst3/DRAVEL.vst3 $(HOME)/.lv2/DRAVEL.lv2
	cp -R $(ARTEFACTS)/VST3/DRAVEL.vst3 $(HOME)/.vst3/
	cp -R $(ARTEFACTS)/LV2/DRAVEL.lv2 $(HOME)/.lv2/
	$(BUILD)/tools/dravel-presets --vst3 "$(HOME)/.vst3/presets/Zandrek/DRAVEL"
	@echo "Installed DRAVEL.vst3 into ~/.vst3, DRAVEL.lv2 (with its presets) into ~/.lv2 and the 48 presets into ~/.vst3/presets/Zandrek/DRAVEL"

# The standalone application, for running DRAVEL on an audio interface
# without a DAW.
BIN_DIR ?= $(HOME)/.local/bin
install-standalone:
	mkdir -p $(BIN_DIR)
	install -m 755 $(ARTEFACTS)/Standalone/DRAVEL $(BIN_DIR)/DRAVEL
	@echo "Installed the standalone application as $(BIN_DIR)/DRAVEL"

# The factory presets for VST3 hosts live beside the plug-in in ~/.vst3.
VST3_PRESETS = $(HOME)/.vst3/presets/Zandrek/DRAVEL
uninstall:
	rm -rf $(HOME)/.vst3/DRAVEL.vst3 $(HOME)/.lv2/DRAVEL.lv2 $(VST3_PRESETS) $(BIN_DIR)/DRAVEL
	rmdir $(HOME)/.vst3/presets/Zandrek $(HOME)/.vst3/presets 2>/dev/null || true
	@echo "Removed DRAVEL.vst3, DRAVEL.lv2, DRAVEL's VST3 presets and the standalone application."
	@echo "Your own files stay (the README's Uninstall section says how to remove them):"
	@music=$$(xdg-user-dir MUSIC 2>/dev/null); \
	if [ -z "$$music" ] || [ "$$music" = "$(HOME)" ]; then music="$(HOME)/Music"; fi; \
	while IFS='|' read -r path what; do \
		if [ -e "$$path" ]; then echo "  $$path: $$what"; else echo "  $$path: $$what (none here)"; fi; \
	done <<< "$(HOME)/.config/Zandrek/TRAMBORG.settings|the editor's language, shared with the other TRAMBORG products"$$'\n'"$(HOME)/.config/Zandrek/Krullan|the loop bus ring file and the SKOLM backup"$$'\n'"$(HOME)/.config/DRAVEL.settings|the standalone's audio devices and last settings"$$'\n'"$$music/Zandrek/DRAVEL GULD|your GOLD recordings"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) out
