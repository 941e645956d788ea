# The checks the shell tests share, sourced by each: a working folder of the
# test's own (removed at exit, and the current folder), failures counted
# rather than ending the test, and one verdict at the end.
#   fail WHAT                      a failed check
#   expect STATUS WANTED WHAT [F]  an exit status (F, default err.txt, is shown)
#   has FILE TEXT, lacks FILE TEXT whether FILE holds TEXT
#   finish NAME                    the verdict: exit 1 after any failure
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect() { [ "$1" = "$2" ] || fail "$3: exit $1, expected $2 ($(tail -n 3 "${4:-err.txt}" | tr '\n' ' '))"; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(tr '\n' ' ' <"$1" | cut -c1-400)"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 holds '$2'"; }
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
