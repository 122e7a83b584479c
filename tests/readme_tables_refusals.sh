#!/usr/bin/env bash
# tools/readme-tables --check must refuse a README that its tables have
# left behind: each case changes a copy of README.md (or of the boots
# table) as a forgotten edit would, and must fail with its line.
#
#   readme_tables_refusals.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case NAME WHAT SED-EXPRESSION EXPECTED: WHAT (readme or boots) copied
# with the expression applied must be refused, printing EXPECTED.
case_() {
  local name=$1 expression=$3 expected=$4 out status file=README.md original=README.md
  [ "$2" = readme ] || { file=boots original=tests/kernel/boots; }
  cp "$src/README.md" "$work/README.md"
  cp "$src/tests/kernel/boots" "$work/boots"
  sed -i -e "$expression" "$work/$file"
  cmp -s "$work/$file" "$src/$original" && {
    echo "FAILED $name: the expression changed nothing"
    failed=1
    return
  }
  out=$(BOOTS=$work/boots "$src/tools/readme-tables" --check "$work/README.md" 2>&1)
  status=$?
  if [ $status -eq 0 ] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAILED $name: status $status, expected a refusal with: $expected"
    echo "$out" | tail -n 5
    failed=1
  else
    echo "refused $name: $(grep -F -- "$expected" <<<"$out" | head -n 1)"
  fi
}

# The README as it is passes: otherwise every refusal below proves nothing.
BOOTS=$src/tests/kernel/boots "$src/tools/readme-tables" --check "$src/README.md" ||
  { echo "FAILED: README.md itself is refused"; exit 1; }

case_ board_row_missing readme '/^| `s390x` | `s390x-linux-musl`/d' "its tables are not what"
case_ size_stale readme 's/^\(| `x86_64` .*\)| 50 KiB |/\1| 60 KiB |/' "its tables are not what"
case_ package_row_missing readme '/^| `armv6l` | `armel` |/d' "its tables are not what"
case_ where_it_runs_row_missing readme '/^| s390x (`s390x`) |/d' "has no row for s390x"
# vax: an architecture that no row of the table will ever be.
case_ where_it_runs_extra_row readme 's/^| s390x (`s390x`) |/| VAX (`vax`) |/' "has a row for vax"
# Status 5's message as the tests have it, which the README quotes: a
# message changed in tests/status_messages is changed here with it.
five=$(sed -n 's/^5 //p' "$src/tests/status_messages")
[ -n "$five" ] || { echo "FAILED: tests/status_messages has no status 5"; exit 1; }
case_ message_changed readme "s/\`$five\` (status 5)/\`$five, changed\` (status 5)/" "as status 5's message; tests/status_messages has: 5 "
case_ message_unknown readme "s/\`$five\` (status 5)/\`$five, changed\`/" "which is no status's message"
case_ message_on_wrong_status readme "s/\`$five\` (status 5)/\`$five\` (status 4)/" "as status 4's message"
case_ boot_row_added boots '$a amd64 | virtio_vga | drm | virtio-gpu | | -device virtio-vga | |' "virtio_vga is on no #readme line"
case_ boot_release_changed boots 's/^\(riscv64 .*\)| not 12$/\1|/' "its tables are not what"
case_ readme_line_names_nothing boots '$a #readme nothing_here | a display | nothing' "names no boot"
exit $failed
