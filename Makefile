# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
WIN_BUILD ?= build-win
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build run test windows-test sanitize-test dist bench assets screenshots desktop-entry format clean

all: build

setup:
	@tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tovalo

test: build windows-test sanitize-test
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit and widget tests again in a Debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer: a use after free or undefined behaviour fails them.
sanitize-test: setup
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTOVALO_SANITIZE=ON \
		-DTOVALO_END_TO_END=OFF -DTOVALO_BENCHMARKS=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The plain C++ parts built for Windows with MinGW-w64, their tests run under Wine.
windows-test: setup
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DTOVALO_WITH_UI=OFF -DTOVALO_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && WINEPREFIX="$(abspath $(WIN_BUILD))/wineprefix" WINEDEBUG=-all DISPLAY= \
		ctest --output-on-failure

# A portable archive: build/dist/tovalo-<version>-linux-x86_64.tar.gz with a
# tovalo/ folder that runs wherever it is unpacked.
dist: build
	@cd $(BUILD) && cpack -G TGZ >/dev/null && ls dist/*.tar.gz

bench: build
	@tools/bench.sh $(BUILD)

# Repaints assets/*.png from assets/paint_mascot.cpp.
assets: configure
	@cmake --build $(BUILD) --target paint_mascot -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/tools/paint_mascot assets

# Screenshots of the real program under Xvfb, into $(BUILD)/screenshots.
screenshots: build
	@tools/screenshots.sh $(BUILD)

# A menu entry (and with AUTOSTART=1 a login entry) for this build of Tovalo.
desktop-entry: build
	@tools/install-desktop-entry.sh "$(abspath $(BUILD))/tovalo" $(if $(AUTOSTART),--autostart)

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(WIN_BUILD) $(SAN_BUILD)
