#!/bin/bash
# The compose window's memory: the proportional set size (PSS) of the whole process tree
# (the web engine's helper processes included) of the signed-out program in its mail tab,
# with the compose editor open, and 30 s after the window closed; beside a plain
# QWebEngineView holding the same editor page, open and 30 s after its view was deleted.
# Medians of three runs each, interleaved. Needs an X server of its own and xdotool:
#   DISPLAY=:NN QTWEBENGINE_DISABLE_SANDBOX=1 bench/compose_memory.sh <build folder>
# (the sandbox line only as root). The limits: 250 MB open, 120 MB after closing.
set -u
build=$(cd "${1:?the build folder}" && pwd)
# QUORIN_BENCH_PROGRAM=<another build's Quorin> measures that build instead.
program=${QUORIN_BENCH_PROGRAM:-$build/bundle/Quorin}
plain="$build/bench/quorin_plain_web_page"
page="$build/app/features/mail/ui/html_editor/summernote-no-plugins.html"
runs=${RUNS:-3}
for tool in xdotool dbus-run-session; do
  command -v $tool > /dev/null || { echo "$tool is needed" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY must name an X server of its own" >&2; exit 2; }

# The process and all its descendants.
tree() {
  local pids="$1" queue="$1" next p
  while [ -n "$queue" ]; do
    next=""
    for p in $queue; do next="$next $(cat /proc/$p/task/*/children 2>/dev/null)"; done
    queue=$(echo $next)
    pids="$pids $queue"
  done
  echo $pids
}

# PSS of the tree, in MB.
pss() {
  local total=0 p v
  for p in $(tree "$1"); do
    v=$(awk '/^Pss:/{print $2}' /proc/$p/smaps_rollup 2>/dev/null)
    [ -n "$v" ] && total=$((total + v))
  done
  echo $((total / 1024))
}

# The child of `parent` (a dbus-run-session) named `name`.
childNamed() {
  local parent=$1 name=$2 p
  for _ in $(seq 100); do
    for p in $(cat /proc/$parent/task/*/children 2>/dev/null); do
      [ "$(cat /proc/$p/comm 2>/dev/null)" = "$name" ] && { echo $p; return; }
    done
    sleep 0.1
  done
}

# Whether a renderer runs in the tree (a web page is open).
renderers() {
  local n=0 p
  for p in $(tree "$1"); do
    tr '\0' ' ' < /proc/$p/cmdline 2>/dev/null | grep -q -- '--type=renderer' && n=$((n + 1))
  done
  echo $n
}

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}'; }

programRun() {
  local home; home=$(mktemp -d /tmp/quorin-compose-memory-XXXXXX)
  mkdir -p -m700 "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache dbus-run-session -- "$program" > "$home/log" 2>&1 &
  local session=$!
  local app; app=$(childNamed $session Quorin)
  local window=""
  for _ in $(seq 200); do
    window=$(xdotool search --pid "$app" --onlyvisible --name Quorin 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 8
  xdotool key --window "$window" Escape; sleep 1
  xdotool key --window "$window" ctrl+3; sleep 4
  local before; before=$(pss $app)
  # The Compose button of the mail list, at its place in the window of a first start.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 483)) $((Y + 63)) click 1
  sleep 8
  local open; open=$(pss $app)
  local pages; pages=$(renderers $app)
  xdotool key Escape
  sleep 30
  local closed; closed=$(pss $app)
  kill $app; wait $session 2>/dev/null
  rm -rf "$home"
  [ "$pages" -ge 1 ] || { echo "the compose editor never opened" >&2; echo "0 0 0"; return; }
  echo "$before $open $closed"
}

plainRun() {
  local home; home=$(mktemp -d /tmp/quorin-compose-memory-XXXXXX)
  mkdir -p -m700 "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run dbus-run-session -- "$plain" "$page" 10 > "$home/log" 2>&1 &
  local session=$!
  local app; app=$(childNamed $session quorin_plain_we)
  sleep 8
  local open; open=$(pss $app)
  sleep 32
  local closed; closed=$(pss $app)
  kill $app; wait $session 2>/dev/null
  rm -rf "$home"
  echo "$open $closed"
}

echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
before=(); open=(); closed=(); plainOpen=(); plainClosed=()
for run in $(seq $runs); do
  read -r b o c <<< "$(programRun)"
  before+=($b); open+=($o); closed+=($c)
  read -r po pc <<< "$(plainRun)"
  plainOpen+=($po); plainClosed+=($pc)
  echo "run $run: program mail tab $b MB, editor open $o MB, 30 s after closing $c MB; plain page $po MB, 30 s after deleting its view $pc MB"
done
mb=$(median "${before[@]}"); mo=$(median "${open[@]}"); mc=$(median "${closed[@]}")
po=$(median "${plainOpen[@]}"); pc=$(median "${plainClosed[@]}")
echo "median: mail tab before Compose $mb MB"
echo "median: editor open $mo MB (limit 250), plain page $po MB, ratio $(awk "BEGIN{printf \"%.2f\", $mo/$po}")"
echo "median: 30 s after closing $mc MB (limit 120), plain page without its view $pc MB, ratio $(awk "BEGIN{printf \"%.2f\", $mc/$pc}")"
