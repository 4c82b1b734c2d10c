#!/bin/sh
# Builds the event fuzzer (tests/fuzz/event_fuzzer.cpp) with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer into build-fuzz/ (or
# $FUZZ_BUILD_DIR), and with a number of seconds runs it that long on the
# corpus in that directory. Usage: tests/fuzz/build.sh [seconds]
set -eu
cd "$(dirname "$0")/../.."
out=${FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$out/corpus"
clang++ -std=c++17 -g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
  -fno-sanitize-recover=undefined -Wall -Wextra -Werror \
  -Dmain=StereoTestMain -Isrc -IaglString -Iplatform -Itests/scripted -Itests/support \
  tests/fuzz/event_fuzzer.cpp src/shell.cpp src/app_state.cpp src/display.cpp src/render.cpp \
  aglString/aglString.cpp tests/scripted/scripted_platform.cpp platform/duration.cpp \
  -lGLU -lOpenGL -o "$out/event_fuzzer"
echo "fuzz: built $out/event_fuzzer"
if [ $# -gt 0 ]; then
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$out/event_fuzzer" -max_total_time="$1" -timeout=10 -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus"
fi
