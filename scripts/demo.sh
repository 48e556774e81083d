#!/usr/bin/env bash
# Sets everything up and starts the tool against the virtual tester.
set -euo pipefail
echo "demo: the window program arrives with the main panel; nothing to start yet." >&2
exit 1
