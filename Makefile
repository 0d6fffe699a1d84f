# make demo: install dependencies, build, render the demo loop through DRAVEL,
#            install the VST3 and LV2 into ~/.vst3 and ~/.lv2.
# make test: install dependencies, build, run every test.
# make bench: build, run the engine benchmark and the host benchmark (DRAVEL's
#             VST3 against the LV2 peers that make bench-deps installs).

BUILD ?= build
JOBS ?= $(shell nproc)
ARTEFACTS = $(BUILD)/DRAVEL_artefacts/Release

.PHONY: all deps bench-deps build test bench demo install clean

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

bench: build
	$(BUILD)/bench/dravel_engine_bench
	$(BUILD)/bench/dravel_host_bench

demo: build
	mkdir -p out
	$(BUILD)/tools/dravel-demo-loop out/demo-loop.wav --bars 8 --bpm 124
	$(BUILD)/tools/dravel-render out/demo-loop.wav out/demo-dravel.wav --bpm 124 --tail 2
	$(MAKE) install
	@echo "Demo: out/demo-loop.wav (input) and out/demo-dravel.wav (through DRAVEL)"

install:
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf $(HOME)/.vst3/DRAVEL.vst3 $(HOME)/.lv2/DRAVEL.lv2
	cp -R $(ARTEFACTS)/VST3/DRAVEL.vst3 $(HOME)/.vst3/
	cp -R $(ARTEFACTS)/LV2/DRAVEL.lv2 $(HOME)/.lv2/
	@echo "Installed DRAVEL.vst3 into ~/.vst3 and DRAVEL.lv2 into ~/.lv2"

clean:
	rm -rf $(BUILD) out
