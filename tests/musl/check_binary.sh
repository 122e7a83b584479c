#!/usr/bin/env bash
# What a musl build must be to go onto a board that has no glibc: a binary
# of its processor, static, stripped, no glibc header, object or string in
# it, aligned for the largest pages of its processor's kernels, within its
# size, with a link map. What a released binary must be as well is
# binary_problems, in tools/processor-table.bash, which tools/check-release
# runs on each file of a release.
#
#   check_binary.sh BINARY PROCESSOR READELF MAX_BYTES MIN_ALIGN MUSL_LIB ALLOWED_INCLUDES COMPILE...
#
# ALLOWED_INCLUDES is a ;-list of the directories a header may come from;
# COMPILE is the build's compiler with its flags, run with -M on each
# source to list the headers it reads.
set -euo pipefail
binary=$1 processor=$2 readelf=$3 max_bytes=$4 min_align=$5 musl_lib=$6 allowed=$7
shift 7
compile=("$@")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
. "$source_dir/tools/processor-table.bash"
failures=0
mark_failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[ -f "$binary" ] || { echo "FAIL: no binary at $binary"; exit 1; }
name=$(basename "$binary")

# The processor, static, stripped, no glibc, the size, the segments'
# alignment: what a release's file must be too.
problems=$(READELF=$readelf binary_problems "$binary" "$processor" "$max_bytes" "$min_align")
while IFS= read -r problem; do
  [ -z "$problem" ] || mark_failed "$problem"
done <<<"$problems"
bytes=$(wc -c <"$binary")
# The link map: only musl's C library and gcc's own support came from
# archives; no libstdc++, no glibc.
map=$binary.map
if [ ! -s "$map" ]; then
  mark_failed "no link map at $map"
else
  grep -qF "$musl_lib/libc.a" "$map" || mark_failed "the link map shows no $musl_lib/libc.a"
  # GCC 16 passes -latomic_asneeded to every link: its LOAD line alone says
  # the archive was searched; a member taken from it is listed with the
  # others, and refused.
  others=$(grep -vE '^LOAD /.*/gcc(-cross)?/[^/]+/[0-9]+/(\./)?libatomic_asneeded\.a$' "$map" |
    grep -oE '(^|[ (])/[^ ()]*\.(a|o|so[.0-9]*)' | tr -d ' (' | sort -u |
    grep -vE "^($musl_lib/|.*/gcc(-cross)?/[^/]+/[0-9]+/(libgcc|libgcc_eh)\.a$|.*/gcc(-cross)?/[^/]+/[0-9]+/crt(begin|end)S?\.o$|.*/CMakeFiles/|.*/librastersnap_core\.a$)" || true)
  [ -z "$others" ] || mark_failed "the link map shows objects from outside musl and gcc's support: $(echo $others)"
fi
# Headers: every one the sources read lies in an allowed directory (paths
# as searched, not with the kernel directory's links resolved).
IFS=';' read -r -a allowed_dirs <<<"$allowed;$source_dir/src"
read_headers=""
for source in "$source_dir"/src/*.cpp; do
  if ! deps=$("${compile[@]}" -fno-canonical-system-headers -I "$source_dir/src" -M "$source" 2>&1); then
    mark_failed "the compiler could not list the headers of $source: $deps"
    continue
  fi
  # Make's words: a space within a path is "\ ", a line goes on after "\".
  read_headers+=$(sed 's/\\ /\x01/g' <<<"$deps" | tr -d '\\' | tr ' ' '\n' | tr '\001' ' ' |
    grep -E '^/' | grep -vxF "$source")$'\n'
done
while IFS= read -r header; do
  [ -n "$header" ] || continue
  ok=no
  for dir in "${allowed_dirs[@]}"; do
    case $header in "$dir"/*) ok=yes; break ;; esac
  done
  [ $ok = yes ] || mark_failed "the sources read $header, outside musl's, gcc's, libstdc++'s and the kernel's headers"
done < <(sort -u <<<"$read_headers")
if [ "$failures" -ne 0 ]; then
  echo "$name: $failures failure(s)"
  exit 1
fi
echo "$name: built for $processor, static, stripped, no glibc, aligned to $min_align, $bytes bytes (at most $max_bytes), link map $map"
