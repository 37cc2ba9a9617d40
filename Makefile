# Quick start: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
WIN_BUILD ?= build-win
WIN_APP_BUILD ?= build-win-app
SAN_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build run test windows-test windows-app-test windows-zip sanitize-test dist bench assets screenshots desktop-entry format clean

all: build

setup:
	@tools/setup.sh

# Everything: the program, its tests, benchmarks and tools.
configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=ON -DTOVALO_END_TO_END=ON \
		-DTOVALO_BENCHMARKS=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: only the packages it needs and only its own target. A
# build directory that `make test` configured is used as it is.
run:
	@tools/setup.sh run
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) $(CMAKE_FLAGS) \
		-DBUILD_TESTING=OFF -DTOVALO_END_TO_END=OFF -DTOVALO_BENCHMARKS=OFF >/dev/null
	@cmake --build $(BUILD) --target tovalo -j $(JOBS)
	./$(BUILD)/tovalo

test: build windows-test windows-app-test sanitize-test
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

# The Qt program built for Windows against Qt for MinGW (tools/qt-mingw.sh), its
# ZIP, and the ZIP unpacked and driven under Wine; skipped, in one line, where
# Qt for MinGW is missing.
windows-app-test: build windows-test
	@if tools/qt-mingw.sh --no-build; then \
	  $(MAKE) --no-print-directory windows-zip && \
	  TOVALO_WINDOWS_ZIP="$(abspath $(WIN_APP_BUILD))/dist/$$(cat $(WIN_APP_BUILD)/dist/name)" \
	  TOVALO_WINEPREFIX="$(abspath $(WIN_BUILD))/wineprefix" \
	  TOVALO_LAYERED_PROBE="$(abspath $(WIN_BUILD))/tests/layered_probe.exe" \
	  TOVALO_FILE_HOLDER="$(abspath $(WIN_BUILD))/tests/file_holder.exe" \
	  TOVALO_KEYBOARD_RECORDER="$(abspath $(WIN_BUILD))/tests/keyboard_recorder.exe" \
	  TOVALO_SESSION_QUERY="$(abspath $(WIN_BUILD))/tests/session_query.exe" \
	  TOVALO_SHORT_PATH="$(abspath $(WIN_BUILD))/tests/short_path.exe" \
	  $(BUILD)/tests/windows_app_e2e_test; \
	else \
	  echo "Qt for MinGW is missing (tools/qt-mingw.sh makes it): the Windows program is not built or tested"; \
	fi

# build-win-app/dist/tovalo-<version>-windows-x86_64.zip: the folder a Windows user unpacks.
windows-zip: setup
	@tools/qt-mingw.sh
	@cmake -S . -B $(WIN_APP_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DTOVALO_END_TO_END=OFF -DTOVALO_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS=-Werror \
		-DCMAKE_TOOLCHAIN_FILE="$$(tools/qt-mingw.sh --prefix)/lib/cmake/Qt6/qt.toolchain.cmake" \
		-DQT_CHAINLOAD_TOOLCHAIN_FILE="$(abspath cmake/mingw-w64.cmake)" >/dev/null
	@cmake --build $(WIN_APP_BUILD) --target tovalo -j $(JOBS)
	@name=tovalo-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WIN_APP_BUILD)/CMakeCache.txt)-windows-x86_64.zip; \
	  tools/windows-folder.sh $(WIN_APP_BUILD)/tovalo.exe "$$(tools/qt-mingw.sh --prefix)" \
	    $(WIN_APP_BUILD)/dist/tovalo --zip "$(abspath $(WIN_APP_BUILD))/dist/$$name" && \
	  echo "$$name" > $(WIN_APP_BUILD)/dist/name && ls $(WIN_APP_BUILD)/dist/$$name

# A portable archive: build/dist/tovalo-<version>-linux-x86_64.tar.gz with a
# tovalo/ folder that runs wherever it is unpacked.
dist: build
	@cd $(BUILD) && cpack -G TGZ >/dev/null && ls dist/*.tar.gz
	@if tools/qt-mingw.sh --no-build; then $(MAKE) --no-print-directory windows-zip; \
	else echo "Qt for MinGW is missing (tools/qt-mingw.sh makes it): no Windows ZIP"; fi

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
	rm -rf $(BUILD) $(WIN_BUILD) $(WIN_APP_BUILD) $(SAN_BUILD)
