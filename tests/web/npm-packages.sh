#!/usr/bin/env bash
# The browser tests' npm packages (playwright-core, as package-lock.json
# pins it) in tests/web/node_modules: kept when already there, else fetched
# with npm ci. Exits 77 (skipped) when npm cannot fetch them.
set -uo pipefail
cd "$(dirname "$0")"
if node -e '
  const locked = require("./package-lock.json").packages["node_modules/playwright-core"].version;
  process.exit(require("./node_modules/playwright-core/package.json").version === locked ? 0 : 1);
' 2>/dev/null; then
  echo "npm packages present"
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "skipped: npm is not installed (scripts/setup.sh installs it)"
  exit 77
fi
if npm ci --no-audit --no-fund --loglevel=error; then
  exit 0
fi
echo "skipped: npm ci could not fetch the packages (no registry reachable?)"
exit 77
