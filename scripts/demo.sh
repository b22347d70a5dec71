#!/usr/bin/env bash
# Runs OrvanaIF against the bundled stand-in of the cloud service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "The demo is being assembled; run scripts/test.sh for the tests." >&2
exit 1
