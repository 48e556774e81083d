#!/usr/bin/env bash
# Runs the commands of README.md's "Installing for real use" block as they are
# written there (read from the README, so the two cannot drift apart), checks
# the packages they make (contents, control fields, lintian), installs them
# and runs the installed programs. Run as root on Debian 12, from anywhere;
# part of scripts/test.sh.
#
# As root the README's "sudo " is left out (sudo may not be installed); apt
# is told to answer its question itself, as a user at a terminal would.
# Packages installed here are removed again unless they were installed before.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$(mktemp -d)
remove=()
cleanup() {
  if ((${#remove[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${remove[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

heading='## Installing for real use'
mapfile -t commands < <(awk -v heading="$heading" '
  $0 == heading { found = 1; next }
  found && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' README.md)
if ((${#commands[@]} == 0)); then
  echo "readme_install: no command block under '$heading' in README.md" >&2
  exit 1
fi

version=$(sed -n 's/^project(Tolvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=(tolvane tolvane-cli tolvane-tester)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    remove+=("$p")
  fi
done

printf 'Assume-Yes "true";\n' >"$work/apt.conf"
for line in "${commands[@]}"; do
  command=$(sed -E 's/[[:space:]]+#.*$//' <<<"$line")
  [ -n "$command" ] || continue
  if [ "$(id -u)" -eq 0 ]; then
    command=${command#sudo }
  fi
  echo "\$ $command"
  # The build's own output is kept: a warning in a release build fails the step.
  APT_CONFIG=$work/apt.conf bash -euo pipefail -c "$command" 2>&1 </dev/null | tee -a "$work/output.log"
done
if grep -n 'warning:' "$work/output.log" >&2; then
  echo "readme_install: the release build printed warnings" >&2
  exit 1
fi

build=$(sed -n 's/^cmake -S \. -B \([^ ]*\) .*/\1/p' <<<"$(printf '%s\n' "${commands[@]}")")
programs="tolvane tolvane-cli tolvane-tester tolvane-demo-folder"
bash tests/install/check_packages.sh "$build" "$version" "$programs"

echo "== the installed programs"
failures=0
for program in $programs; do
  answer=$("/usr/bin/$program" --version </dev/null) || true
  if [ "$answer" != "$program $version" ]; then
    echo "FAIL: /usr/bin/$program --version says '$answer'" >&2
    failures=$((failures + 1))
  fi
done
# Each help is read whole before it is looked at: a reader that stops early
# (head, grep -q) would end the program by SIGPIPE, which pipefail counts.
help=$(/usr/bin/tolvane-cli --help </dev/null) || { echo "FAIL: tolvane-cli --help" >&2; failures=$((failures + 1)); }
sed -n 1,3p <<<"$help"
help=$(/usr/bin/tolvane --help </dev/null) || true
grep -q '^Usage: tolvane ' <<<"$help" || { echo "FAIL: tolvane --help" >&2; failures=$((failures + 1)); }
bash tests/install/check_languages.sh /usr/bin tolvane || failures=$((failures + 1))
[ -f /usr/lib/udev/rules.d/70-tolvane-tester.rules ] || { echo "FAIL: no udev rule" >&2; failures=$((failures + 1)); }
man -w tolvane-cli >/dev/null 2>&1 || [ -f /usr/share/man/man1/tolvane-cli.1.gz ] \
  || { echo "FAIL: no manual page tolvane-cli(1)" >&2; failures=$((failures + 1)); }
# systemd's package trigger has read the catalog: journalctl explains a
# service record.
catalog=$(journalctl --list-catalog 9d25b0746e2d4ea5b83df53b634dea39 2>&1) || true
grep -q '^9d25b0746e2d4ea5b83df53b634dea39 tolvane: ' <<<"$catalog" \
  || { echo "FAIL: journalctl --list-catalog 9d25b0746e2d4ea5b83df53b634dea39: $catalog" >&2; failures=$((failures + 1)); }
for file in /usr/share/bash-completion/completions/tolvane-cli /usr/share/zsh/vendor-completions/_tolvane-cli \
  /usr/share/fish/vendor_completions.d/tolvane-cli.fish /usr/share/tolvane/schema/history.schema.json; do
  [ -f "$file" ] || { echo "FAIL: not installed: $file" >&2; failures=$((failures + 1)); }
done
# The installed manual page shows the whole SYNOPSIS: every command.
shown=$(MANWIDTH=200 man -l /usr/share/man/man1/tolvane-cli.1.gz 2>/dev/null) || true
synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$shown")
for words in 'COMMAND [ARGS]' 'tolvane-cli list' 'tolvane-cli status' 'tolvane-cli update' 'tolvane-cli read-log' \
  'tolvane-cli report' 'tolvane-cli check' 'tolvane-cli history'; do
  grep -qF -- "$words" <<<"$synopsis" || { echo "FAIL: man -l tolvane-cli.1.gz: the SYNOPSIS lacks '$words'" >&2; failures=$((failures + 1)); }
done
# No installed program names the folder it was built in.
for program in $programs; do
  found=$(strings -a "/usr/bin/$program" | grep -F "$root") || true
  [ -z "$found" ] || { echo "FAIL: /usr/bin/$program names $found" >&2; failures=$((failures + 1)); }
done
((failures == 0)) || exit 1
echo "readme_install: the README's commands built, packaged and installed a working tolvane $version"
