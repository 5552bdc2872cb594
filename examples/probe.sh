#!/bin/sh
# probe.sh DROPDIR -- COMMAND [ARGUMENTS]
#
# For a first call under a new BBS: let the BBS start this script in front of
# the door's own command line. It records what the BBS gives the door (the
# working directory, the arguments, the open descriptors, the environment) and
# a copy of the drop-file directory, which some BBSes delete when the door
# ends, into /tmp/quill-probe-PID, then runs the command. Take it out again
# once the setup is known.
if [ $# -lt 3 ] || [ "$2" != -- ]; then
    echo "usage: $0 DROPDIR -- COMMAND [ARGUMENTS]" >&2
    exit 2
fi
out=/tmp/quill-probe-$$
mkdir -m 700 "$out" || exit 2
# The descriptors are listed before anything is redirected, so that they are
# the ones the BBS gave (the pipe that reads the listing shows as well).
descriptors=$(ls -l /proc/$$/fd/ 2>&1)
log=$out/start.txt
{
    echo "working directory: $(pwd)"
    echo "arguments: $*"
    echo "descriptors:"
    echo "$descriptors"
    echo "environment:"
    env | sort
} >"$log"
cp -a "$1" "$out/dropdir" 2>>"$log"
echo "probe.sh: what the BBS gave the door is in $out" >&2
shift 2
exec "$@"
