#!/usr/bin/env bash
# scripts/test-skips on a ctest log made here: QtTest's skip lines (a row name holding
# parentheses, a reason holding one too) and a shell test's, counted by reason with the cases
# that want the real tables counted together; with CI set, those make it fail, and only those,
# where the tables' folder is there (or ZE_REQUIRE_REAL_TABLES asks for it).
# Usage: tst_test_skips.sh SCRIPTS_DIR
set -eu -o pipefail
scripts=$1
unset CI ZE_REQUIRE_REAL_TABLES # the cases below set them where they want them
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/real.log" <<'LOG'
1/3 Testing: engine.paradox_read
Output:
----------------------------------------------------------
PASS   : TestParadoxRead::initTestCase()
SKIP   : TestParadoxRead::describesColumns() real tables absent: paradox-real/dbdemos/biolife.db is not in /x/shared/fixtures
   Loc: [tst_paradox_read.cpp(10)]
SKIP   : TestParadoxRead::rejectsEveryTruncation(level 3.0 (header of 201 bytes)) real tables absent: paradox-real/pcl-v3/SYMBOLS.DB is not in /x/shared/fixtures
   Loc: [tst_paradox_read.cpp(20)]
SKIP   : TestIniFile::findsConfigFileOnWindows(none) only the Windows build looks in %APPDATA% (and %PROGRAMDATA%)
SKIP   : TestIniFile::findsConfigFileOnWindows(the user's first) only the Windows build looks in %APPDATA% (and %PROGRAMDATA%)
SKIP: /usr/sbin/firebird is not installed (scripts/setup)
Totals: 1 passed, 0 failed, 4 skipped, 0 blacklisted, 3ms
LOG
grep -v 'real tables absent' "$work/real.log" > "$work/other.log"

out=$("$scripts/test-skips" "$work/real.log")
expected="skipped: 5 cases
     2  real tables absent from /x/shared/fixtures (TestParadoxRead 2)
     2  only the Windows build looks in %APPDATA% (and %PROGRAMDATA%)
     1  /usr/sbin/firebird is not installed (scripts/setup)"
if [ "$out" = "$expected" ]; then pass "counts by reason"; else fail "counts by reason: $out"; fi

# The same skips with the tables' folder present: a test that lost its way to them.
mkdir -p "$work/x/shared/fixtures"
sed "s|/x/shared/fixtures|$work/x/shared/fixtures|" "$work/real.log" > "$work/present.log"
if CI=1 "$scripts/test-skips" "$work/present.log" > /dev/null 2> "$work/err"; then
    fail "CI passes with real-table skips while the tables' folder is there"
elif grep -q '^CI: 2 cases skipped for want of the real tables' "$work/err"; then
    pass "CI fails with real-table skips while the tables' folder is there"
else
    fail "CI's message: $(cat "$work/err")"
fi

if CI=1 "$scripts/test-skips" "$work/real.log" > /dev/null 2> "$work/err"; then
    if grep -q '^CI: 2 cases skipped: the real tables.* is not beside this clone' "$work/err"; then
        pass "CI says so and goes on where the tables' folder is absent"
    else
        fail "CI's message without the folder: $(cat "$work/err")"
    fi
else
    fail "CI fails where the tables' folder is absent"
fi

if CI=1 ZE_REQUIRE_REAL_TABLES=1 "$scripts/test-skips" "$work/real.log" > /dev/null 2>&1; then
    fail "ZE_REQUIRE_REAL_TABLES passes without the tables"
else
    pass "ZE_REQUIRE_REAL_TABLES fails without the tables"
fi

if CI=1 "$scripts/test-skips" "$work/other.log" > "$work/out"; then
    if grep -q '^skipped: 3 cases$' "$work/out"; then pass "CI passes other skips"; else fail "CI's count: $(cat "$work/out")"; fi
else
    fail "CI fails without real-table skips"
fi

if "$scripts/test-skips" "$work/missing.log" > /dev/null 2>&1; then
    fail "a missing log passes"
else
    pass "a missing log fails"
fi
exit $((failures > 0))
