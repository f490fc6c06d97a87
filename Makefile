# make demo:  install what is missing, build, start the local service and run the whole start-up in the terminal.
# make check: install what is missing, build, and run every test twice
#             (optimised, then with AddressSanitizer and UndefinedBehaviorSanitizer).
# make bench: build optimised and run every benchmark (B=<name> runs one).
JOBS ?= $(shell nproc)
B ?=

.PHONY: demo check deps release asan test-release test-asan bench clean

demo: release
	scripts/demo build $(ARGS)

check: deps test-release test-asan

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWERROR=ON
	cmake --build build -j$(JOBS)

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON
	cmake --build build-asan -j$(JOBS)

test-release: release
	ctest --test-dir build -j$(JOBS) --output-on-failure --timeout 600

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan -j$(JOBS) --output-on-failure --timeout 900

bench: release
	@set -e; for b in $(if $(B),$(B),$$(cat build/bench/list.txt)); do \
	  echo "== bench $$b"; ./build/bench/$$b; done

clean:
	rm -rf build build-asan
