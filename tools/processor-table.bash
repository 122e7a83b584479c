# Sourced by the tools and tests/musl/check_binary.sh: cmake/processors.table
# (its opening comment names the columns) as bash arrays, and the checks
# that read it.
#
#   processors             the processor of each row, in the table's order
#   row_COLUMN[PROCESSOR]  each column of each row ("" for "-"), as
#                          row_machine[arm] (armv7l), row_musl_preset[i686]
#   processor_of_machine MACHINE  prints the processor whose machine name
#                          that is, or fails
#   debian_release         this Debian's release: its number, or the code
#                          name of testing and unstable
#   debian_has PROCESSOR   true where this Debian's archive has the
#                          processor's Debian architecture (apt's Release
#                          file says; apt-get update first)
#   archive_has_musl PROCESSOR
#                          true where this Debian's apt would install the
#                          processor's musl (musl-dev:ARCH): whether a board
#                          is released, asked of the archive, never of the
#                          table alone
#   archive_has_compiler PROCESSOR
#                          true where this Debian's apt would install the
#                          processor's cross compiler, g++-TRIPLE (always
#                          for this system's own): Debian 13's archive has
#                          g++-loongarch64-linux-gnu but no loong64, Debian
#                          12's neither
#   elf_machine_problems FILE PROCESSOR
#                          prints how FILE's ELF machine, class and byte
#                          order (and ARM's architecture level) differ from
#                          the processor's, nothing when they are its
#   binary_problems FILE PROCESSOR [MAX_BYTES [PAGE]]
#                          prints, one a line, how FILE falls short of a musl
#                          static binary of PROCESSOR: its ELF machine, class
#                          and byte order (and ARM's architecture level),
#                          static with no interpreter, stripped, no glibc,
#                          within the row's size (or MAX_BYTES), every
#                          loaded segment aligned to the row's page (or
#                          PAGE); nothing when it is one. READELF names
#                          readelf. What the build alone can show (its link
#                          map, the headers read) is tests/musl/check_binary.sh's.
#   libc6_problem ARCH     prints why libc6:ARCH cannot be installed here,
#                          nothing when it can
rastersnap_table=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/processors.table
processors=()
declare -gA row_machine row_debian row_triple row_multiarch row_musl row_musl_preset row_qemu \
    row_max_bytes row_page row_since row_elf row_bits row_order row_arm_arch row_package row_boot_cpu
read_processor_table() {
    local processor machine debian triple multiarch musl musl_preset qemu max_bytes page since elf bits order arm_arch package boot_cpu extra column
    while read -r processor machine debian triple multiarch musl musl_preset qemu max_bytes page since elf bits order arm_arch package boot_cpu extra; do
        case $processor in '#'* | '') continue ;; esac
        if [ -z "$boot_cpu" ] || [ -n "$extra" ]; then
            echo "$rastersnap_table: the row of $processor has not the table's 17 columns" >&2
            return 1
        fi
        processors+=("$processor")
        for column in machine debian triple multiarch musl musl_preset qemu max_bytes page since elf bits order arm_arch package boot_cpu; do
            [ "${!column}" != - ] || local "$column="
            eval "row_$column[\$processor]=\${!column}"
        done
    done <"$rastersnap_table"
}
read_processor_table || exit 1

processor_of_machine() {
    local p
    for p in "${processors[@]}"; do
        [ "${row_machine[$p]}" != "$1" ] || { echo "$p"; return 0; }
    done
    return 1
}

# This Debian's release, as /etc/os-release names it: its number
# (VERSION_ID), or, for testing and unstable, which have none, its code name
# (forky, sid). Prints nothing on a system that is not Debian.
debian_release() {
    (. /etc/os-release 2>/dev/null && [ "${ID:-}" = debian ] && echo "${VERSION_ID:-${VERSION_CODENAME:-}}") || true
}

# The Debian architectures of this system's release, from the Release file
# apt fetched for it: what the archive has, which no release number tells
# (Debian 14's has no armel, and testing has no number). Needs apt-get
# update to have been run.
declare -g debian_archive_architectures=""
read_archive_architectures() {
    local suite file
    suite=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || suite=""
    [ -n "$suite" ] || { echo "processor-table: /etc/os-release names no release" >&2; return 1; }
    for file in /var/lib/apt/lists/*_dists_"${suite}"_InRelease /var/lib/apt/lists/*_dists_"${suite}"_Release; do
        [ -f "$file" ] || continue
        debian_archive_architectures=$(sed -n '/^Architectures:/ { s/^Architectures: *//p; q }' "$file")
        [ -z "$debian_archive_architectures" ] || return 0
    done
    echo "processor-table: apt has no Release file of $suite in /var/lib/apt/lists (apt-get update first)" >&2
    return 1
}

# debian_has PROCESSOR: this Debian's archive has the processor's Debian
# architecture, and so its musl and its libc6.
debian_has() {
    [ -n "$debian_archive_architectures" ] || read_archive_architectures || exit 1
    [[ " $debian_archive_architectures " == *" ${row_debian[$1]} "* ]]
}

# read_candidates ARRAY PACKAGE...: ARRAY[PACKAGE] becomes apt's candidate
# of each package ("(none)" where it has none), all read in one call:
# apt-cache reads every architecture's lists on each call, seconds each. A
# package of this system's architecture is under its plain name and
# NAME:ARCH both, as apt heads its section "NAME:" whichever it was asked
# by. ARRAY[-] marks the array read. apt knows only the architectures dpkg
# has.
read_candidates() {
    local -n into=$1
    shift
    local host_arch package candidate
    host_arch=$(dpkg --print-architecture)
    while read -r package candidate; do
        into[$package]=$candidate
        [[ $package == *:* ]] || into[$package:$host_arch]=$candidate
    done < <(apt-cache policy "$@" 2>/dev/null |
        awk '/^[^ ].*:$/ { package = substr($0, 1, length($0) - 1) } /^ *Candidate:/ { print package, $2 }')
    into[-]=read
}

# apt's candidate musl-dev of each table architecture; install-deps adds
# every architecture whose archive has a musl.
declare -A musl_candidate=()
read_musl_candidates() {
    read_candidates musl_candidate "${row_debian[@]/#/musl-dev:}"
}
archive_has_musl() {
    local candidate
    [ ${#musl_candidate[@]} -gt 0 ] || read_musl_candidates
    candidate=${musl_candidate[musl-dev:${row_debian[$1]}]:-}
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# apt's candidate g++-TRIPLE of each table processor; cross compilers are
# this system's own architecture's packages, which apt knows without any
# foreign one.
declare -A compiler_candidate=()
read_compiler_candidates() {
    local packages=() p
    for p in "${processors[@]}"; do packages+=("g++-${row_triple[$p]}"); done
    read_candidates compiler_candidate "${packages[@]}"
}
archive_has_compiler() {
    local candidate
    [ "${row_debian[$1]}" != "$(dpkg --print-architecture)" ] || return 0
    [ ${#compiler_candidate[@]} -gt 0 ] || read_compiler_candidates
    candidate=${compiler_candidate[g++-${row_triple[$1]}]:-}
    [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

# elf_machine_problems FILE PROCESSOR: FILE's ELF class, byte order and
# machine (and ARM's architecture level) against the processor's row.
elf_machine_problems() {
    local file=$1 p=$2 readelf=${READELF:-readelf} name class order machine low high arch
    name=$(basename "$file")
    # e_ident's class and data bytes, then e_machine in the file's byte order.
    read -r class order <<<"$(od -An -tu1 -j4 -N2 "$file")"
    case $class in 1) class=32 ;; 2) class=64 ;; esac
    case $order in 1) order=little ;; 2) order=big ;; esac
    read -r low high <<<"$(od -An -tu1 -j18 -N2 "$file")"
    if [ "$order" = big ]; then machine=$((low * 256 + high)); else machine=$((high * 256 + low)); fi
    [ "$class" = "${row_bits[$p]}" ] || echo "$name is ELF$class, not ELF${row_bits[$p]} as $p's binaries are"
    [ "$order" = "${row_order[$p]}" ] || echo "$name is $order-endian, not ${row_order[$p]}-endian as $p's binaries are"
    [ "$machine" = "${row_elf[$p]}" ] || echo "$name is for ELF machine $machine, not $p's ${row_elf[$p]}"
    if [ -n "${row_arm_arch[$p]}" ]; then
        arch=$("$readelf" -A "$file" | sed -n 's/^ *Tag_CPU_arch: *//p')
        [ "$arch" = "${row_arm_arch[$p]}" ] || echo "$name is for ARM architecture '$arch', not ${row_arm_arch[$p]}"
    fi
}

binary_problems() {
    local file=$1 p=$2 limit=${3:-${row_max_bytes[$2]}} page=${4:-${row_page[$2]}} readelf=${READELF:-readelf}
    local name headers word bytes offset vaddr flags_and_align align
    name=$(basename "$file")
    if [ ! -f "$file" ]; then
        echo "$name: no such file"
        return 0
    fi
    elf_machine_problems "$file" "$p"
    headers=$("$readelf" -hlW "$file")
    grep -q 'Type:[[:space:]]*EXEC' <<<"$headers" || echo "$name is not a static executable (ELF type: $(grep 'Type:' <<<"$headers"))"
    ! grep -q INTERP <<<"$headers" || echo "$name asks for a program interpreter"
    ! grep -q DYNAMIC <<<"$headers" || echo "$name has a dynamic segment"
    # Each listing is read whole before it is searched: grep -q at the end of
    # a pipe leaves at its first match, readelf may then die of SIGPIPE, and
    # under pipefail the match would read as none.
    ! grep -q NEEDED <<<"$("$readelf" -dW "$file")" || echo "$name needs shared libraries"
    ! grep -qE '\.symtab|\.debug_' <<<"$("$readelf" -SW "$file")" || echo "$name is not stripped"
    # glibc's start files leave the ABI note; its code leaves these strings.
    ! grep -q NT_GNU_ABI_TAG <<<"$("$readelf" -nW "$file")" || echo "$name has glibc's NT_GNU_ABI_TAG note"
    for word in GLIBC_ glibc 'GNU C Library' ld-linux libc.so.6 /etc/ld.so; do
        ! grep -aqF "$word" "$file" || echo "$name holds the glibc string '$word'"
    done
    bytes=$(wc -c <"$file")
    [ "$bytes" -le "$limit" ] || echo "$name is $bytes bytes, more than $limit"
    # Every loaded segment aligned to the page, its file offset congruent
    # with its address: what a kernel with pages of that size needs to map it.
    while read -r _ offset vaddr _ _ _ flags_and_align; do
        align=$((${flags_and_align##* }))
        if ((align < page)); then
            echo "$name has a segment aligned to $align, less than $page"
        elif ((offset % page != vaddr % page)); then
            echo "$name has a segment at offset $offset for address $vaddr, not congruent modulo $page"
        fi
    done < <(grep -E '^[[:space:]]*LOAD' <<<"$headers")
}

# libc6_problem ARCH: prints why libc6:ARCH cannot be installed beside this
# system's libc6, nothing when it can: the two are Multi-Arch: same and must
# be one version, and an architecture's build can lag behind the others' in
# Debian's archive (Debian 12's had libc6:armel a security update behind),
# and a mirror can list a build it does not hold (seen: 404 for Debian 13's
# newest libc6:armel and libc6:ppc64el). The version they must share is this
# system's candidate, not what is installed: on a system an update behind,
# a board's libc6 that matches the installed one (a lagging build) and
# another that matches the candidate cannot both go in, and installing any
# board's libc6 brings this system's up to its candidate (install-deps
# names libc6 in the same install). Reads apt's package lists, which must
# know ARCH.
# apt-cache reads every architecture's lists on each call, seconds each: the
# candidates of this system's and every table architecture's libc6 are
# read in one, by read_libc6_candidates, before libc6_problem is asked.
declare -A libc6_candidate=()
read_libc6_candidates() {
    read_candidates libc6_candidate "libc6:$(dpkg --print-architecture)" "${row_debian[@]/#/libc6:}"
}
libc6_problem() {
    local arch=$1 host_arch candidate host_candidate probe
    host_arch=$(dpkg --print-architecture)
    [ ${#libc6_candidate[@]} -gt 0 ] || read_libc6_candidates
    host_candidate=${libc6_candidate[libc6:$host_arch]:-}
    candidate=${libc6_candidate[libc6:$arch]:-}
    if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
        echo "this Debian's archive has no libc6:$arch"
    elif [ "$candidate" != "$host_candidate" ]; then
        echo "this Debian's archive has libc6:$arch $candidate and libc6 $host_candidate, which must be one version"
    elif [ "$(dpkg-query -W -f='${db:Status-Status}' "libc6:$arch" 2>/dev/null)" != installed ]; then
        probe=$(mktemp -d)
        # apt's download user must be able to write there.
        chmod 0777 "$probe"
        (cd "$probe" && apt-get download -q "libc6:$arch=$candidate" >/dev/null 2>&1) ||
            echo "this Debian's mirror lists libc6:$arch $candidate but would not give it"
        rm -rf "$probe"
    fi
}

# The boards' libc6 are this system's candidate (libc6_problem), and this
# system's own must be the same version: on a system an update behind it
# comes along, with libc6-dev, which names its exact version.
libc6_brought_along() {
    local host_arch installed
    host_arch=$(dpkg --print-architecture)
    [ ${#libc6_candidate[@]} -gt 0 ] || read_libc6_candidates
    installed=$(dpkg-query -W -f='${Version}' "libc6:$host_arch" 2>/dev/null) || installed=""
    [ "$installed" = "${libc6_candidate[libc6:$host_arch]:-}" ] || echo libc6 libc6-dev
}
