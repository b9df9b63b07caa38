#!/bin/sh
# Runs penwick in a tmux pane as a user would from a shell: keeps the
# terminal modes from before and after, says the exit status, offers a
# shell to type into, and ends the pane with penwick's status.
# usage: pane_run.sh FOLDER PROGRAM [ARGUMENT...]
folder=$1
shift
stty -g >"$folder/modes-before"
echo "shell before penwick"
# exec keeps the process id, so the test can signal penwick itself. The
# shell outlives a terminal that goes away, so the status is kept even
# then: it catches the hang-up (caught, not ignored, so penwick starts
# with the default and is not kept from ending by it).
trap ':' HUP
sh -c 'echo $$ >"$0/pid"; exec "$@"' "$folder" "$@"
status=$?
echo "$status" >"$folder/status"
trap - HUP
stty -g >"$folder/modes-after"
echo "penwick ended with status $status"
PS1='$ ' sh -i
exit "$status"
