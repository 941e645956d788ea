#!/usr/bin/env bash
# scripts/run as a user runs it, from a folder of their own, with the runners
# of an existing build (FW_RUN_BUILD_DIR, FW_RUN_NO_BUILD=1: nothing is built):
# paths as typed in that folder, --out=DIR and --elf=FILE, standard output
# for the runner's own output only, the image's own board for a chip image or
# --image, and a last line that says where the outputs are or why there are
# none. Usage: scripts_run_test.sh REPO BUILD_DIR TARGET_IMAGES
set -uo pipefail
repo="$1"
export FW_RUN_BUILD_DIR="$2" FW_RUN_NO_BUILD=1
images="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect STATUS WANTED_STATUS WHAT
expect() { [ "$1" = "$2" ] || fail "$3: exit $1, expected $2 ($(tail -n 3 err.txt | tr '\n' ' '))"; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(tr '\n' ' ' <"$1" | cut -c1-400)"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 holds '$2'"; }

# The built-in script on standard output is a script the runner takes; no
# build line, no word of outputs.
"$repo/scripts/run" --print-script >my.txt 2>err.txt
expect $? 0 "--print-script"
head -n 1 my.txt | grep -q '^#' || fail "--print-script starts with '$(head -n 1 my.txt)'"
lacks err.txt "are in"
"$repo/scripts/run" --help >help.txt 2>err.txt
expect $? 0 "--help"
lacks err.txt "are in"

# A script and an output folder relative to this folder, --out=DIR.
"$repo/scripts/run" --quiet --script my.txt --out=mine >out.txt 2>err.txt
expect $? 0 "the built-in script from my.txt into --out=mine"
[ -s mine/summary.txt ] || fail "no mine/summary.txt in the folder it was run in"
has mine/summary.txt "script: my.txt"
has mine/summary.txt "image: firmware_1024x600"
has err.txt "frames, console log and summary are in mine/"
[ -s out.txt ] && fail "standard output of a run: $(head -c 200 out.txt)"

printf 'wait key\nsave red\nstop\n' >short.txt
# The 480x272 PC build.
"$repo/scripts/run" --image=firmware_480x272 --quiet --script short.txt --out small 2>err.txt
expect $? 0 "--image=firmware_480x272"
has small/summary.txt "image: firmware_480x272"
[ -s small/eeprom.bin ] || fail "no small/eeprom.bin"

# A chip image runs on its own module's board, --elf=FILE as --elf FILE.
if [ -f "$images/firmware_480x272.elf" ]; then
  cp "$images/firmware_480x272.elf" .
  "$repo/scripts/run" --elf=firmware_480x272.elf --cpu-time matched --quiet --script short.txt --out chip 2>err.txt
  expect $? 0 "--elf=firmware_480x272.elf"
  has chip/summary.txt "image: firmware_480x272"
  has chip/summary.txt "cpu: chip image firmware_480x272.elf"
else
  echo "no target images in $images: the --elf case was not run"
fi

# Refused before the run: no outputs, and it says why.
printf 'wait key\npen 1 1\nstop\n' >pen.txt
"$repo/scripts/run" --quiet --script pen.txt --out refused 2>err.txt
expect $? 2 "pen on the 1024x600 runner"
has err.txt "pen.txt:2:"
has err.txt "no outputs: the runner refused the run before it started (exit 2)"
lacks err.txt "are in refused/"

# A failed run: where its outputs are.
printf 'wait 2 s\nstop\n' >long.txt
"$repo/scripts/run" --quiet --time-limit 0.5 --script long.txt --out failed 2>err.txt
expect $? 1 "a run cut by its time limit"
has err.txt "the run failed (exit 1): its frames, console log and summary are in failed/"
has failed/summary.txt "result: FAILED"

"$repo/scripts/run" --image firmware_800x480 2>err.txt
expect $? 2 "an unknown --image"
has err.txt "give firmware_1024x600 or firmware_480x272"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "scripts/run: all checks passed"
