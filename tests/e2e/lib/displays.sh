# Virtual displays for the end-to-end tests and the desktop benchmarks, each with a
# window manager (maximise, full screen, focus and close requests need one).
# Source this file, then call start_single_display and/or start_dual_display;
# stop_displays ends what was started (run it from an EXIT trap).

_dv_display_pids=()
_dv_display_dirs=()

# A display number with neither a socket nor a lock file.
_dv_free_display() {
  local n=$(( $1 + RANDOM % 400 ))
  while [[ -e "/tmp/.X11-unix/X$n" || -e "/tmp/.X$n-lock" ]]; do n=$(( n + 1 )); done
  echo "$n"
}

_dv_wait_socket() {
  local n=$1
  for _ in $(seq 100); do
    [[ -S "/tmp/.X11-unix/X$n" ]] && return 0
    sleep 0.1
  done
  return 1
}

_dv_start_wm() {
  DISPLAY="$1" openbox >/dev/null 2>&1 &
  _dv_display_pids+=($!)
  sleep 0.5
}

# Xvfb, one 1600×900 monitor; exports DISPLAY.
start_single_display() {
  local n
  n=$(_dv_free_display 90)
  Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
  _dv_display_pids+=($!)
  _dv_wait_socket "$n" || { echo "e2e: Xvfb did not start on :$n" >&2; return 1; }
  export DISPLAY=":$n"
  _dv_start_wm "$DISPLAY"
}

# Xorg with the dummy driver, two RandR outputs: DUMMY0 1920×1080 (primary) and
# DUMMY1 1280×1024 on its right. Xvfb shows GTK one monitor only, whatever its
# RandR says. Exports DV_DUAL_DISPLAY.
start_dual_display() {
  local n dir
  n=$(_dv_free_display 500)
  dir=$(mktemp -d /tmp/dv-xorg.XXXXXX)
  _dv_display_dirs+=("$dir")
  cat >"$dir/xorg.conf" <<'EOF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4000 2000
  EndSubSection
EndSection
EOF
  Xorg ":$n" -config "$dir/xorg.conf" -noreset -nolisten tcp -logfile "$dir/xorg.log" >/dev/null 2>&1 &
  _dv_display_pids+=($!)
  _dv_wait_socket "$n" || { echo "e2e: Xorg did not start on :$n (see $dir/xorg.log)" >&2; return 1; }
  local d=":$n" ok=
  for _ in $(seq 50); do
    xrandr -d "$d" >/dev/null 2>&1 && { ok=1; break; }
    sleep 0.1
  done
  [[ -n "$ok" ]] || { echo "e2e: Xorg on $d does not answer" >&2; return 1; }
  xrandr -d "$d" --output DUMMY0 --mode 1920x1080 &&
    xrandr -d "$d" --addmode DUMMY1 1280x1024 &&
    xrandr -d "$d" --output DUMMY1 --mode 1280x1024 --right-of DUMMY0 ||
    { echo "e2e: xrandr could not set the two outputs on $d" >&2; return 1; }
  # A plain query refreshes the monitor list; without it GTK may still see one monitor.
  xrandr -d "$d" >/dev/null
  export DV_DUAL_DISPLAY="$d"
  _dv_start_wm "$d"
}

stop_displays() {
  local i
  # Window managers were started after their servers: stop them first.
  for (( i=${#_dv_display_pids[@]}-1; i>=0; i-- )); do
    kill "${_dv_display_pids[i]}" 2>/dev/null || true
  done
  for i in "${_dv_display_dirs[@]}"; do rm -rf "$i"; done
}
