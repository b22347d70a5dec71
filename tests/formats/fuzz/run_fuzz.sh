#!/bin/sh
# Builds the JSON round-trip fuzzer with clang and runs it for a short,
# bounded time on a copy of the seed corpus.
# Usage: run_fuzz.sh <clang++> <source dir> <work dir> [seconds]
set -eu
CXX="$1"
SRC="$2"
WORK="$3"
SECONDS_TO_RUN="${4:-8}"
mkdir -p "$WORK"
"$CXX" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$SRC" "$SRC"/formats/*.cpp "$SRC"/tests/formats/fuzz/json_roundtrip_fuzzer.cpp \
  -o "$WORK/json_roundtrip_fuzzer"
rm -rf "$WORK/corpus"
mkdir -p "$WORK/corpus"
cp "$SRC"/tests/formats/fuzz/corpus/* "$WORK/corpus/"
cd "$WORK"
exec ./json_roundtrip_fuzzer -max_total_time="$SECONDS_TO_RUN" -runs=2000000 -max_len=8192 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 corpus
