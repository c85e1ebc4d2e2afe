# make run: build and start Mailvane under Wine.  make test: build and run every test.
EDITIONS ?= en de fr
RUN_EDITION ?= en

.PHONY: all deps build test dist run screenshots bench clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	@sh scripts/build.sh $(EDITIONS)

# The installer is built first: the edition-independent tests install it in a prefix of their own.
test: deps
	@sh scripts/dist.sh
	@sh scripts/build.sh $(EDITIONS)
	@sh scripts/test.sh $(EDITIONS)

# The Windows installer and the portable zip, in dist/.
dist: deps
	@sh scripts/dist.sh

run: deps
	@sh scripts/build.sh $(RUN_EDITION)
	@sh scripts/run.sh $(RUN_EDITION)

# The mail store's benchmark (100,000 messages); not part of make test.
bench: deps
	@sh scripts/build.sh en
	@sh scripts/bench.sh

# Pictures of every dialog of the English edition, in build/screenshots.
screenshots: deps
	@sh scripts/build.sh en
	@sh scripts/screenshots.sh en

clean:
	rm -rf build dist
