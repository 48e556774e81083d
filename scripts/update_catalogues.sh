#!/usr/bin/env bash
# Brings po/tolvane.pot up to date with the texts marked in the sources
# (common/Translatable.h: N_, Tr, TrPlural) and merges it into every po/*.po;
# new texts then wait in the .po files, untranslated, for their translation.
# With --check changes nothing and fails when the catalogues are not current:
# a marked text missing from tolvane.pot or a text there that no source marks,
# or a catalogue that does not translate every text (the test
# catalogues_current runs this).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
check=0
[ "${1:-}" = "--check" ] && check=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The product's folders; tests and the virtual tester show no technician a text.
find common device status firmware servicelog history service app cli -name '*.cpp' -o -name '*.h' | LC_ALL=C sort > "$work/files"
xgettext --from-code=UTF-8 --language=C++ --keyword --keyword=N_ --keyword=Tr --keyword=TrPlural:1,2 \
  --package-name=tolvane --msgid-bugs-address=maintainers@tolvane.example.org \
  --no-location --sort-output --files-from="$work/files" -o "$work/tolvane.pot"

if ((check == 0)); then
  # Only a change of the texts makes a new tolvane.pot, not the time of the run.
  undated() { grep -v '^"POT-Creation-Date:' "$1"; }
  if ! cmp -s <(undated "$work/tolvane.pot") <(undated po/tolvane.pot); then
    cp "$work/tolvane.pot" po/tolvane.pot
  fi
  for po in po/*.po; do
    msgmerge --quiet --update --backup=none --no-location --sort-output "$po" po/tolvane.pot
  done
  exit 0
fi

failed=0
if ! msgcmp --use-untranslated po/tolvane.pot "$work/tolvane.pot" >/dev/null 2>"$work/missing" ||
   ! msgcmp --use-untranslated "$work/tolvane.pot" po/tolvane.pot >/dev/null 2>"$work/stale"; then
  echo "po/tolvane.pot is not current (run scripts/update_catalogues.sh):" >&2
  cat "$work/missing" "$work/stale" >&2
  failed=1
fi
for po in po/*.po; do
  if ! msgcmp "$po" po/tolvane.pot 2>"$work/untranslated"; then
    echo "$po does not translate every text of po/tolvane.pot:" >&2
    cat "$work/untranslated" >&2
    failed=1
  fi
  statistics=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || { echo "$po: $statistics" >&2; failed=1; }
  case "$statistics" in
    *untranslated* | *fuzzy*) echo "$po: $statistics" >&2; failed=1 ;;
  esac
  echo "$po: $statistics"
done
exit "$failed"
