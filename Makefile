# make demo: build the door and run it in local mode on the example setup; one line
#            says how the run ended (DEMO_SWITCHES='--dry-run' adds switches).
# make test: build with AddressSanitizer and UndefinedBehaviorSanitizer and run every test
#            (the fuzzers run briefly among them).
# make install: install the door, its manual page and docs under PREFIX (default
#            /usr/local), into DESTDIR when given.
# make package: build build/quill_<version>_<arch>.deb.
# make screenshots: redraw the pictures in docs/images from the door's output.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps build demo test install package fuzz bench screenshots clean
FUZZ_SECONDS ?= 600

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build -DQUILL_TESTS=OFF >/dev/null
	cmake --build build -j$(JOBS)

demo: build
	@scripts/run_demo.sh build/quill build/demo $(DEMO_SWITCHES)

install: deps
	cmake -S . -B build -DQUILL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build build -j$(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build

package: deps
	packaging/build_deb.sh build $(JOBS)

test: deps
	cmake -S . -B build-test -DQUILL_SANITIZE=ON -DQUILL_TESTS=ON >/dev/null
	cmake --build build-test -j$(JOBS)
	ctest --test-dir build-test --output-on-failure -j$(JOBS)

# A longer fuzzing run: FUZZ_SECONDS per target (default 600).
fuzz: deps
	tests/fuzz/run_fuzzers.sh --seconds $(FUZZ_SECONDS)

# The door's performance figures (CPU at a prompt, writes per screen, append time;
# wake-ups at a prompt over a minute, key echo and closing time beside a plain process).
bench: build
	cmake --build build -j$(JOBS) --target quill_append_bench
	/usr/bin/python3 bench/quill_bench.py build
	/usr/bin/python3 bench/wait_bench.py build/quill

# The pictures in docs/images (the caller's screens on an ANSI-BBS and a UTF-8
# terminal, the sysop's view), made from the door's real output.
screenshots: build
	/usr/bin/python3 scripts/screenshots.py build/quill docs/images

clean:
	rm -rf build build-test build-fuzz
