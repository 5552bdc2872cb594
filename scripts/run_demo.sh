#!/bin/sh
# make demo: runs the door in local mode on the example setup, then says in one
# line what happened in that run. Usage: scripts/run_demo.sh QUILL DEMO_DIR [switches]
#
# The door's exit status is the BBS's errorlevel, and 1 is a completed draft:
# only a status that `quill --help` does not list fails here (a door killed by
# a signal, say). What the run did is read from the files it left: the demo
# directory starts empty, so a SUCCESS.QLD or a table there is this run's.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 QUILL DEMO_DIR [switches]" >&2
    exit 2
fi

# The sysop's side of a local run is a full-screen terminal: without one the
# door would wait for keys nobody can type.
if [ ! -t 0 ] || [ ! -t 1 ]; then
    echo "make demo needs a terminal: run it with standard input and output on one (not piped, as in make demo | tee, nor from /dev/null)" >&2
    exit 1
fi
# The door draws 80 x 25: 24 rows of screen and its status line below.
size=$(stty size 2>/dev/null) || size=
rows=${size% *}
columns=${size#* }
case "$rows$columns" in
    '' | *[!0-9]*) ;;
    *)
        if [ "$columns" -lt 80 ]; then
            echo "make demo needs a terminal 80 columns wide (this one is $columns x $rows): the door's screens are 80 wide; widen the window and run it again" >&2
            exit 1
        fi
        if [ "$rows" -lt 25 ]; then
            echo "This terminal has $rows rows; the door draws 25: the second status line will not show. Going on." >&2
        fi
        ;;
esac

quill=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
demo=$2
shift 2
examples=$(cd "$(dirname "$0")/../examples" && pwd)

# As the door reads its switches: --dry-run, or a DOS switch whose second
# character is D (/D, -d, /DEMO).
dry_run=no
for switch in "$@"; do
    case "$switch" in
        --dry-run | [/-][Dd]*) dry_run=yes ;;
    esac
done

rm -rf "$demo" && mkdir -p "$demo" || exit 2
cp "$examples"/*.CFG "$examples"/*.SCR "$demo"/ || exit 2

# A door that dies without restoring the terminal must not leave it raw.
saved_tty=$(stty -g)
(cd "$demo" && exec "$quill" QUILL.CFG /LOCAL "$@")
status=$?
stty "$saved_tty"

# The statuses --help lists: "  N    text" lines after "Exit statuses:".
documented=$("$quill" --help | awk '
    /^Exit statuses:/ { listing = 1; next }
    listing && /^  [0-9]+  / { print $1 }
    listing && !/^ / { exit }')
case " $(echo $documented) " in
    *" $status "*) ;;
    *)
        echo "quill ended with status $status, which is not one of its documented exit statuses" >&2
        exit 1
        ;;
esac

# The record count of the table this run created: header bytes 4 to 7.
records=0
table="$demo/MEMBERS.dbf"
if [ -f "$table" ]; then
    records=$(od -An -tu4 -j4 -N4 "$table" | tr -d ' ')
fi

marker="$demo/SUCCESS.QLD"
if [ -f "$marker" ]; then
    what="the draft was stored: record $records of $table, and SUCCESS.QLD holds $(cat "$marker")"
else
    case "$status" in
        1)
            if [ "$dry_run" = yes ]; then
                what="a dry run: the draft was completed and nothing written"
            else
                what="a start-up error (the door said why above); nothing written"
            fi
            ;;
        2) what="no draft was recorded: it could not be stored, or the start failed (the door said why above)" ;;
        0) what="no draft: the caller declined or left, time ran out, or the sysop's F8 (the door's end line above says which)" ;;
        157) what="no draft: the line hung up" ;;
        *) what="no draft" ;;
    esac
fi
echo "quill ended with status $status: $what"
