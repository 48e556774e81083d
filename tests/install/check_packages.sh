#!/usr/bin/env bash
# Checks the three Debian packages that `cpack` made: what each holds (the
# programs, the udev rule, the menu entry, icons and AppStream metadata, the
# example template, the message catalogues, the README, the manual pages, the copyright file and the
# changelog), their control fields (the command line's package pulls in no
# desktop library), the programs' hardening, and lintian's verdict with its
# pedantic tags (nothing at warning level or above).
#
# Usage: check_packages.sh DEB_FOLDER VERSION "PROGRAM..."   (the programs the build made)
set -uo pipefail

folder=$1
version=$2
read -r -a programs <<<"$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
built() { local p; for p in "${programs[@]}"; do [ "$p" = "$1" ] && return 0; done; return 1; }

arch=$(dpkg --print-architecture)
product=$folder/tolvane_${version}_${arch}.deb
cli=$folder/tolvane-cli_${version}_${arch}.deb
tester=$folder/tolvane-tester_${version}_${arch}.deb
expected=("$cli")
built tolvane && expected+=("$product")
built tolvane-tester && expected+=("$tester")
found=$(printf '%s\n' "$folder"/*.deb | sort)
[ "$found" = "$(printf '%s\n' "${expected[@]}" | sort)" ] || fail "packages: expected ${expected[*]}, found $found"

# contents DEB: the files in it, without the leading "./".
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort; }
holds() {  # DEB FILE...
  local deb=$1 file; shift
  for file in "$@"; do
    grep -qx "$file" "$work/$(basename "$deb").list" || fail "$(basename "$deb") lacks /$file"
  done
}
lacks() {  # DEB PATTERN: no file matches
  ! grep -q "$2" "$work/$(basename "$1").list" || fail "$(basename "$1") holds $(grep "$2" "$work/$(basename "$1").list" | head -1)"
}

man=usr/share/man/man1
for deb in "${expected[@]}"; do
  [ -f "$deb" ] || continue
  name=$(dpkg-deb -f "$deb" Package)
  contents "$deb" >"$work/$(basename "$deb").list"
  echo "== $name: $(wc -l <"$work/$(basename "$deb").list") files"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name: version $(dpkg-deb -f "$deb" Version)"
  holds "$deb" "usr/share/doc/$name/copyright" "usr/share/doc/$name/changelog.gz"
  maintainer=$(dpkg-deb -f "$deb" Maintainer)
  [[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] || fail "$name: maintainer '$maintainer'"
  description=$(dpkg-deb -f "$deb" Description)
  while IFS= read -r line; do
    [ "${#line}" -le 80 ] || fail "$name: description line longer than 80: $line"
  done <<<"$description"
done

if [ -f "$cli" ]; then
  holds "$cli" usr/bin/tolvane-cli usr/lib/udev/rules.d/70-tolvane-tester.rules "$man/tolvane-cli.1.gz" \
    usr/share/tolvane/Template4Druckbericht.txt usr/share/doc/tolvane-cli/README.md.gz \
    usr/share/locale/en/LC_MESSAGES/tolvane.mo usr/share/locale/de/LC_MESSAGES/tolvane.mo \
    usr/lib/systemd/catalog/tolvane.catalog usr/share/tolvane/schema/history.schema.json \
    usr/share/bash-completion/completions/tolvane-cli usr/share/zsh/vendor-completions/_tolvane-cli \
    usr/share/fish/vendor_completions.d/tolvane-cli.fish
  lacks "$cli" 'usr/share/doc/tolvane-cli/README.md$\|usr/share/doc/tolvane-cli/schema'
  lacks "$cli" 'bin/tolvane$\|bin/tolvane-tester\|bin/tolvane-demo-folder\|applications\|icons\|metainfo'
  depends=$(dpkg-deb -f "$cli" Depends)
  echo "tolvane-cli Depends: $depends"
  grep -q 'libhidapi-hidraw0' <<<"$depends" || fail "tolvane-cli: Depends lacks libhidapi-hidraw0"
  grep -q 'libsystemd0' <<<"$depends" || fail "tolvane-cli: Depends lacks libsystemd0"
  # A terminal-only machine must not get the desktop with the command line.
  ! grep -qiE 'gtk|wx|libx11|umockdev|tolvane' <<<"$depends" || fail "tolvane-cli: Depends pulls in $depends"
fi
if [ -f "$product" ]; then
  holds "$product" usr/bin/tolvane "$man/tolvane.1.gz" usr/share/applications/tolvane.desktop \
    usr/share/icons/hicolor/scalable/apps/tolvane.svg usr/share/metainfo/org.example.tolvane.metainfo.xml
  for size in 16 22 24 32 48 64 128 256; do
    holds "$product" "usr/share/icons/hicolor/${size}x${size}/apps/tolvane.png"
  done
  lacks "$product" 'bin/tolvane-\|man1/tolvane-\|udev\|usr/share/tolvane/\|usr/share/locale/'
  depends=$(dpkg-deb -f "$product" Depends)
  echo "tolvane Depends: $depends"
  grep -q 'libwxgtk3.2-1' <<<"$depends" || fail "tolvane: Depends lacks libwxgtk3.2-1"
  grep -qF "tolvane-cli (= $version)" <<<"$depends" || fail "tolvane: Depends lacks tolvane-cli (= $version)"
  ! grep -q 'umockdev' <<<"$depends" || fail "tolvane: depends on umockdev"
fi
if [ -f "$tester" ]; then
  holds "$tester" usr/bin/tolvane-tester usr/bin/tolvane-demo-folder "$man/tolvane-tester.1.gz" \
    "$man/tolvane-demo-folder.1.gz"
  lacks "$tester" 'usr/bin/tolvane$\|usr/bin/tolvane-cli\|udev\|applications\|icons\|metainfo'
  depends=$(dpkg-deb -f "$tester" Depends)
  echo "tolvane-tester Depends: $depends"
  for d in umockdev libumockdev0; do
    grep -qE "(^|, )$d( |,|$)" <<<"$depends" || fail "tolvane-tester: Depends lacks $d"
  done
  # A headless test box gets the command line, not the desktop.
  recommends=$(dpkg-deb -f "$tester" Recommends)
  [ "$recommends" = tolvane-cli ] || fail "tolvane-tester: Recommends '$recommends', not tolvane-cli"
fi

# Lintian overrides: only the template's, which is data the programs read
# where lintian expects documentation. The rest is fixed, not overridden.
for deb in "${expected[@]}"; do
  [ -f "$deb" ] || continue
  name=$(dpkg-deb -f "$deb" Package)
  overrides=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/lintian/overrides/$name" 2>/dev/null | grep -v '^#')
  if [ "$name" = tolvane-cli ]; then
    [ "$overrides" = "package-contains-documentation-outside-usr-share-doc [usr/share/tolvane/Template4Druckbericht.txt]" ] \
      || fail "$name: lintian overrides '$overrides'"
  else
    [ -z "$overrides" ] || fail "$name: lintian overrides '$overrides'"
  fi
done

# The changelog: Debian's form, this version on top, compressed without a
# name or time stamp (gzip -n).
for deb in "${expected[@]}"; do
  [ -f "$deb" ] || continue
  name=$(dpkg-deb -f "$deb" Package)
  mkdir -p "$work/$name" && dpkg-deb -x "$deb" "$work/$name"
  changelog=$work/$name/usr/share/doc/$name/changelog.gz
  [ -f "$changelog" ] || continue
  head -c 8 "$changelog" | od -An -tx1 | grep -q '1f 8b 08 00 00 00 00 00' || fail "$name: changelog.gz carries a name or time stamp"
  first=$(zcat "$changelog" | sed -n 1p)
  [[ $first =~ ^tolvane\ \($version\)\ [a-z]+\;\ urgency= ]] || fail "$name: changelog starts '$first'"
done

echo "== hardening"
# Each program as packaged (stripped): stack protector, fortified calls,
# read-only relocations bound at start-up, position-independent. Not the
# processor's control-flow protection, which Debian 12's dpkg-buildflags does
# not ask for either (hardening-check reports stack clash protection only as
# unknown, which passes).
if command -v hardening-check >/dev/null; then
  for deb in "${expected[@]}"; do
    [ -f "$deb" ] || continue
    name=$(dpkg-deb -f "$deb" Package)
    for program in "$work/$name"/usr/bin/*; do
      hardening-check --nocfprotection "$program" >"$work/hardening.txt" 2>&1 || { cat "$work/hardening.txt"; fail "$(basename "$program") is not hardened"; }
    done
  done
else
  fail "hardening-check is missing (devscripts; scripts/setup.sh installs it)"
fi

echo "== no build path, no .comment"
# Neither CODE_FILE nor anything else in the packaged programs names the
# folder they were built in (-ffile-prefix-map); stripped as dh_strip does.
sources=$(cd "$(dirname "$0")/../.." && pwd)
for deb in "${expected[@]}"; do
  [ -f "$deb" ] || continue
  name=$(dpkg-deb -f "$deb" Package)
  for program in "$work/$name"/usr/bin/*; do
    found=$(strings -a "$program" | grep -F "$sources")
    [ -z "$found" ] || fail "$(basename "$program") names the build's folder: $found"
    sections=$(readelf -S "$program")
    ! grep -qF ' .comment' <<<"$sections" || fail "$(basename "$program") keeps its .comment section"
  done
done
# A build with debug information makes a -dbgsym package per package, whose
# debug file matches the program's build id.
for ddeb in "$folder"/*-dbgsym_*.ddeb; do
  [ -f "$ddeb" ] || continue
  name=$(dpkg-deb -f "$ddeb" Package)
  base=${name%-dbgsym}
  listing=$(dpkg-deb -c "$ddeb")
  for program in "$work/$base"/usr/bin/*; do
    id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
    grep -qF "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$listing" \
      || fail "$name has no debug file for $(basename "$program") (build id $id)"
  done
done

echo "== AppStream metadata"
metainfo=$work/tolvane/usr/share/metainfo/org.example.tolvane.metainfo.xml
if [ -f "$metainfo" ]; then
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects the metadata"
  grep -qF '<modalias>usb:vEB03p0360d*</modalias>' "$metainfo" || fail "the metadata lacks the tester's modalias"
  grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata has no default screenshot"
  for picture in $(sed -n 's|.*<image>https://tolvane.example.org/\(docs/[^<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -f "$sources/$picture" ] || fail "the metadata shows $picture, which is not in the sources"
  done
  launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
  [ -f "$work/tolvane/usr/share/applications/$launchable" ] || fail "the metadata launches '$launchable', not a packaged entry"
fi

echo "== lintian (with the pedantic tags)"
if command -v lintian >/dev/null; then
  for deb in "${expected[@]}"; do
    [ -f "$deb" ] || continue
    # -EvIL +pedantic: every tag, experimental and pedantic ones included;
    # the packages' own overrides say why a pedantic tag stays.
    lintian -EvIL +pedantic --fail-on warning "$deb" >"$work/lintian.txt" 2>&1
    status=$?
    grep -v '^N: ' "$work/lintian.txt"
    [ $status -eq 0 ] || fail "lintian reports warnings or errors for $(basename "$deb")"
  done
else
  fail "lintian is missing (scripts/setup.sh installs it)"
fi

if ((failures)); then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "packages: all checks passed"
