#!/bin/sh
# Fails, naming each place, when a C or C++ file of the tree differs from
# .clang-format. Only Debian 12's clang-format 14 is taken: other versions
# format the same file differently.
set -eu
cd "$(dirname "$0")/../.."
cf=""
for candidate in ${CLANG_FORMAT:-} clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 &&
    "$candidate" --version | grep -q 'version 14\.'; then
    cf=$candidate
    break
  fi
done
if [ -z "$cf" ]; then
  echo "check-format: clang-format 14 is not installed (./scripts/install-deps.sh --test)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.c' '*.cpp' '*.h')
else
  files=$(find . -path ./build\* -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
fi
# shellcheck disable=SC2086 # one word a file; no file name holds a space
if "$cf" --dry-run --Werror $files; then
  echo "check-format: every file follows .clang-format"
else
  echo "check-format: the files above differ from .clang-format; run: $cf -i FILE" >&2
  exit 1
fi
