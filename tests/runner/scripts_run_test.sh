#!/usr/bin/env bash
# scripts/run as a user runs it, from a folder of their own, with the runners
# of an existing build (FW_RUN_BUILD_DIR, FW_RUN_NO_BUILD=1: nothing is built):
# paths as typed in that folder, --out=DIR and --elf=FILE, standard output
# for the runner's own output only, the image's own board for a chip image or
# --image, its own help without a build or a run, and one last line that says
# what happened: where the outputs are, or why there are none (refused,
# interrupted, ended by a signal, not started).
# Usage: scripts_run_test.sh REPO BUILD_DIR TARGET_IMAGES
set -uo pipefail
repo="$1"
export FW_RUN_BUILD_DIR="$2" FW_RUN_NO_BUILD=1
images="$3"
. "$(dirname "${BASH_SOURCE[0]}")/shell_checks.sh"

# The built-in script on standard output is a script the runner takes; no
# build line, no word of outputs.
"$repo/scripts/run" --print-script >my.txt 2>err.txt
expect $? 0 "--print-script"
head -n 1 my.txt | grep -q '^#' || fail "--print-script starts with '$(head -n 1 my.txt)'"
lacks err.txt "are in"

# Its own help at once: --image, where the runner's options are; nothing is
# built or run (a build would run the command below).
FW_RUN_NO_BUILD=0 FW_RUN_BUILD_DIR="$work/no-build" FW_RUN_BUILD_COMMAND="touch $work/built" \
  "$repo/scripts/run" --help >help.txt 2>err.txt
expect $? 0 "--help"
has help.txt "usage: scripts/run [--image firmware_1024x600|firmware_480x272]"
has help.txt "--runner-help"
has help.txt "build/run/vboard/runner/<image> --help"
[ -e "$work/built" ] || [ -e "$work/no-build" ] && fail "--help built something"
[ -s err.txt ] && fail "--help wrote to standard error: $(head -c 200 err.txt)"
"$repo/scripts/run" -h >h.txt 2>&1
cmp -s help.txt h.txt || fail "-h differs from --help"
# The runner's options, by the runner's name.
"$repo/scripts/run" --image firmware_480x272 --runner-help >rhelp.txt 2>err.txt
expect $? 0 "--runner-help"
has rhelp.txt "Usage: firmware_480x272 [OPTIONS]"
has rhelp.txt "--eeprom"
lacks err.txt "are in"

# A script and an output folder relative to this folder, --out=DIR; --quiet
# leaves standard error empty.
"$repo/scripts/run" --quiet --script my.txt --out=mine >out.txt 2>err.txt
expect $? 0 "the built-in script from my.txt into --out=mine"
[ -s mine/summary.txt ] || fail "no mine/summary.txt in the folder it was run in"
has mine/summary.txt "script: my.txt"
has mine/summary.txt "image: firmware_1024x600"
[ -s err.txt ] && fail "--quiet wrote to standard error: $(head -c 200 err.txt)"
[ -s out.txt ] && fail "standard output of a run: $(head -c 200 out.txt)"
# Without it, one line says where the outputs are.
"$repo/scripts/run" --script my.txt --out=mine >out.txt 2>err.txt
expect $? 0 "the built-in script without --quiet"
has err.txt "running firmware_1024x600 with the script my.txt"
[ "$(grep -c -e "outputs in" -e "are in" err.txt)" = 1 ] || fail "not one closing line: $(tail -n 3 err.txt | tr '\n' ' ')"
has err.txt "outputs in mine"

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
"$repo/scripts/run" --quiet --time-limit 0.5 --script long.txt --out failed/ 2>err.txt
expect $? 1 "a run cut by its time limit"
has err.txt "the run failed (exit 1): its outputs are in failed/ (summary.txt says why)"
has failed/summary.txt "result: FAILED"

"$repo/scripts/run" --image firmware_800x480 2>err.txt
expect $? 2 "an unknown --image"
has err.txt "give firmware_1024x600 or firmware_480x272"

# Ended from outside. The trace is a pipe that this test reads only so far:
# the run saves its first frame (the trace of the bring-up fits in what is
# read) and then waits for the pipe for ever, megabytes of trace before its
# end. Ctrl-C reaches the runner and
# scripts/run alike (one process group); the closing line names the frame.
mkfifo trace.fifo
mkdir cut && echo "an earlier run's frame" >cut/earlier.png
printf 'wait key\nsave first\nauto-press KEY1\nwait touch-test\nsave second\nstop\n' >two.txt
{ head -c 120000 >/dev/null; exec sleep 60; } <trace.fifo &
reader=$!
set -m
"$repo/scripts/run" --quiet --script two.txt --trace trace.fifo --out cut 2>err.txt &
run=$!
set +m
for _ in $(seq 500); do [ -e cut/first.png ] && break; sleep 0.02; done
[ -e cut/first.png ] || fail "the run to be interrupted saved no frame"
kill -INT -- -"$run"
wait "$run"
expect $? 130 "a run interrupted by Ctrl-C"
has err.txt "scripts/run: the run was interrupted (SIGINT), exit 130: no summary or console log; the one frame it saved is in cut/"
kill "$reader" 2>/dev/null
wait "$reader" 2>/dev/null
# start_held DIR: scripts/run into DIR, held opening the trace pipe that no
# one reads now; sets run (scripts/run) and child (its runner) once the
# runner holds DIR.
start_held() {
  rm -rf "$1"
  "$repo/scripts/run" --quiet --trace trace.fifo --out "$1" 2>err.txt &
  run=$!
  child=""
  for _ in $(seq 500); do
    child="$(cat "/proc/$run/task/$run/children" 2>/dev/null)"
    [ -n "$child" ] && [ -e "$1/.run.lock" ] && break
    sleep 0.02
  done
}
# Cut while it waits to open its trace: nothing written, and it says so in
# its one line (no notice of the shell's beside it).
for sig in TERM KILL; do
  start_held cut2
  kill -"$sig" $child
  wait "$run"
  st=$?
  expect $st $((128 + $(kill -l "$sig"))) "a runner ended by SIG$sig"
  has err.txt "scripts/run: the run was ended by signal $((st - 128)) (SIG$sig), exit $st: it wrote no outputs"
  [ "$(wc -l <err.txt)" = 1 ] || fail "not one line after SIG$sig: $(tr '\n' ' ' <err.txt)"
done
# SIGTERM and SIGHUP to scripts/run alone (kill PID, timeout, a closed
# terminal): passed on to the runner, which is gone when scripts/run ends.
for sig in TERM HUP; do
  start_held cut3
  kill -"$sig" "$run"
  for _ in $(seq 500); do
    [ -n "$child" ] && kill -0 $child 2>/dev/null || break
    sleep 0.02
  done
  if [ -n "$child" ] && kill -0 $child 2>/dev/null; then
    fail "SIG$sig to scripts/run left its runner running"
    kill -KILL $child
  fi
  wait "$run"
  st=$?
  n=$((st - 128))
  expect $st $((128 + $(kill -l "$sig"))) "SIG$sig to scripts/run alone"
  has err.txt "scripts/run: the run was ended by signal $n (SIG$sig), exit $st: it wrote no outputs"
done
# The runner reads the standard input scripts/run was given.
printf 'wait key\nstop\n' | "$repo/scripts/run" --quiet --script /dev/stdin --out stdin 2>err.txt
expect $? 0 "a script on standard input"
has stdin/summary.txt "result: ok"
# ... and runs without one (closed, as some job runners start it).
"$repo/scripts/run" --quiet --script short.txt --out no-stdin 2>err.txt <&-
expect $? 0 "a run with standard input closed"

# A runner that cannot be started: no word of outputs.
mkdir -p broken/vboard/runner
cp "$FW_RUN_BUILD_DIR/vboard/runner/firmware_1024x600" broken/vboard/runner/
chmod a-x broken/vboard/runner/firmware_1024x600
FW_RUN_BUILD_DIR="$work/broken" "$repo/scripts/run" --quiet --out none 2>err.txt
expect $? 126 "a runner that cannot be executed"
has err.txt "could not be started (exit 126): nothing was run"
lacks err.txt "are in"

finish "scripts/run"
