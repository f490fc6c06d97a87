# make demo:  install what is missing, build, start the local service and run the whole start-up in the terminal.
# make check: install what is missing, build, and run every test twice (optimised, then with AddressSanitizer
#             and UndefinedBehaviorSanitizer), then the tests that run threads with ThreadSanitizer.
# make tsan:  only the ThreadSanitizer run.
# make bench: build optimised and run every benchmark (B=<name> runs one).
JOBS ?= $(shell nproc)
B ?=

.PHONY: demo check deps release asan tsan build-tsan test-release test-asan bench clean

demo: release
	scripts/demo build $(ARGS)

check: deps test-release test-asan tsan

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWERROR=ON
	cmake --build build -j$(JOBS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON
	cmake --build build-asan -j$(JOBS)

# The suites whose code runs on more than one thread: file writers, the network thread, worker transfers, hashing
# in the background, the logger.
TSAN_TESTS = FileSink|WorkerTransfer|TransferFault|HttpFault|TransferTest|WebRequest|HttpsTest|DownloaderTest|Logger|UtilityTest|ManifestSlice|SaveCache|UpdateCrash|PlayerServices

# Without -Werror: the instrumented optimiser warns of uninitialised values where there are none.
build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSAN=ON -DWERROR=OFF
	cmake --build build-tsan -j$(JOBS)

tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  ctest --test-dir build-tsan -j$(JOBS) --output-on-failure --timeout 900 -R '$(TSAN_TESTS)' -E OneProcess

test-release: release
	ctest --test-dir build -j$(JOBS) --output-on-failure --timeout 600

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan -j$(JOBS) --output-on-failure --timeout 900

bench: release
	@set -e; for b in $(if $(B),$(B),$$(cat build/bench/list.txt)); do \
	  echo "== bench $$b"; ./build/bench/$$b; done

clean:
	rm -rf build build-asan build-tsan
