#!/usr/bin/env bash
# scripts/setup on machines the test makes up: a PATH of the test's own with
# stand-ins for id (who runs it), dpkg-query (what is installed), apt-get and
# sudo (which record how they were called), and no other sudo. Checks:
#  - not root and no sudo: it says so, names the missing packages and how to
#    install them, and installs nothing; scripts/run then fails with the
#    set-up's own word and exit 3;
#  - not root with sudo, and root: apt-get through sudo or directly, showing
#    its progress (no -qq);
#  - nothing missing: nothing called;
#  - scripts/test --help prints its use and runs nothing.
# Usage: scripts_setup_test.sh REPO
set -uo pipefail
repo="$1"
. "$(dirname "${BASH_SOURCE[0]}")/shell_checks.sh"

# The tools the scripts use besides the stand-ins, from this machine.
mkdir bin
for t in bash env grep cat dirname mkdir flock mktemp rm cp basename; do
  p="$(command -v "$t")" || { echo "no $t on this machine"; exit 1; }
  ln -s "$p" "bin/$t"
done
# who UID NAME: id as that user.
who() {
  cat >bin/id <<EOF
#!$(command -v bash)
case "\$1" in -u) echo $1 ;; -un) echo $2 ;; *) echo "uid=$1($2)" ;; esac
EOF
  chmod +x bin/id
}
# installed yes|no: what dpkg-query reports for every package.
installed() {
  if [ "$1" = yes ]; then
    printf '#!%s\necho "install ok installed"\n' "$(command -v bash)" >bin/dpkg-query
  else
    printf '#!%s\nexit 1\n' "$(command -v bash)" >bin/dpkg-query
  fi
  chmod +x bin/dpkg-query
}
printf '#!%s\necho "apt-get $*" >>"%s/calls.log"\n' "$(command -v bash)" "$work" >bin/apt-get
chmod +x bin/apt-get
with_sudo() {
  printf '#!%s\necho "sudo $1" >>"%s/calls.log"\nexec "$@"\n' "$(command -v bash)" "$work" >bin/sudo
  chmod +x bin/sudo
}
calls() { cat calls.log 2>/dev/null; }

# Not root, no sudo.
who 1000 tester
installed no
rm -f calls.log
PATH="$work/bin" "$repo/scripts/setup" --run >out.txt 2>err.txt
status=$?
[ $status -ne 0 ] && [ $status -ne 127 ] || fail "no sudo: exit $status"
has err.txt "setup: missing packages: cmake ninja-build g++ pkg-config libpng-dev libcli11-dev libunicorn-dev libelf-dev"
has err.txt "tester is not root and there is no sudo"
has err.txt "install them as root:"
has err.txt "apt-get install --no-install-recommends cmake ninja-build"
lacks err.txt "command not found"
[ -z "$(calls)" ] || fail "no sudo, yet it ran: $(calls)"
# scripts/run on that machine: the set-up's failure, in its own words.
PATH="$work/bin" FW_RUN_BUILD_DIR="$work/build" "$repo/scripts/run" --out o >out.txt 2>err.txt
expect $? 3 "scripts/run when the set-up cannot install"
has err.txt "tester is not root and there is no sudo"
has err.txt "scripts/run: the set-up (scripts/setup --run) failed (exit 1): nothing was run (exit 3)"
[ -e o ] && fail "scripts/run made its output folder after a failed set-up"

# Not root, with sudo: through sudo, with its progress.
with_sudo
rm -f calls.log
PATH="$work/bin" "$repo/scripts/setup" --cross >out.txt 2>err.txt
expect $? 0 "with sudo"
calls >calls.txt
has calls.txt "sudo env"
has calls.txt "apt-get update"
has calls.txt "apt-get install -y --no-install-recommends cmake ninja-build gcc-arm-none-eabi"
lacks calls.txt "-qq"
has out.txt "setup: installing cmake ninja-build gcc-arm-none-eabi"

# Root without sudo: directly.
rm bin/sudo calls.log
who 0 root
PATH="$work/bin" "$repo/scripts/setup" --run >out.txt 2>err.txt
expect $? 0 "as root"
calls >calls.txt
has calls.txt "apt-get install -y --no-install-recommends cmake"
lacks calls.txt "sudo"

# Nothing missing: nothing run, not a word.
who 1000 tester
installed yes
rm -f calls.log
PATH="$work/bin" "$repo/scripts/setup" >out.txt 2>err.txt
expect $? 0 "all installed"
[ -z "$(calls)" ] || fail "all installed, yet it ran: $(calls)"
[ -s out.txt ] || [ -s err.txt ] && fail "all installed, yet it printed: $(cat out.txt err.txt | head -c 200)"

# scripts/test --help: its use at once; the set-up it would start first
# would fail here (missing packages, no sudo) and say so.
installed no
PATH="$work/bin" "$repo/scripts/test" --help >out.txt 2>err.txt
expect $? 0 "scripts/test --help"
has out.txt "usage: scripts/test"
lacks out.txt "=="
[ -s err.txt ] && fail "scripts/test --help wrote to standard error: $(head -c 200 err.txt)"

finish "scripts/setup"
