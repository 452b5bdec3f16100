# Thin wrapper over the CMake presets.
#   make run    build and start the program (headless: on a virtual display,
#               saving a screenshot to build/run/screenshot.png)
#   make test   build and run the test suite, normal and sanitizer builds
#   make package  build the Debian package build/$(MAIN_PRESET)/velmirsk-weather_*.deb
#   make test-windows
#               cross-build the program for Windows and run its tests
#               under wine64 (scripts/test-windows)
#   make windows  the Windows program as build/windows/weather-VERSION-win64.zip
#               and its installer build/windows/weather-VERSION-win64.msi
#   make fuzz   fuzz the PNG reader (both variants), the HTTP head reader and
#               the cookie store for FUZZ_SECONDS (default 600) on all cores
#               (at most 8; FUZZ_TARGETS picks some); prints the executions
# Under CI (CI=true) warnings are errors.

ifeq ($(CI),true)
  MAIN_PRESET := ci
  SANITIZE_PRESET := ci-sanitize
else
  MAIN_PRESET := default
  SANITIZE_PRESET := sanitize
endif
JOBS ?= $(shell scripts/default-jobs)

.PHONY: all deps test-deps build build-sanitize run test test-main test-sanitize test-windows windows package fuzz clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

build/$(MAIN_PRESET)/CMakeCache.txt: | deps
	cmake --preset $(MAIN_PRESET) >/dev/null

build/$(SANITIZE_PRESET)/CMakeCache.txt: | deps
	cmake --preset $(SANITIZE_PRESET) >/dev/null

build: deps build/$(MAIN_PRESET)/CMakeCache.txt
	cmake --build --preset $(MAIN_PRESET) -j $(JOBS)

build-sanitize: deps build/$(SANITIZE_PRESET)/CMakeCache.txt
	cmake --build --preset $(SANITIZE_PRESET) -j $(JOBS)

# Only what it runs: the program, its demo entry and the local informer.
run: deps build/$(MAIN_PRESET)/CMakeCache.txt
	cmake --build --preset $(MAIN_PRESET) -j $(JOBS) --target weather weather-demo informer
	scripts/run build/$(MAIN_PRESET)

test-main: build test-deps
	ctest --preset $(MAIN_PRESET) -j $(JOBS)

test-sanitize: build-sanitize test-deps
	ctest --preset $(SANITIZE_PRESET) -j $(JOBS)

test: test-main test-sanitize

test-windows:
	JOBS=$(JOBS) scripts/test-windows

VERSION := $(shell grep -m1 -o '^project.* VERSION [0-9.]*' CMakeLists.txt | sed 's/.* //')
windows:
	JOBS=$(JOBS) scripts/install-windows-deps
	cmake --preset windows-cross >/dev/null
	cmake --build --preset windows-cross -j $(JOBS) --target weather msi
	scripts/windows/make-zip build/windows-cross/app/weather.exe build/windows/weather-$(VERSION)-win64.zip
	cp build/windows-cross/packaging/windows/weather-$(VERSION)-win64.msi build/windows/

package: build
	cmake --build --preset $(MAIN_PRESET) --target package

fuzz: build
	JOBS=$(JOBS) scripts/fuzz build/$(MAIN_PRESET)

clean:
	rm -rf build
