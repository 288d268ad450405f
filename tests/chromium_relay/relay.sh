# The Chromium relay for the Windows program under Wine, sourced by the
# Windows test and bench scripts after scripts/wine_session.sh: the Edge
# stand-in registered as msedge.exe, and one helper (relay_helper.mjs) per
# browser start, reached through a loopback port with a fresh token.
relay_exe="$build/tests/chromium_relay/msedge.exe"
relay_windows_path() { echo "Z:${relay_exe//\//\\}"; }

# Why the relay cannot run here, or nothing.
relay_skip_reason() {
  [[ -x /usr/bin/chromium ]] || { echo "no /usr/bin/chromium"; return; }
  command -v node >/dev/null 2>&1 || { echo "no node"; return; }
  command -v winepath >/dev/null 2>&1 || { echo "no winepath"; return; }
  [[ -f "$relay_exe" ]] || echo "no $relay_exe"
}

# The system Chromium's version (four numbers).
chromium_version() { /usr/bin/chromium --version 2>/dev/null | grep -oE '[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' | head -1; }

register_relay() { "$wine" reg add "$edge_key" /ve /d "$(relay_windows_path)" /f >/dev/null 2>&1; }

# Starts a helper that waits for one stand-in; its files (port, Chromium's
# output, with "trace" as $2 the decoded messages) go to the folder given. Sets relay_pid and exports the port and
# token the stand-in reads from its environment (the shell passes its own on).
start_relay() {
  local folder=$1 trace=()
  [[ "${2:-}" == trace ]] && trace=(--trace="$folder/devtools.trace")
  mkdir -p "$folder" && rm -f "$folder/relay.port"
  QUILLORA_RELAY_TOKEN=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  export QUILLORA_RELAY_TOKEN
  node "$root/tests/chromium_relay/relay_helper.mjs" --port-file="$folder/relay.port" \
    --browser-log="$folder/chromium.log" --wait=180 "${trace[@]}" 2>>"$folder/relay.log" &
  relay_pid=$!
  for _ in $(seq 200); do
    [[ -s "$folder/relay.port" ]] && break
    kill -0 "$relay_pid" 2>/dev/null || break
    sleep 0.05
  done
  QUILLORA_RELAY_PORT=$(tr -dc 0-9 <"$folder/relay.port" 2>/dev/null)
  export QUILLORA_RELAY_PORT
  [[ -n "$QUILLORA_RELAY_PORT" ]]
}

# Waits (up to 20 s) for the helper to end with its browser; ends it and
# fails when it does not.
end_relay() {
  for _ in $(seq 400); do
    kill -0 "$relay_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$relay_pid" 2>/dev/null; then
    kill "$relay_pid" 2>/dev/null
    wait "$relay_pid" 2>/dev/null
    return 1
  fi
  wait "$relay_pid" 2>/dev/null
  return 0
}

# Live (not zombie) processes whose command line has the text, one a line.
live_with() { ps -eo stat=,pid=,args= | awk '$1 !~ /^Z/' | grep -F -- "$1" | grep -v -e grep -e awk; }
# The stand-in, Chromium's processes on a data folder in the prefix, and
# any process that names a helper's own folder (Chromium's crash handler).
relay_left() {
  live_with "$(relay_windows_path)"
  live_with "--user-data-dir=$WINEPREFIX/"
  live_with "/quillora-relay-"
}
