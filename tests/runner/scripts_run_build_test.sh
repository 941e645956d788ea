#!/usr/bin/env bash
# scripts/run's set-up and build as several users' invocations meet them, with
# a stand-in for the build (FW_RUN_BUILD_COMMAND) that rewrites the runner in
# place, slowly, in a build folder of the test's own holding copies of this
# build's runners:
#  - two invocations at once build one after the other and both run;
#  - a build while another invocation's runner runs does not touch that
#    runner, and a second run into that run's output folder is refused;
#  - a failed build exits 3 and says so, with its lines also under --quiet;
#    a good one under --quiet prints nothing.
# Usage: scripts_run_build_test.sh REPO BUILD_DIR
set -uo pipefail
repo="$1"
real="$2/vboard/runner"
. "$(dirname "${BASH_SOURCE[0]}")/shell_checks.sh"

export FW_RUN_BUILD_DIR="$work/build"
unset FW_RUN_NO_BUILD
mkdir -p build/vboard/runner
cp "$real/firmware_1024x600" "$real/firmware_480x272" build/vboard/runner/
# The stand-in: logs its start and end, and writes the runner over in place
# with a pause half-way (a file that is being written cannot be started, and a
# runner that is running cannot be written).
cat >fake-build.sh <<EOF
#!/usr/bin/env bash
set -e
echo "start \$\$" >>"$work/builds.log"
r="$work/build/vboard/runner/firmware_1024x600"
{ head -c 200000 "$real/firmware_1024x600"; sleep 0.4; tail -c +200001 "$real/firmware_1024x600"; } >"\$r"
echo "end \$\$" >>"$work/builds.log"
EOF
chmod +x fake-build.sh
export FW_RUN_BUILD_COMMAND="$work/fake-build.sh"
printf 'wait key\nsave red\nstop\n' >short.txt

# Two at once: the builds do not overlap, both runs end well.
"$repo/scripts/run" --quiet --script short.txt --out a 2>a.err &
pa=$!
"$repo/scripts/run" --quiet --script short.txt --out b 2>b.err &
pb=$!
wait $pa
expect $? 0 "the first of two invocations at once" a.err
wait $pb
expect $? 0 "the second of two invocations at once" b.err
has a/summary.txt "result: ok"
has b/summary.txt "result: ok"
# start, end, start, end: each build ended before the next began.
awk 'NR % 2 == 1 && $1 != "start" || NR % 2 == 0 && $1 != "end" || NR % 2 == 0 && $2 != pid { bad = 1 }
     { pid = $2 } END { exit bad || NR != 4 }' builds.log ||
  fail "the builds overlapped: $(tr '\n' ' ' <builds.log)"

# A build while a run runs (it waits for a trace pipe nobody reads yet), and
# a second run into that run's folder.
mkfifo trace.fifo
"$repo/scripts/run" --quiet --script short.txt --trace trace.fifo --out held 2>held.err &
ph=$!
for _ in $(seq 500); do [ -e held/.run.lock ] && break; sleep 0.02; done
[ -e held/.run.lock ] || fail "the held run did not start"
"$repo/scripts/run" --quiet --script short.txt --out c 2>c.err
expect $? 0 "a build and run while another invocation's runner runs" c.err
has c/summary.txt "result: ok"
"$repo/scripts/run" --quiet --script short.txt --out held 2>d.err
expect $? 2 "a run into a folder in use" d.err
has d.err "output folder held is in use by another run"
has d.err "scripts/run: no outputs: the runner refused the run before it started (exit 2); held/ is as it was"
cat trace.fifo >/dev/null
wait $ph
expect $? 0 "the held run, once its trace is read" held.err
has held/summary.txt "result: ok"
left="$(find build/.scripts-run -type f 2>/dev/null)"
[ -z "$left" ] || fail "copies of the runner left behind: $left"

# A failed build: its own exit status and word, its lines under --quiet too,
# nothing run.
FW_RUN_BUILD_COMMAND='echo "fake-build: an error in the sources" >&2; exit 1' \
  "$repo/scripts/run" --quiet --out e >e.out 2>e.err
expect $? 3 "a failed build" e.err
has e.err "fake-build: an error in the sources"
has e.err "scripts/run: the build failed (exit 1): nothing was run (exit 3)"
[ -e e ] && fail "a failed build made its output folder"
# A good build under --quiet: not a word.
FW_RUN_BUILD_COMMAND='echo "ninja: no work to do."' "$repo/scripts/run" --quiet --script short.txt --out f 2>f.err
expect $? 0 "a quiet run after a build" f.err
[ -s f.err ] && fail "--quiet printed: $(head -c 300 f.err)"

finish "scripts/run builds"
