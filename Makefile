# The two everyday commands are `make run` and `make test`; each sets up a fresh machine first.

BUILD_DIR ?= backend/out
BINARY := $(BUILD_DIR)/fennowick
# Where build_updater_variant.sh puts the variant and its fixtures.
UPDATER_TEST_DIR := $(BUILD_DIR)/updater-test
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps frontend backend run test lint format test-backend test-frontend test-e2e bench reliability install clean

all: backend

deps:
	@scripts/install-deps.sh

frontend: deps
	npm --prefix frontend run build

$(BUILD_DIR)/build.ninja: backend/CMakeLists.txt
	cmake -S backend -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

backend: frontend $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: backend
	$(BINARY) $(ARGS)

test: lint test-backend test-frontend test-e2e

# The committed formatting (.clang-format, frontend/.prettierrc; `make format` applies it) and
# the layering of the back end's includes.
lint: deps
	scripts/check-format.sh
	node scripts/check-layers.mjs --backend

format: deps
	git ls-files -co --exclude-standard 'backend/*.cpp' 'backend/*.hpp' | xargs clang-format -i
	cd frontend && npm exec --no -- prettier --write --log-level warn 'src/**/*.{ts,svelte,css,js}'

test-backend: backend
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-frontend: deps
	npm --prefix frontend run check
	npm --prefix frontend test

# The updates test runs a variant built against a local update server, beside the program.
test-e2e: backend
	JOBS=$(JOBS) e2e/support/build_updater_variant.sh $(BUILD_DIR)
	FENNOWICK_BINARY=$(abspath $(BINARY)) FENNOWICK_UPDATER_TEST_BUILD=$(abspath $(UPDATER_TEST_DIR)) e2e/run-tests.sh

bench: backend
	@scripts/install-deps.sh --bench
	scripts/bench-backend.sh $(BUILD_DIR)
	FENNOWICK_BINARY=$(abspath $(BINARY)) e2e/run-bench.sh
	xvfb-run -a scripts/bench-pdf.sh $(abspath $(BINARY))
	cd frontend && NO_COLOR=1 SAVE_FIGURES=1 npm exec --no -- vitest run --reporter=dot src/editor/fidelity/save_figures.test.ts 2>&1 | grep -v "Unsupported language\|stderr |\|^[·]*$$"
	cd frontend && NO_COLOR=1 RENDERING_FIGURES=1 npm exec --no -- vitest run --reporter=dot src/editor/fidelity/rendering.test.ts 2>&1 | grep -v "Unsupported language\|stderr |\|^[·]*$$"

# Counts of lost text over many killed saves and outside changes; minutes long, not in test.
reliability: backend
	FENNOWICK_BINARY=$(abspath $(BINARY)) e2e/run-reliability.sh

install: backend
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	-update-desktop-database $(PREFIX)/share/applications 2>/dev/null
	-gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor 2>/dev/null

clean:
	rm -rf $(BUILD_DIR) build frontend/.svelte-kit
