#!/usr/bin/env bash
# The installed programs in the technician's language: under en_US.UTF-8 and
# de_DE.UTF-8 (and the C locale, the texts as written) the command line's
# usage error, its status table without a tester and its help, and the window
# program's help and refusal, each in one language. They read their
# catalogues from ../share/locale beside their folder, as installed.
#
# Usage: check_languages.sh BIN_FOLDER [tolvane]   (tolvane: the window program is there too)
set -uo pipefail

bin=$1
window=${2:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for locale in en_US.UTF-8 de_DE.UTF-8; do
  locale -a | grep -qix "${locale/UTF-8/utf8}" || fail "no $locale locale (scripts/setup.sh generates it)"
done

# run LOCALE PROGRAM ARGUMENT...: its standard output and error, in that locale only.
run() {
  local locale=$1; shift
  env -u LC_ALL -u LC_MESSAGES -u LANGUAGE -u DISPLAY -u WAYLAND_DISPLAY LANG="$locale" \
    XDG_CONFIG_HOME=/nonexistent TOLVANE_JOURNAL=0 "$@" </dev/null 2>&1
}
# expect LOCALE WHAT OUTPUT WANTED FOREIGN: OUTPUT holds WANTED and none of
# the words of FOREIGN (an extended regular expression).
expect() {
  grep -qF -- "$4" <<<"$3" || fail "$1: $2: wanted '$4' in: $3"
  [ -z "$5" ] || ! grep -qE -- "$5" <<<"$3" || fail "$1: $2: another language in: $3"
}

english_words='Usage|unknown option|Not connected|Unknown|Folder:|(^| )older( |$)'
german_words='Aufruf|unbekannte|Nicht verbunden|Unbekannt|Ordner:|älter'
# locale | the refusal of --bogus | the status line | the help's start | the other language's words
for case in "C|unknown option '--bogus'|Status:     Nicht verbunden|Usage: tolvane-cli |" \
            "en_US.UTF-8|unknown option '--bogus'|Status:     Not connected|Usage: tolvane-cli |$german_words" \
            "de_DE.UTF-8|unbekannte Option '--bogus'|Status:     Nicht verbunden|Aufruf: tolvane-cli |$english_words"; do
  IFS='|' read -r locale refused status usage foreign <<<"$case"
  expect "$locale" "tolvane-cli --bogus" "$(run "$locale" "$bin/tolvane-cli" --bogus)" "$refused" "$foreign"
  expect "$locale" "tolvane-cli status" "$(run "$locale" "$bin/tolvane-cli" --folder /nonexistent --quiet status)" \
    "$status" "$foreign"
  expect "$locale" "tolvane-cli --help" "$(run "$locale" "$bin/tolvane-cli" --help | sed -n 1p)" "$usage" "$foreign"
  if [ -n "$window" ]; then
    expect "$locale" "tolvane --help" "$(run "$locale" "$bin/tolvane" --help | sed -n 1p)" "${usage/-cli/}" "$foreign"
    expect "$locale" "tolvane --bogus" "$(run "$locale" "$bin/tolvane" --bogus)" "${refused}" "$foreign"
  fi
done

if ((failures)); then
  echo "$failures language check(s) failed" >&2
  exit 1
fi
echo "languages: the installed programs speak each locale's language"
