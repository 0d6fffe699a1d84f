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

# Only what the demo needs (the render tools and the two plug-in formats), not
# the tests and benchmarks.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j$(JOBS) --target dravel-render dravel-demo-loop DRAVEL_VST3 DRAVEL_LV2
	bash scripts/demo.sh $(BUILD) out
	$(MAKE) install

install:
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2
	rm -rf $(HOME)/.vst3/DRAVEL.vst3 $(HOME)/.lv2/DRAVEL.lv2
	cp -R $(ARTEFACTS)/VST3/DRAVEL.vst3 $(HOME)/.vst3/
	cp -R $(ARTEFACTS)/LV2/DRAVEL.lv2 $(HOME)/.lv2/
	@echo "Installed DRAVEL.vst3 into ~/.vst3 and DRAVEL.lv2 into ~/.lv2"

clean:
	rm -rf $(BUILD) out
