#!/usr/bin/env bash
# The demo: installs what is missing, builds, writes a sample firmware folder
# and starts the real tolvane among virtual testers (tolvane-tester), so the
# technician's whole day can be tried:
#   - the status line finds the tester ("Verbindung hergestellt"), the versions
#     of tester and folder appear side by side;
#   - tick "Auto mode": bootloader, program and the thirteen flash modules are
#     brought up to the folder's versions, the three progress rows move;
#   - "Lesen Log" saves the tester's service log into a .log file of your choice;
#   - "Druckbericht" builds a report in the firmware folder and opens it.
#   Each clears the tester's log; the demo's tester gets new entries at once
#   (--log-again), so both buttons work in either order, again and again.
# The demo keeps its own settings (build/demo/config), not yours.
#
# Run as root on Debian 12 from a desktop session (DISPLAY must be set).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${DISPLAY:-}" ]; then
  echo "demo: no display (DISPLAY is empty). The demo opens a window: run it from a desktop session," >&2
  echo "      or try 'xvfb-run bash scripts/demo.sh' to run it unseen, or 'bash scripts/screenshot.sh' for a picture." >&2
  exit 1
fi

bash scripts/setup.sh
cmake -S "$root" -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tolvane tolvane-tester tolvane-demo-folder

demo=$root/build/demo
firmware=$demo/firmware
trust=$demo/pki
rm -rf "$firmware" "$trust"
# Signed, as a vendor ships it: the demo's certificate is the one trusted.
tester_log=$(build/tester/tolvane-demo-folder --sign "$trust" "$firmware" "$root/build/app/wx")
export TOLVANE_PKI_DIR=$trust

export XDG_CONFIG_HOME=$demo/config
export XDG_STATE_HOME=$demo/state  # the demo's service history stays with the demo
export TOLVANE_JOURNAL=0           # and out of the machine's journal
mkdir -p "$XDG_CONFIG_HOME/tolvane"
printf '[paths]\nFirmFileFolder=%s\n' "$firmware" >"$XDG_CONFIG_HOME/tolvane/tolvane.INI"

echo "demo: firmware folder $firmware (signed; trusted certificate in $trust)"
echo "demo: starting tolvane with a virtual tester (serial 4711, hardware 6, bootloader 2.50, modules 1.00)"
cd "$demo"
exec "$root/build/tester/tolvane-tester" --catalog "$firmware" --log "$tester_log" --log-again -- "$root/build/app/wx/tolvane"
