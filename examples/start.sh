#!/bin/sh
# start.sh NODE [arguments for quill]
#
# Starts QUILL for one node, for BBS software that gives its door command the
# node number. It runs the door in the door directory (QUILL.CFG and the
# screen files), points it at the node's own drop-file directory, tells it
# the node, and appends what the door tells the sysop to a file. Further
# arguments go on to quill: "start.sh 1 --check" checks node 1's setup (and
# prints to the terminal) instead of running the door; "start.sh 1 /D" is a
# dry run.
#
# Set the directories below for your board, here or in the environment the
# BBS gives the script. Line 1 of QUILL.CFG must read %QUILL_BBSDIR%.
: "${DOOR_DIR:=/bbs/doors/quill}"      # QUILL.CFG and the screen files
: "${DROP_ROOT:=/bbs/nodes}"            # node N's drop files are in $DROP_ROOT/N
: "${ERROR_LOG:=$DOOR_DIR/quill.err}"  # the door's notes to the sysop
: "${QUILL:=quill}"                     # the door, on PATH or by its full path

case $1 in
'' | *[!0-9]*)
    echo "usage: $0 NODE [arguments for quill]" >&2
    exit 2
    ;;
esac
node=$1
shift
cd "$DOOR_DIR" || exit 2
QUILL_BBSDIR=$DROP_ROOT/$node
QUILL_NODE=$node
export QUILL_BBSDIR QUILL_NODE

# exec: the BBS waits for the door itself, so a hang-up reaches the door and
# its exit status reaches the BBS, not a shell's.
for arg; do
    [ "$arg" = --check ] && exec "$QUILL" QUILL.CFG "$@"
done
exec "$QUILL" QUILL.CFG "$@" 2>>"$ERROR_LOG"
