# make demo:  install what is missing, build, start the local service and run the whole start-up in the terminal.
# make check: install what is missing, build, and run every test twice (optimised, then with AddressSanitizer
#             and UndefinedBehaviorSanitizer), then the tests that run threads with ThreadSanitizer.
# make tsan:  only the ThreadSanitizer run.
# make bench: build optimised and run every benchmark (B=<name> runs one).
# make fuzz:  build the bundle reader's fuzz target with clang's libFuzzer and run it for FUZZ_SECONDS (not part of
#             make check); new inputs go to build-fuzz/corpus, findings to build-fuzz/crashers.
JOBS ?= $(shell nproc)
B ?=
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 4

.PHONY: demo check deps release asan tsan build-tsan test-release test-asan bench fuzz clean

demo: release
	scripts/demo build $(ARGS)

check: deps test-release test-asan tsan

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWERROR=ON
	cmake --build build -j$(JOBS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON -DBENCH=OFF
	cmake --build build-asan -j$(JOBS)

# The suites whose code runs on more than one thread: file writers, the network thread, worker transfers, hashing
# in the background, the logger, the video decoders.
TSAN_TESTS = FileSink|LauncherRuntime|WorkerTransfer|TransferFault|HttpFault|TransferTest|WebRequest|HttpsTest|DownloaderTest|Logger|UtilityTest|ManifestSlice|SaveCache|UpdateCrash|PlayerServices|DownloadHandlerTest|RemoteImage|RemoteAsset|RemoteLoad|UGCPart|Sonvar|VideoPlayer|VideoDecoder|VideoManager|VideoTools|GetCGFilePath|Nginx

# Without -Werror: the instrumented optimiser warns of uninitialised values where there are none.
build-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSAN=ON -DWERROR=OFF -DBENCH=OFF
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

fuzz:
	@scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON
	cmake --build build-fuzz -j$(JOBS) --target bundle_fuzz
	mkdir -p build-fuzz/corpus/bundle build-fuzz/crashers
	./build-fuzz/tests/fuzz/bundle_fuzz -fork=$(FUZZ_JOBS) -ignore_crashes=1 -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix=build-fuzz/crashers/ \
	  build-fuzz/corpus/bundle tests/fuzz/corpus/bundle
	@if ls build-fuzz/crashers/* >/dev/null 2>&1; then \
	  echo "fuzz: findings in build-fuzz/crashers (keep each in tests/fuzz/crashers/bundle once mended)"; exit 1; fi

clean:
	rm -rf build build-asan build-tsan build-fuzz
