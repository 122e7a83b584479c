#!/bin/sh
# check_vectorised.sh OBJDUMP BINARY FUNCTION REGISTER
#
# Counts the instructions on vector registers (REGISTER, an extended regular
# expression for one in the disassembly) in the functions whose demangled
# names hold FUNCTION, and fails when there are none: the loop came out
# scalar.
set -eu
objdump=$1 binary=$2 function=$3 register=$4
count=$("$objdump" -d -C --no-show-raw-insn "$binary" | awk -v name="$function" -v register="$register" '
  /^[0-9a-f]+ <.*>:$/ { inside = index($0, name) > 0; if (inside) functions++; next }
  /^$/ { inside = 0 }
  inside && $0 ~ register { n++ }
  END { if (functions == 0) print "none"; else print n + 0 }')
case $count in
  none) echo "no function $function in $binary"; exit 1 ;;
  0) echo "$function has no vector instruction: the loop is scalar"; exit 1 ;;
  *) echo "$function: $count vector instructions" ;;
esac
