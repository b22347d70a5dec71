#!/usr/bin/env bash
# Runs the whole Linux suite several times in a row with the CPU kept busy
# beside it, so tests that pass only on a quiet machine show themselves.
# Not part of the test command: a developer runs it after touching anything
# that waits, races or counts on timing.
#
#   scripts/flake-hunt.sh [ROUNDS] [extra ctest arguments]
#
# ROUNDS (default 5) whole runs of `ctest -j2`; each round goes on to the
# end even after a failure, and at the end every test that failed is listed
# with the round and its first failure line. Exit status 1 when any failed.
# ORVANA_FLAKE_LOAD sets how many busy loops run beside it (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS="${1:-5}"
shift || true
BUILD_DIR="${ORVANA_BUILD_DIR:-build}"
LOAD="${ORVANA_FLAKE_LOAD:-2}"

bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

LOGS=$(mktemp -d /tmp/orvana-flake.XXXXXX)
LOAD_PIDS=()
stop_load() {
  for p in "${LOAD_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_load EXIT
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$LOAD" --quiet &
  LOAD_PIDS+=($!)
else
  for _ in $(seq "$LOAD"); do
    bash -c 'while :; do :; done' &
    LOAD_PIDS+=($!)
  done
fi
echo "flake-hunt: $ROUNDS rounds of ctest -j2 beside $LOAD busy loops; logs in $LOGS"

started=$(date +%s)
failed_rounds=0
for round in $(seq "$ROUNDS"); do
  t0=$(date +%s)
  status=0
  (cd "$BUILD_DIR" && ctest -j2 --output-on-failure --output-junit "$LOGS/round$round.xml" "$@") \
    >"$LOGS/round$round.log" 2>&1 || status=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$LOGS/round$round.log" || echo "no summary (status $status)")
  echo "round $round: $summary in $(( $(date +%s) - t0 )) s"
  [ "$status" -eq 0 ] || failed_rounds=$((failed_rounds + 1))
done
total=$(( $(date +%s) - started ))

# The failed tests of every round, each with the first line that says why.
python3 - "$LOGS" "$ROUNDS" <<'EOF'
import sys, xml.etree.ElementTree as ET
logs, rounds = sys.argv[1], int(sys.argv[2])
found = False
for r in range(1, rounds + 1):
    try:
        tree = ET.parse(f"{logs}/round{r}.xml")
    except Exception as e:
        print(f"round {r}: no JUnit report ({e})")
        found = True
        continue
    for case in tree.iter("testcase"):
        if case.get("status") != "fail" and case.find("failure") is None:
            continue
        found = True
        out = case.findtext("system-out") or ""
        first = next((l.strip() for l in out.splitlines()
                      if "Failure" in l or "error" in l.lower() or "FAILED" in l), "(no failure line)")
        print(f"round {r}: {case.get('name')}: {first[:300]}")
if not found:
    print("no test failed")
EOF
echo "flake-hunt: $ROUNDS rounds in $total s, $failed_rounds with a failure"
[ "$failed_rounds" -eq 0 ]
