# Sourced by the checks of the files the tests leave, after setting $check_name:
# fail() says what is wrong and counts it, so that one run reports every fault it finds; the
# check ends failed when $failures is not 0.
failures=0
fail() { echo "[$check_name] FAIL $*" >&2; failures=$((failures + 1)); }
