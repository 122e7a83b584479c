#!/usr/bin/env bash
# The statuses and messages a musl binary gives where no framebuffer is
# needed, run through the emulator of its processor (or natively):
#
#   check_statuses.sh BINARY [EMULATOR...]
#
# The cases that need /dev/fb0 absent or replaced run in a mount namespace
# of their own with a fresh /dev, so that this machine's /dev is never
# touched; where no mount namespace can be made they are left out, said so.
set -euo pipefail
# The tests' copy of each status's message, one "STATUS MESSAGE" a line.
messages=$(cd "$(dirname "$0")/.." && pwd)/status_messages
binary=$1
shift
run=("$@" "$binary")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
mark_failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[ -s "$messages" ] || { echo "FAIL: no messages in $messages"; exit 1; }
# The message of STATUS with its newline, as the tests expect it.
message_of() {
  sed -n "s/^$1 //p" "$messages"
}
# expect CASE STATUS [quiet]: the last run's status, and on standard error
# that status's message, or nothing where standard error was closed.
expect() {
  local case=$1 status=$2 got
  got=$(cat "$work/status")
  if [ "${3:-}" = quiet ]; then
    : >"$work/expected_err"
  else
    message_of "$status" >"$work/expected_err"
  fi
  if [ "$got" != "$status" ]; then
    mark_failed "$case: status $got, expected $status"
  elif ! cmp -s "$work/expected_err" "$work/err"; then
    mark_failed "$case: message$(od -An -c "$work/err" | tr -s ' \n' ' '), expected$(od -An -c "$work/expected_err" | tr -s ' \n' ' ')"
  elif [ -s "$work/out" ]; then
    mark_failed "$case: wrote $(stat -c %s "$work/out") bytes to standard output"
  else
    echo "ok: $case: status $status"
  fi
}
# The command line, quoted for a shell.
command=$(printf '%q ' "${run[@]}")

# Standard output on a pseudo-terminal: refused before the device is looked at.
: >"$work/out"
script -qec "$command 2>'$work/err'; echo \$? >'$work/status'" /dev/null </dev/null >/dev/null || true
expect "standard output a terminal" 7
script -qec "$command 2>&-; echo \$? >'$work/status'" /dev/null </dev/null >/dev/null || true
: >"$work/err"
expect "standard output a terminal, standard error closed" 7 quiet

# in_private_dev SETUP: runs the binary with a fresh, empty /dev of its own,
# after the shell commands SETUP; stdout and stderr to files.
in_private_dev() {
  unshare -m --propagation private sh -c "mount -t tmpfs tmpfs /dev && $1 && exec $command" \
    >"$work/out" 2>"$work/err" </dev/null && echo 0 >"$work/status" || echo $? >"$work/status"
}
if unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /dev' 2>/dev/null; then
  in_private_dev true
  expect "no /dev/fb0" 1
  in_private_dev ': >/dev/fb0'
  expect "/dev/fb0 a plain file" 2
elif [ ! -e /dev/fb0 ]; then
  echo "note: no mount namespace here; /dev/fb0 a plain file left out"
  "${run[@]}" >"$work/out" 2>"$work/err" </dev/null && echo 0 >"$work/status" || echo $? >"$work/status"
  expect "no /dev/fb0" 1
else
  echo "note: no mount namespace here and this machine has a /dev/fb0: the framebuffer cases left out"
fi
[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
