#!/usr/bin/env bash
# The private test server of scripts/firebird-start beside a Firebird server that already runs
# with a known password (the one ZE_TEST_FIREBIRD names: on a workstation the machine's own,
# under scripts/test-all the instance it started): both run and answer with their own
# passwords, the machine's Firebird files are as they were, and firebird-stop stops only its
# own server and refuses a folder it did not make. Exit code 77 (skipped) without the server.
# Usage: tst_firebird_private.sh SCRIPTS_DIR
set -eu -o pipefail
scripts=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
for program in /usr/sbin/firebird /usr/bin/isql-fb; do
    if [ ! -x "$program" ]; then echo "SKIP: $program is not installed (scripts/setup)"; exit 77; fi
done

work=$(mktemp -d)
chmod 0711 "$work" # started by root, the server runs as nobody and must reach its folder
state="$work/state"
cleanup() {
    ZE_FIREBIRD_STATE="$state" "$scripts/firebird-stop" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

ini_value() { sed -n "s/^$2=//p" "$1" | head -n 1; }
# Attaches with the password on stdin, never on a command line, and prints nothing of it.
answers() {
    local file=$1 host port password database
    host=$(ini_value "$file" host) port=$(ini_value "$file" port)
    password=$(ini_value "$file" password) database=$(ini_value "$file" win1252)
    printf "connect '%s/%s:%s' user 'SYSDBA' password '%s';\nselect 'answered' from rdb\$database;\n" \
        "$host" "$port" "$database" "$password" | /usr/bin/isql-fb -q >"$work/isql.out" 2>&1
    grep -q answered "$work/isql.out" && return 0
    sed 's/^/    isql: /' "$work/isql.out"
    return 1
}

# The machine's Firebird: the files of its installation by their bytes, its databases and log
# by their names, modes and owners (a running server writes in them); in those and in its lock
# folder, where the server makes and removes files as clients come and go, nothing may belong
# to our instance's user.
machine_dirs="/etc/firebird $(ls -d /usr/lib/*/firebird 2>/dev/null | tr '\n' ' ')"
listed_dirs="/var/lib/firebird /var/log/firebird"
written_dirs="$listed_dirs /tmp/firebird /run/firebird3.0"
machine_files() {
    for dir in $machine_dirs; do
        [ -d "$dir" ] && find "$dir" -type f -print0 | sort -z | xargs -0r sha256sum
    done
    for dir in $listed_dirs; do
        [ -d "$dir" ] && find "$dir" -printf '%p %y %m %u %g\n' | sort
    done
    true
}
# A process that ended is gone even while it waits, a zombie, for a parent to reap it.
running() { [ -r "/proc/$1/stat" ] && [ "$(sed -E 's/^[0-9]+ \(.*\) (.).*/\1/' "/proc/$1/stat")" != Z ]; }
servers() { { pgrep -x firebird || true; pgrep -x fbguard || true; } | sort -n | tr '\n' ' '; }

known=${ZE_TEST_FIREBIRD:-}
if [ -n "$known" ] && [ -r "$known" ]; then
    answers "$known" || fail "the server of $known does not answer before the test"
else
    echo "NOTE: ZE_TEST_FIREBIRD names no server; the rows about a running server are left out"
    known=""
fi
before_files=$(machine_files)
before_servers=$(servers)
private_user=$(id -un)
[ "$(id -u)" -eq 0 ] && private_user=nobody

# Start: a server of its own beside the running ones.
if ! line=$(ZE_FIREBIRD_STATE="$state" "$scripts/firebird-start" 2>"$work/start.err"); then
    cat "$work/start.err"
    echo "FAIL: firebird-start failed"
    exit 1
fi
connections=${line#export ZE_TEST_FIREBIRD=}
[ "$connections" = "$state/connections.ini" ] && pass "firebird-start names its connections file" \
    || fail "firebird-start printed '$line'"
[ "$(stat -c %a "$connections")" = 600 ] && pass "the connections file is mode 0600" \
    || fail "the connections file is mode $(stat -c %a "$connections")"
answers "$connections" && pass "the private server answers with its password" \
    || fail "the private server does not answer"
pid=$(cat "$state/firebird.pid")
[ "$(stat -c %U "/proc/$pid")" = "$private_user" ] && pass "the private server runs as $private_user" \
    || fail "the private server runs as $(stat -c %U "/proc/$pid")"
[ -n "$(ls -A "$state/lock")" ] && pass "its lock files are in its own folder" \
    || fail "no lock file in $state/lock"
port=$(ini_value "$connections" port)
if [ -n "$known" ]; then
    [ "$port" != "$(ini_value "$known" port)" ] && pass "it listens on a port of its own ($port)" \
        || fail "it took the port of the running server"
    answers "$known" && pass "the running server still answers with its old password" \
        || fail "the running server no longer answers with its old password"
fi
for old in $before_servers; do
    running "$old" || fail "the server process $old that ran before is gone"
done
pass "the servers that ran before still run ($before_servers)"

# A second start replaces the instance of the folder, and only that one.
line=$(ZE_FIREBIRD_STATE="$state" "$scripts/firebird-start" 2>"$work/start.err") \
    || fail "firebird-start on its own folder again: $(cat "$work/start.err")"
running "$pid" && fail "the first private server still runs after the restart" \
    || pass "starting again replaces the private server"
answers "$connections" && pass "the new private server answers with its new password" \
    || fail "the new private server does not answer"
[ -z "$known" ] || answers "$known" || fail "the running server stopped answering on the restart"

# Folders it did not make are refused and kept.
other="$work/other"
mkdir "$other"
echo keep >"$other/file"
if ZE_FIREBIRD_STATE="$other" "$scripts/firebird-stop" 2>/dev/null; then
    fail "firebird-stop took a folder it did not make"
else
    pass "firebird-stop refuses a folder it did not make"
fi
if ZE_FIREBIRD_STATE="$other" "$scripts/firebird-start" >/dev/null 2>&1; then
    fail "firebird-start took a folder with files of another program"
else
    pass "firebird-start refuses a folder with files of another program"
fi
[ "$(cat "$other/file")" = keep ] && pass "the refused folder is as it was" \
    || fail "the refused folder changed"

# Stop: its own server goes, with its folder, and nothing else.
pid=$(cat "$state/firebird.pid")
ZE_FIREBIRD_STATE="$state" "$scripts/firebird-stop" || fail "firebird-stop failed"
running "$pid" && fail "the private server still runs after firebird-stop" \
    || pass "firebird-stop stops the private server"
[ ! -e "$state" ] && pass "firebird-stop removes its folder" || fail "$state is still there"
if [ -n "$known" ]; then
    answers "$known" && pass "the running server still answers after the stop" \
        || fail "the running server no longer answers after the stop"
fi
for old in $before_servers; do
    running "$old" || fail "the server process $old that ran before is gone"
done

after_files=$(machine_files)
if [ "$before_files" = "$after_files" ]; then
    pass "the machine's Firebird files are unchanged"
else
    fail "the machine's Firebird files changed:"
    diff <(echo "$before_files") <(echo "$after_files") || true
fi
owned=""
for dir in $written_dirs; do
    [ -d "$dir" ] && owned="$owned$(find "$dir" -user "$private_user" 2>/dev/null)"
done
[ -z "$owned" ] && pass "nothing of the machine's Firebird belongs to $private_user" \
    || fail "files of the machine's Firebird belong to $private_user: $owned"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
