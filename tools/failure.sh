# Sourced by the tool scripts: a command that fails ends the script with one line on stderr
# naming the script, the command and its status, and what to do about it. A script sets
# qv_hint before each step whose failure wants a more precise advice than the default.
qv_script=${qv_script:-$(basename "$0")}
qv_hint="the messages above say why; mend that and run $qv_script again"
qv_report_failure() {
  local status=$1 cmd=$2
  # A failing subshell is reported once, by the script that ran it.
  [ "$BASH_SUBSHELL" -gt 0 ] && exit "$status"
  echo "$qv_script: '$cmd' failed (status $status); $qv_hint" >&2
  exit "$status"
}
set -E
trap 'qv_report_failure $? "$BASH_COMMAND"' ERR
