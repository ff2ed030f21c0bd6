#!/bin/sh
# Tells whether this host runs 32-bit x86 (i386) Linux programs, by running
# one: a 96-byte static ELF written here that only calls exit(42). Neither
# /proc/config.gz, /proc/sys/abi/vsyscall32 nor the kernel command line says
# whether the kernel's IA-32 emulation is really on (a hypervisor can switch
# it off underneath), so nothing short of running a program is trusted. A
# native control program copied beside it tells a folder mounted noexec from
# a kernel that refuses the i386 program; the next folder is tried then.
#
#   tools/probe-i386.sh     prints one line saying what it found; exit status
#                           0 i386 programs run, 1 they do not, 2 cannot tell
#
# Needs no 32-bit package, so tools/install-deps.sh can ask it before
# installing any.
set -u

# ELF header (52 bytes), one PT_LOAD program header (32 bytes) mapping the
# whole file at 0x08048000, and the code at 0x08048054:
#   mov ebx, 42; mov eax, 1 (exit); int 0x80
write_program() {
    printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000'
    printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000'
    printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000'
    printf '\000\000\000\000'
    printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010'
    printf '\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000'
    printf '\273\052\000\000\000\270\001\000\000\000\315\200'
}

# The control: the first "true" program file on PATH (the shell's "true" is
# a builtin, so "command -v" does not name the file).
control=/bin/true
saved_ifs=$IFS
IFS=:
for dir in $PATH; do
    if [ -f "$dir/true" ] && [ -x "$dir/true" ]; then control=$dir/true; break; fi
done
IFS=$saved_ifs
here=$(cd "$(dirname "$0")" && pwd)
scratch=""
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

for base in ${JOTWELL_PROBE_DIR:-} "${TMPDIR:-/tmp}" /dev/shm "$here/../build" "${HOME:-/root}"; do
    [ -d "$base" ] && [ -w "$base" ] || continue
    scratch=$(mktemp -d "$base/probe-i386.XXXXXX" 2>/dev/null) || continue
    write_program >"$scratch/i386-exit42"
    cp "$control" "$scratch/control"
    chmod 755 "$scratch/i386-exit42" "$scratch/control"
    if ! "$scratch/control" </dev/null >/dev/null 2>&1; then
        rm -rf "$scratch"
        scratch=""
        continue                        # noexec folder: says nothing about i386
    fi
    # A kernel that refuses the format gives ENOEXEC; the shell may then try
    # the file as a script, which fails in its own way. Only status 42 says
    # the program itself ran.
    message=$("$scratch/i386-exit42" </dev/null 2>&1)
    rc=$?
    if [ "$rc" -eq 42 ]; then
        echo "i386 programs run: a static i386 test program exited with its status 42"
        exit 0
    fi
    message=$(printf '%s' "$message" | tr '\n' ' ' | sed 's/[[:space:]]*$//' | cut -c1-160)
    echo "i386 programs do not run: a static i386 test program in $base failed with status $rc${message:+ ($message)}, while a native program beside it ran"
    exit 1
done
echo "cannot tell whether i386 programs run: no writable folder lets even a native program run"
exit 2
