# make demo: install dependencies, build, render the demo loop through DRAVEL,
#            install the VST3 and LV2 into ~/.vst3 and ~/.lv2.
# make test: install dependencies, build, run every test.
# make bench: build, run the engine benchmark and the host benchmark (DRAVEL's
#             VST3 against the LV2 peers that make bench-deps installs).

SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
ARTEFACTS = $(BUILD)/DRAVEL_artefacts/Release

# The fuzzers: clang with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-cast-overflow included) at -O1, in a folder of their own, without the
# benchmarks and the plug-in hosting.
ASAN_BUILD ?= build-asan
SAN_CONFIG = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	"-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
	"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
	-DDRAVEL_BUILD_BENCH=OFF -DDRAVEL_HOST_TESTS=OFF
FUZZERS = State FeedLoader Groove Playhead
FUZZ_SECONDS ?= 20

.PHONY: all deps bench-deps build test fuzz bench demo install clean

all: build

deps:
	bash scripts/install-deps.sh

bench-deps:
	bash scripts/install-deps.sh --bench

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Each fuzzer for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600 for a long run),
# starting from its seeds in fuzz/corpus and what earlier runs found.
fuzz: deps
	cmake -S . -B $(ASAN_BUILD) $(SAN_CONFIG) -DDRAVEL_SANITIZE=address,undefined,float-cast-overflow -DDRAVEL_FUZZ=ON -DDRAVEL_BUILD_TESTS=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target $(addprefix fuzz_,$(FUZZERS))
	@for f in $(FUZZERS); do \
		mkdir -p $(ASAN_BUILD)/fuzz/found-$$f; \
		echo "fuzz_$$f for $(FUZZ_SECONDS) s"; \
		ASAN_OPTIONS=detect_leaks=0 $(ASAN_BUILD)/fuzz/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 \
			-print_final_stats=1 -artifact_prefix=$(ASAN_BUILD)/fuzz/crash-$$f- \
			$(ASAN_BUILD)/fuzz/found-$$f fuzz/corpus/$$f 2>&1 | grep -E '^(stat::number_of_executed_units|INFO: Running|==|SUMMARY)|ERROR' ; \
		test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

bench: build
	$(BUILD)/bench/dravel_engine_bench
	$(BUILD)/bench/dravel_host_bench

# Only what the demo needs (the render tools and the two plug-in formats), not
# the tests and benchmarks. The renders need only the shared code and the
# tools, so they come before the plug-in wrappers compile.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target dravel-render dravel-demo-loop
	bash scripts/demo.sh $(BUILD) out
	cmake --build $(BUILD) -j$(JOBS) --target DRAVEL_VST3 DRAVEL_LV2
	$(MAKE) install

install:
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf $(HOME)/.vst3/DRAVEL.vst3 $(HOME)/.lv2/DRAVEL.lv2
	cp -R $(ARTEFACTS)/VST3/DRAVEL.vst3 $(HOME)/.vst3/
	cp -R $(ARTEFACTS)/LV2/DRAVEL.lv2 $(HOME)/.lv2/
	@echo "Installed DRAVEL.vst3 into ~/.vst3 and DRAVEL.lv2 into ~/.lv2"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) out
