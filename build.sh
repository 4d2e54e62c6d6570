#!/bin/sh
# One obvious way on a fresh Debian machine:
#   ./build.sh run    installs what is missing, builds, renders the demo patch
#   ./build.sh test   installs what is missing, builds, runs the whole test suite
# Anything else is passed to make (for example ./build.sh sanitize).
set -e
cd "$(dirname "$0")"
./scripts/install-deps
exec make ZUN_DEPS_DONE=1 "${@:-run}"
