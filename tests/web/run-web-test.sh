#!/usr/bin/env bash
# Runs one browser test file with node's test runner, or reports it skipped
# (exit 77) when the npm packages could not be fetched.
set -uo pipefail
cd "$(dirname "$0")"
if [[ ! -f node_modules/playwright-core/package.json ]]; then
  echo "skipped: tests/web/node_modules has no playwright-core (see the web.npm_packages test)"
  exit 77
fi
exec node --test --test-reporter=spec "$1"
