# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build run test bench assets screenshots format clean

all: build

setup:
	@tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tovalo

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@tools/bench.sh $(BUILD)

# Repaints assets/*.png from assets/paint_mascot.cpp.
assets: configure
	@cmake --build $(BUILD) --target paint_mascot -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/tools/paint_mascot assets

# Screenshots of the real program under Xvfb, into $(BUILD)/screenshots.
screenshots: build
	@tools/screenshots.sh $(BUILD)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
