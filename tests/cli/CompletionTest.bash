#!/usr/bin/env bash
# Completes hourglen-cli command lines with the installed completion script and checks what
# bash would offer. The bash-completion helpers it relies on are stood in for, so that the
# test needs only bash. Usage: CompletionTest.bash COMPLETION_SCRIPT HOURGLEN_CLI_FOLDER
set -u
script=$1
export PATH="$2:$PATH"
export ASAN_OPTIONS=detect_leaks=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/ledger.json" <<'JSON'
{"projects": [{"id": "p1", "name": "Client work"}, {"id": "p2", "name": "Admin"}],
 "tasks": [{"id": "t1", "projectId": "p1", "name": "Design review"}], "entries": []}
JSON

# What bash-completion's _init_completion sets up, from COMP_WORDS and COMP_CWORD.
_init_completion() {
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${words[cword]}
    prev=${words[cword - 1]}
}
_filedir() { COMPREPLY=(FILES); }
compopt() { :; }
# shellcheck source=/dev/null
source "$script"

failures=0
# expect "EXPECTED OFFERS, ;-separated" WORD...: completes the last word of the line.
expect() {
    local expected=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _hourglen_cli
    local got
    got=$(IFS=';'; echo "${COMPREPLY[*]}")
    if [[ $got != "$expected" ]]; then
        echo "completing '$*': expected '$expected', got '$got'"
        failures=$((failures + 1))
    fi
}

expect "status;start;stop" hourglen-cli st
expect "resume;restore-backup" hourglen-cli re
expect "--data-dir" hourglen-cli --da
expect "csv" hourglen-cli export c
expect "--json" hourglen-cli status --
expect "week;month;last30;all" hourglen-cli pack --period ""
expect "--period;--no-daily;--no-notes" hourglen-cli pack --
expect "FILES" hourglen-cli --file ""
# The names come from the ledger the line names, spaces and all.
expect "Client work;Client work/Design review" hourglen-cli --file "$work/ledger.json" start Cl
expect "Admin" hourglen-cli --file "$work/ledger.json" switch A

if ((failures > 0)); then
    exit 1
fi
echo "all completions as expected"
