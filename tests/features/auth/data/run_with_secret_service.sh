#!/bin/sh
# Runs a test command in a private home: "keyring" with an unlocked gnome-keyring on a
# private session bus, "none" with no session bus at all. Exits 77 (skipped) when the
# tools for "keyring" are missing.
set -eu
mode=$1
shift

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY XDG_CURRENT_DESKTOP

case "$mode" in
keyring)
  if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "dbus-run-session or gnome-keyring-daemon is missing" >&2
    exit 77
  fi
  export QUORIN_SECRET_STORE_EXPECT=keyring
  exec dbus-run-session -- sh -c \
    'printf %s quorin-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' sh "$@"
  ;;
none)
  unset DBUS_SESSION_BUS_ADDRESS
  export QUORIN_SECRET_STORE_EXPECT=none
  exec "$@"
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac
