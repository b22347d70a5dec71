# Shared by the installer tests under Wine (windows-setup-test.sh,
# windows-msi-test.sh): how a check is reported, bounded waits, and reading
# the registry through Wine's reg. Sourced; expects WINE and a say() function.
failures=0
fail() { say "FAILED: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then say "ok: $what"; else fail "$what"; fi; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Polls a condition every 0.2 s for at most $1 seconds.
wait_for() { local limit=$(( $1 * 5 )); shift; for _ in $(seq 1 "$limit"); do "$@" && return 0; sleep 0.2; done; "$@"; }

# The values of a key as "name<TAB>type<TAB>data" lines.
reg_values() { "$WINE" reg query "$1" 2>/dev/null | tr -d '\r' | sed -n 's/^    \([^ ].*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1\t\2\t\3/p'; }
reg_value() { reg_values "$1" | awk -F'\t' -v n="$2" '$1 == n { print $3 }'; }
key_absent() { ! "$WINE" reg query "$1" >/dev/null 2>&1; }
value_absent() { ! "$WINE" reg query "$1" /v "$2" >/dev/null 2>&1; }
value_is() { [ "$(reg_value "$1" "$2")" = "$3" ] || { say "  $2 = '$(reg_value "$1" "$2")', expected '$3'"; return 1; }; }
# Rows of the data folder's database ($DATA). The running program may hold
# a lock of it for a moment (a write, a checkpoint): wait for that as any
# reader would, and say why when a read fails.
rows() {
  local out
  if out=$(sqlite3 -readonly -cmd '.timeout 10000' "$DATA/data.db" 'select count(*) from trecords' 2>&1); then
    echo "$out"
  else
    [ -e "$DATA/data.db" ] && echo "  reading data.db: $out" >&2
    echo -1
  fi
}
count() { find "$1" -maxdepth 1 -name "*.$2" 2>/dev/null | wc -l; }
# The last two lines of the program's log without their time stamps.
closing_lines() { tr -d '\r' <"$1" | tail -2 | sed 's/^[0-9: -]*: //' | paste -sd'|'; }
CLOSED_BY_CLOSE="OrvanaIF Application closed manually|################################################end"
