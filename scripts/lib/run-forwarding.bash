# Sourced by the scripts that run a command in a session of their own
# (test-env, session-bus, desktop-session, window-manager-session).
#
# run_forwarding command [args...] runs the command in a process group of its
# own and waits for it. SIGTERM, SIGINT or SIGHUP sent to the script goes on to
# that whole group, the command and what it started (a bus, a display, a
# window manager), and the script goes on only once the command has ended, so
# that its own clean-up comes after theirs. Returns the command's status.
# SIGHUP (the script's terminal closed) goes on as SIGTERM: the servers of a
# session take SIGHUP as "read your configuration again" and stay (the X
# server starts afresh, the bus daemon reloads), where the terminal's closing
# means the session ends.
run_forwarding() {
  local status
  # A job started with job control on gets a process group of its own and
  # keeps SIGINT, which a background job of a script would ignore.
  set -m
  "$@" &
  _forwarding_child=$!
  set +m
  trap '_forward TERM' TERM
  trap '_forward INT' INT
  trap '_forward TERM' HUP
  while :; do
    status=0
    wait "$_forwarding_child" || status=$?
    # A signal caught above ends the wait early: wait again until the command has ended.
    kill -0 "$_forwarding_child" 2>/dev/null || break
  done
  trap - TERM INT HUP
  if [ -n "${_forwarded:-}" ]; then
    # The rest of the group (a bus the command started) may still be on its way out.
    for _ in $(seq 1 100); do
      kill -0 -- "-$_forwarding_child" 2>/dev/null || break
      sleep 0.05
    done
  fi
  return $status
}

_forward() {
  _forwarded=1
  kill -"$1" -- "-$_forwarding_child" 2>/dev/null || true
}
