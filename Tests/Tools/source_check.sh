#!/usr/bin/env bash
# Usage: source_check.sh CHECK_SCRIPT
# The source check passes a tree that stays inside itself and refuses, with a line naming the
# file and the path, every way a tracked source can reach a file outside it.
set -euo pipefail
check=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/solvane-source-check-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# A small repository: sources that include each other inside it, a test that keeps its own
# temporary folder, and a script that sources a file of the tree.
fresh() {
  rm -rf "$tmp/repo"
  mkdir -p "$tmp/repo/src/sub" "$tmp/repo/Tests" "$tmp/repo/tools"
  cd "$tmp/repo"
  git init -q .
  printf '#include "sub/b.h"\n#include <vector>\n' >src/a.cpp
  printf '#include "../a.h"\n' >src/sub/b.h
  : >src/a.h
  printf 'char folder[] = "/tmp/solvane-test-XXXXXX";\nconst char* p = "/home/user/Pictures/Out";\n' >Tests/t.cpp
  printf 'add_subdirectory(src)\ninclude(${CMAKE_SOURCE_DIR}/cmake/x.cmake)\nset(D ${CMAKE_SOURCE_DIR}/../shared/testdata)\n' >CMakeLists.txt
  printf '#!/bin/sh\n. "$(dirname "$0")/common"\n' >tools/run
  : >tools/common
}

commit() { git add -A && git -c user.name=t -c user.email=t@t commit -qm t; }

fresh
commit
"$check" "$tmp/repo" 2>"$tmp/out" || { cat "$tmp/out" >&2; fail "a tree that stays inside itself was refused"; }

# Each row: a file, a line put into it, and what the refusal must say.
refused() {
  local file=$1 line=$2 expected=$3
  fresh
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$line" >>"$file"
  commit
  if "$check" "$tmp/repo" 2>"$tmp/out"; then
    fail "$file with '$line' passed the check"
  fi
  grep -qF "check-sources: $file:" "$tmp/out" || { cat "$tmp/out" >&2; fail "the refusal does not name $file"; }
  grep -qF "$expected" "$tmp/out" || { cat "$tmp/out" >&2; fail "the refusal of '$line' does not say '$expected'"; }
}

refused src/a.cpp '#include "/tmp/debug.h"' "includes a file by an absolute path: /tmp/debug.h"
refused src/sub/b.h '#  include </home/me/x.h>' "includes a file by an absolute path: /home/me/x.h"
refused src/a.cpp '#include "../../outside/x.h"' "includes a file by a path outside the repository: ../../outside/x.h"
refused Tests/t.cpp '#include "/tmp/helpers.h"' "includes a file by an absolute path"
refused CMakeLists.txt 'include(/opt/somewhere/flags.cmake)' "includes a file by an absolute path"
refused src/CMakeLists.txt 'file(READ "/tmp/version.txt" V)' "reads a file by an absolute path"
refused tools/run '. /etc/solvane/env.sh' "sources a file by an absolute path"
refused src/a.cpp 'const char* kLog = "/home/me/solvane.log";' "names a file in a machine's own folders"

# Only tracked files count: an untracked scratch file is the developer's own business.
fresh
commit
printf '#include "/tmp/debug.h"\n' >src/scratch.cpp
"$check" "$tmp/repo" 2>"$tmp/out" || fail "an untracked file was checked"

echo "source check: all cases passed"
