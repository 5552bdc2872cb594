#!/bin/sh
# make demo: runs the door in local mode on the example setup, then says in one
# line how the run ended. Usage: scripts/run_demo.sh QUILL DEMO_DIR [switches]
#
# The door's exit status is the BBS's errorlevel, and 1 is a completed draft:
# only a status that `quill --help` does not list fails here (a door killed by
# a signal, say).
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 QUILL DEMO_DIR [switches]" >&2
    exit 2
fi
quill=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
demo=$2
shift 2
examples=$(cd "$(dirname "$0")/../examples" && pwd)

rm -rf "$demo" && mkdir -p "$demo" || exit 2
cp "$examples"/*.CFG "$examples"/*.SCR "$demo"/ || exit 2

# A door that dies without restoring the terminal must not leave it raw.
saved_tty=
[ -t 0 ] && saved_tty=$(stty -g)
(cd "$demo" && exec "$quill" QUILL.CFG /LOCAL "$@")
status=$?
[ -n "$saved_tty" ] && stty "$saved_tty"

# The meaning of each status, as --help lists them: "  N    text" and its
# continuation lines, up to the next status or the end of the list.
meaning=$("$quill" --help | awk -v want="$status" '
    /^Exit statuses:/ { listing = 1; next }
    !listing { next }
    /^  [0-9]+  / { found = ($1 == want); if (found) { sub(/^  [0-9]+ +/, ""); text = $0 }; next }
    /^       / { if (found) { sub(/^ +/, ""); text = text " " $0 }; next }
    { exit }
    END { print text }')

if [ -z "$meaning" ]; then
    echo "quill ended with status $status, which is not one of its documented exit statuses" >&2
    exit 1
fi
echo "quill ended with status $status: $meaning"
