#!/usr/bin/env bash
# binary_problems (tools/processor-table.bash), which musl_binary and
# tools/check-release both apply, given copies of this tree's binary
# changed as a wrong build or a misnamed file would be: each must be
# refused with its line. The binary as built must pass, or no refusal
# proves anything.
#
#   binary_problems_refusals.sh BINARY PROCESSOR READELF OBJCOPY
set -uo pipefail
binary=$1 p=$2
export READELF=$3
objcopy=$4
. "$(dirname "$0")/../../tools/processor-table.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
limit=${row_max_bytes[$p]} page=${row_page[$p]}

# refused NAME EXPECTED FILE PROCESSOR [MAX_BYTES [PAGE]]
refused() {
  local name=$1 expected=$2 out
  shift 2
  out=$(binary_problems "$@" 2>&1)
  if grep -qF -- "$expected" <<<"$out"; then
    echo "refused $name: $(grep -F -- "$expected" <<<"$out" | head -n 1)"
  else
    echo "FAILED $name: expected a refusal with: $expected"
    [ -z "$out" ] || sed 's/^/  /' <<<"$out"
    failed=1
  fi
}
# fixture NAME: a copy of the binary, named as the release names it.
fixture() {
  cp "$binary" "$work/$1"
  echo "$work/$1"
}
# words VALUE...: each value as a 4-byte word in the processor's order.
words() {
  local v bytes
  for v in "$@"; do
    if [ "${row_order[$p]}" = big ]; then
      bytes=$(printf '\\%03o' $((v >> 24 & 255)) $((v >> 16 & 255)) $((v >> 8 & 255)) $((v & 255)))
    else
      bytes=$(printf '\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))
    fi
    printf '%b' "$bytes"
  done
}

out=$(binary_problems "$binary" "$p")
if [ -n "$out" ]; then
  echo "FAILED: the binary as built is refused:"
  echo "$out"
  exit 1
fi
echo "passed as built: $(basename "$binary") as $p"

# The other ELF class in e_ident, all else as built.
file=$(fixture elf-class)
if [ "${row_bits[$p]}" = 64 ]; then class=1 other=32; else class=2 other=64; fi
printf "\\x0$class" | dd of="$file" bs=1 seek=4 conv=notrunc status=none
refused elf_class "elf-class is ELF$other, not ELF${row_bits[$p]} as $p's binaries are" "$file" "$p"

# glibc's ABI note (name GNU, type 1, Linux 3.2.0), as its start files leave
# it, without any of its strings.
words 4 16 1 >"$work/note"
printf 'GNU\0' >>"$work/note"
words 0 3 2 0 >>"$work/note"
file=$(fixture glibc-note)
"$objcopy" --add-section .note.ABI-tag="$work/note" "$file"
refused glibc_note "glibc-note has glibc's NT_GNU_ABI_TAG note" "$file" "$p"

file=$(fixture glibc-string)
printf 'GLIBC_2.34\0' >>"$file"
refused glibc_string "glibc-string holds the glibc string 'GLIBC_'" "$file" "$p"

file=$(fixture debug-info)
"$objcopy" --add-section .debug_info="$work/note" "$file"
refused debug_info "debug-info is not stripped" "$file" "$p"

refused larger_page "rastersnap has a segment aligned to $page, less than $((page * 2))" "$binary" "$p" "$limit" $((page * 2))

# Named for another processor: on 32-bit ARM, the same ELF machine and
# another architecture level (an ARMv7 file as armv6l faults on every
# Pi 1 and Zero).
for q in "${processors[@]}"; do
  [ "$q" != "$p" ] || continue
  if [ -n "${row_arm_arch[$p]}" ] && [ -n "${row_arm_arch[$q]}" ]; then
    refused "as_$q" "$(basename "$binary") is for ARM architecture '${row_arm_arch[$p]}', not ${row_arm_arch[$q]}" "$binary" "$q"
  else
    refused "as_$q" "$(basename "$binary") is" "$binary" "$q"
  fi
done
exit $failed
