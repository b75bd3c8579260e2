# Velloran Vault: `make run` sets up, builds and starts the app; `make test`
# sets up, builds and runs every test. Both install what is missing first.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
# npm through the wrapper that finds, or installs in scripts/node, a Node.js
# the page's tools run on (Debian 12's own is too old for them).
NPM        ?= $(CURDIR)/scripts/page-node.sh npm
UI_DIR     := ui
STAMP      := $(BUILD)/.stamps

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLORAN_REQUIRE_SHELL=ON

.PHONY: all deps ui native build test test-format test-tidy test-native test-ui test-e2e run bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

NODE_MODULES := $(UI_DIR)/node_modules/.package-lock.json
$(NODE_MODULES): $(UI_DIR)/package-lock.json | deps
	cd $(UI_DIR) && $(NPM) ci --no-audit --no-fund

# The page is built again only when one of its files is newer than the build
# (make compares times; Vite writes index.html with the rest).
UI_SOURCES := $(shell find $(UI_DIR) -path $(UI_DIR)/node_modules -prune -o -path $(UI_DIR)/dist -prune \
                -o -type f -print)
$(UI_DIR)/dist/index.html: $(UI_SOURCES) $(NODE_MODULES) | deps
	cd $(UI_DIR) && $(NPM) run build
	@touch $@

ui: $(UI_DIR)/dist/index.html

# Configured once; Ninja configures again by itself when a CMakeLists.txt
# changes, and the embedding is redone only when the page's files change.
$(BUILD)/build.ninja: | deps $(UI_DIR)/dist/index.html
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

native: deps ui $(BUILD)/build.ninja
	cmake --build $(BUILD)

build: native

# Every C++ file as .clang-format writes it.
test-format: deps
	git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' \
	  | xargs clang-format --dry-run -Werror

# The checks of .clang-tidy over every file of src/ that the build compiles,
# one file a job on every core.
test-tidy: build
	scripts/clang-tidy.sh $(BUILD)

test-native: build
	cd $(BUILD) && ctest --output-on-failure --timeout 900 -j$$(nproc)

# The page's tests, then ESLint and Prettier's check; both run, either fails.
test-ui: $(NODE_MODULES)
	@cd $(UI_DIR) && { $(NPM) test; t=$$?; $(NPM) run lint; l=$$?; exit $$((t || l)); }

test-e2e: build
	@if [ -x scripts/e2e.sh ]; then scripts/e2e.sh $(BUILD); else echo "no end-to-end suite"; fi

test: build
	@status=0; \
	$(MAKE) --no-print-directory test-format || status=1; \
	$(MAKE) --no-print-directory test-tidy || status=1; \
	$(MAKE) --no-print-directory test-native || status=1; \
	$(MAKE) --no-print-directory test-ui || status=1; \
	$(MAKE) --no-print-directory test-e2e || status=1; \
	exit $$status

run: build
	$(BUILD)/src/shell/velloran-vault

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

# libFuzzer with a clang whose standard library has std::expected; otherwise
# g++ with sanitizers and the small coverage-guided driver in fuzz/.
fuzz: deps
	cmake -S fuzz -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-fuzz
	@echo "run: $(BUILD)-fuzz/records_fuzz -max_total_time=180 -dict=fuzz/records.dict fuzz/seeds/records"
	@echo "     $(BUILD)-fuzz/base64_fuzz -max_total_time=180 -dict=fuzz/base64.dict fuzz/seeds/base64"

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(UI_DIR)/dist
