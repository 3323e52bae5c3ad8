# Sourced by the tool scripts: a command that fails ends the script with one line on stderr
# naming the script, the command and its status, and what to do about it. A script sets
# qv_hint before each step whose failure wants a more precise advice than the default. When
# one tool script runs another, only the outer one adds that line.
qv_script=${qv_script:-$(basename "$0")}
qv_hint="the messages above say why; mend that and run $qv_script again"
qv_report_failure() {
  local status=$1 cmd=$2
  # A failing subshell is reported once, by the script that ran it.
  if [ "$BASH_SUBSHELL" -eq 0 ] && [ "${QV_TOOL_DEPTH:-1}" -le 1 ]; then
    echo "$qv_script: '$cmd' failed (status $status); $qv_hint" >&2
  fi
  exit "$status"
}
if [ -z "${qv_failure_sourced:-}" ]; then
  qv_failure_sourced=1
  export QV_TOOL_DEPTH=$(( ${QV_TOOL_DEPTH:-0} + 1 ))
fi
set -E
trap 'qv_report_failure $? "$BASH_COMMAND"' ERR
# The first steps of the scripts that build and run: the packages, then the build; each failure
# says what to do about it.
qv_set_up() {  # qv_set_up [setup.sh's arguments]
  qv_hint="installing the packages failed; see apt's messages above, then run tools/$qv_script again"
  "$root/tools/setup.sh" "$@"
}
qv_build() {  # qv_build build.sh's arguments
  qv_hint="the build failed; mend the errors above and run tools/$qv_script again"
  "$root/tools/build.sh" "$@"
}
