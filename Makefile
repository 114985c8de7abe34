# make run: install what is missing, build, start the program on the demo show.
# make test: install what is missing, build, run every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test unit-test screenshots main-road clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake -S . -B $(BUILD_DIR) -G Ninja; fi

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-program $(BUILD_DIR)/bin/Orvel_server

# Every check CI makes, with each phase's time (scripts/ci-checks builds first).
test: configure
	@BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) scripts/ci-checks

# The unit tests alone, without the sanitizer, fuzz and benchmark runs.
unit-test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Renders sample windows into PNG files under build/screenshots (a real X server, no compositor).
screenshots: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ui_screenshots
	@mkdir -p $(BUILD_DIR)/screenshots
	@xvfb-run -a $(BUILD_DIR)/bin/ui_screenshots $(BUILD_DIR)/screenshots
	@ls $(BUILD_DIR)/screenshots

# Plays the demo show headless from one .START over TCP and checks its sound, DMX and Z-LNK
# outputs; the recordings and the plots go to build/main-road.
main-road: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target main_road
	@scripts/main-road $(BUILD_DIR)
	@ls $(BUILD_DIR)/main-road/*.png $(BUILD_DIR)/main-road/*.txt

clean:
	rm -rf $(BUILD_DIR) build-tsan build-asan build-fuzz
