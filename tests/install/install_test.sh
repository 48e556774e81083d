#!/usr/bin/env bash
# Installs the build into a staging folder and builds the Debian packages, then
# checks what a Linux system would get: the programs, the udev rule where udev
# reads it, the desktop entry and its icon, and packages that hold exactly the
# staged tree between them (check_packages.sh checks each one).
#
# Usage: install_test.sh BUILD_DIR VERSION "PROGRAM..."   (the programs this build made)
set -uo pipefail

build=$1
version=$2
read -r -a programs <<<"$3"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
need() { [ -e "$stage/$1" ] || fail "not installed: /$1"; }

rule=usr/lib/udev/rules.d/70-tolvane-tester.rules
entry=usr/share/applications/tolvane.desktop
icons=usr/share/icons/hicolor

echo "== cmake --install into a staging folder"
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "cmake --install"; exit 1; }

for p in "${programs[@]}"; do
  need "usr/bin/$p"
  [ -x "$stage/usr/bin/$p" ] || fail "/usr/bin/$p is not executable"
done
need "$rule"
need usr/share/tolvane/Template4Druckbericht.txt
need usr/share/doc/tolvane-cli/README.md.gz
for schema in list list-watch status check history history-record update-lines; do
  need "usr/share/tolvane/schema/$schema.schema.json"
done
need usr/lib/systemd/catalog/tolvane.catalog
need usr/share/bash-completion/completions/tolvane-cli
need usr/share/zsh/vendor-completions/_tolvane-cli
need usr/share/fish/vendor_completions.d/tolvane-cli.fish
# The menu entry and the icons come with the window program.
window=no
for p in "${programs[@]}"; do [ "$p" = tolvane ] && window=yes; done
if [ $window = yes ]; then
  need "$entry"
  need "$icons/scalable/apps/tolvane.svg"
  for size in 16 22 24 32 48 64 128 256; do
    png=$icons/${size}x${size}/apps/tolvane.png
    need "$png"
    # A theme folder holds pictures of its own size only.
    if [ -e "$stage/$png" ] && command -v identify >/dev/null; then
      [ "$(identify -format '%wx%h' "$stage/$png")" = "${size}x${size}" ] || fail "$png is not ${size}x${size}"
    fi
  done
else
  [ ! -e "$stage/$entry" ] || fail "a menu entry without the window program"
fi
# Only /usr: a package must not write to /usr/local, and nothing outside it
# but the administrator's trust folder for signed firmware, empty but for its README.
outside=$(cd "$stage" && find . -mindepth 1 -maxdepth 1 ! -name usr ! -name etc)
[ -z "$outside" ] || fail "installed outside /usr: $outside"
in_etc=$(cd "$stage" && find etc -type f 2>/dev/null)
[ "$in_etc" = "etc/pki/tolvane/README" ] || fail "below /etc, only the trust folder's README: $in_etc"
[ ! -e "$stage/usr/local" ] || fail "installed under /usr/local: $(cd "$stage" && find usr/local -type f)"

if [ $window = yes ] && [ -e "$stage/$entry" ]; then
  echo "== desktop entry"
  desktop-file-validate "$stage/$entry" || fail "desktop-file-validate rejects the entry"
  grep -qx 'Terminal=false' "$stage/$entry" || fail "the entry asks for a terminal"
  # It and each of its actions (the bench) start an installed program, and it
  # names an installed icon.
  while read -r exec_name; do
    [ -x "$stage/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
  done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$stage/$entry")
  grep -qx 'Exec=tolvane --bench' "$stage/$entry" || fail "no action starts the bench"
  icon_name=$(sed -n 's/^Icon=//p' "$stage/$entry")
  [ -e "$stage/$icons/scalable/apps/$icon_name.svg" ] || fail "Icon=$icon_name is not an installed icon"
fi

echo "== no build path in the programs"
# Neither the journal's CODE_FILE nor the debug information names the folder
# the programs were built in (-ffile-prefix-map).
source_folder=$(cd "$here/../.." && pwd)
build_folder=$(cd "$build" && pwd)
for p in "${programs[@]}"; do
  found=$(strings -a "$stage/usr/bin/$p" | grep -F -e "$source_folder" -e "$build_folder")
  [ -z "$found" ] || fail "/usr/bin/$p names the build's folders: $found"
done

echo "== journal catalog"
# As systemd's package trigger would: the catalog database of the staged tree
# knows the service record's MESSAGE_ID, in English and in German.
# A root of its own, so the staged tree stays as installed.
catalog_id=9d25b0746e2d4ea5b83df53b634dea39
catalog_root=$work/catalog-root
mkdir -p "$catalog_root/usr/lib/systemd/catalog"
cp "$stage/usr/lib/systemd/catalog/tolvane.catalog" "$catalog_root/usr/lib/systemd/catalog/"
if journalctl --root="$catalog_root" --update-catalog 2>"$work/catalog.log"; then
  listed=$(journalctl --root="$catalog_root" --list-catalog "$catalog_id" 2>&1)
  grep -q "^$catalog_id tolvane: " <<<"$listed" || fail "journalctl --list-catalog $catalog_id: '$listed'"
  german=$(LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 journalctl --root="$catalog_root" --dump-catalog "$catalog_id" 2>&1)
  grep -q '^Subject: Servicevorgang' <<<"$german" || fail "the catalog has no German entry: '$german'"
else
  fail "journalctl --update-catalog rejects the catalog: $(cat "$work/catalog.log")"
fi

echo "== udev rule"
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify --no-summary "$stage/$rule" || fail "udevadm verify rejects the rule"
else
  echo "(udevadm without verify: syntax check)"
  python3 "$here/check_udev_rule.py" --self-test || fail "the rule checker misjudges its own cases"
  python3 "$here/check_udev_rule.py" "$stage/$rule" || fail "the rule's syntax"
fi
# What the rule must say: the tester's hidraw node, for the user at the seat.
body=$(grep -v '^[[:space:]]*#' "$stage/$rule")
for clause in 'SUBSYSTEM=="hidraw"' 'ATTRS{idVendor}=="eb03"' 'ATTRS{idProduct}=="0360"' 'TAG+="uaccess"'; do
  grep -qF "$clause" <<<"$body" || fail "the rule lacks $clause"
done
# uaccess is turned into an access list by 73-seat-late.rules: sort before it.
number=$(basename "$rule" | cut -d- -f1)
[ "$((10#$number))" -lt 73 ] || fail "the rule ($number) sorts after 73-seat-late.rules"

echo "== the usual options"
# -h/--help and -V/--version on every program (before tolvane-tester's
# command); no display is needed for them, and none for refusing the rest.
for p in "${programs[@]}"; do
  for option in -h --help; do
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/$p" "$option" </dev/null 2>&1)
    [ $? -eq 0 ] && grep -q "^Usage: $p " <<<"$help" || fail "$p $option: $help"
  done
  for option in -V --version; do
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/$p" "$option" </dev/null 2>&1)
    [ "$answer" = "$p $version" ] || fail "$p $option says '$answer'"
  done
done
# An unknown option: the same two lines from each command-line program, the
# word escaped (no control byte or broken UTF-8 reaches the terminal).
hostile=$'--bogus\e[2J\xff'
for p in tolvane-cli tolvane-tester tolvane-demo-folder; do
  [ -x "$stage/usr/bin/$p" ] || continue
  refused=$("$stage/usr/bin/$p" "$hostile" </dev/null 2>&1)
  status=$?
  wanted="$p: unknown option '--bogus\\x1b[2J\\xff'"$'\n'"Try '$p --help'."
  [ $status -eq 2 ] && [ "$refused" = "$wanted" ] || fail "$p $hostile: exit $status, '$refused' (wanted exit 2 and '$wanted')"
done
if [ $window = yes ]; then
  refused=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/tolvane" --bogus extra words </dev/null 2>&1)
  status=$?
  [ $status -eq 2 ] && grep -q "^Usage: tolvane " <<<"$refused" \
    || fail "tolvane --bogus extra words: exit $status, '$refused' (wanted exit 2 and a usage line)"
fi

echo "== languages"
bash "$here/check_languages.sh" "$stage/usr/bin" "$([ $window = yes ] && echo tolvane)" \
  || fail "the staged programs do not speak each locale's language"

echo "== manual pages"
# Every page has the sections a reader looks for, and man finds nothing to warn about.
for page in "$stage"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "SEE ALSO"; do
    # tolvane-demo-folder has no environment of its own to describe.
    [ "$name/$section" = tolvane-demo-folder/ENVIRONMENT ] && continue
    zcat "$page" | grep -qE "^\.SH \"?$section\"?\$" || fail "$name(1) has no $section section"
  done
  ! zcat "$page" | grep -qi 'this text' || fail "$name(1) describes an option as 'this text'"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings for $name(1): $warnings"
  # mandoc (another reader) parses the date and finds nothing to warn of.
  if command -v mandoc >/dev/null; then
    lint=$(mandoc -T lint -W warning "$page" 2>&1)
    [ -z "$lint" ] || fail "mandoc -T lint for $name(1): $lint"
  else
    fail "mandoc is missing (scripts/setup.sh installs it)"
  fi
done
# tolvane-cli's SYNOPSIS is whole: the global options, COMMAND [ARGS] and
# every command, and nothing of it fell into the DESCRIPTION.
page=$stage/usr/share/man/man1/tolvane-cli.1.gz
if [ -f "$page" ]; then
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
  synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$shown")
  for words in 'tolvane-cli [-q | -v] [--json]' 'COMMAND [ARGS]' 'tolvane-cli list [--watch]' 'tolvane-cli status' \
    'tolvane-cli update [--all' 'tolvane-cli read-log FILE | -' 'tolvane-cli report [--open]' 'tolvane-cli check' \
    'tolvane-cli history [--serial N]' 'tolvane-cli -h | -V'; do
    grep -qF -- "$words" <<<"$synopsis" || fail "tolvane-cli(1)'s SYNOPSIS lacks '$words': $synopsis"
  done
  description=$(sed -n '/^DESCRIPTION/,/^ *Commands:/p' <<<"$shown")
  ! grep -qF 'COMMAND [ARGS]' <<<"$description" || fail "tolvane-cli(1) has its usage in the DESCRIPTION: $description"
  for words in TOLVANE_JOURNAL journalctl systemd-journal-remote /usr/share/tolvane/schema; do
    grep -qF -- "$words" <<<"$shown" || fail "tolvane-cli(1) does not name $words"
  done
fi
# --help fits 80 columns in every language, and names where the schemas are.
for p in "${programs[@]}"; do
  for locale in C de_DE.UTF-8; do
    widest=$(LC_ALL=$locale env -u DISPLAY -u WAYLAND_DISPLAY TOLVANE_LOCALEDIR="$stage/usr/share/locale" \
      "$stage/usr/bin/$p" --help </dev/null 2>&1 | python3 -c 'import sys; print(max(len(l) for l in sys.stdin.read().splitlines()))')
    [ "$widest" -le 80 ] || fail "$p --help under $locale is $widest columns wide"
  done
done
help=$("$stage/usr/bin/tolvane-cli" --help </dev/null)
grep -qF /usr/share/tolvane/schema <<<"$help" || fail "tolvane-cli --help does not name the schemas' folder"

echo "== bash completion"
completion=$stage/usr/share/bash-completion/completions/tolvane-cli
if [ -f "$completion" ]; then
  # As bash-completion loads it, when that is installed; the script also
  # works on its own.
  loader=/usr/share/bash-completion/bash_completion
  [ -f "$loader" ] || loader=/dev/null
  completed=$(bash -c 'source "$1"; source "$2"; COMP_WORDS=(tolvane-cli up); COMP_CWORD=1
    COMP_LINE="tolvane-cli up"; COMP_POINT=${#COMP_LINE}; _tolvane_cli; echo "${COMPREPLY[*]}"' \
    completion "$loader" "$completion" 2>&1)
  [ "$completed" = update ] || fail "completing 'tolvane-cli up' gives '$completed', not 'update'"
  # Every long option that --help names is offered.
  for option in $("$build/cli/tolvane-cli" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -qE -- "(\"| )$option( |\"|\))" "$completion" || fail "the completion does not offer $option"
  done
fi

echo "== zsh and fish completion"
zsh_completion=$stage/usr/share/zsh/vendor-completions/_tolvane-cli
fish_completion=$stage/usr/share/fish/vendor_completions.d/tolvane-cli.fish
for shell in zsh fish; do
  command -v $shell >/dev/null || fail "$shell is missing (scripts/setup.sh installs it)"
done
if command -v zsh >/dev/null && [ -f "$zsh_completion" ]; then
  zsh -n "$zsh_completion" || fail "zsh rejects _tolvane-cli"
  grep -qx '#compdef tolvane-cli' "$zsh_completion" || fail "_tolvane-cli does not start with #compdef tolvane-cli"
fi
if command -v fish >/dev/null && [ -f "$fish_completion" ]; then
  completed=$(fish --no-config -c 'source $argv[1]; complete -C"tolvane-cli up"; complete -C"tolvane-cli update --fl"' \
    "$fish_completion" 2>&1 | cut -f1)
  [ "$completed" = $'update\n--flash' ] || fail "fish completes 'tolvane-cli up' and 'update --fl' as '$completed'"
fi
# Every long option that --help names is offered by each shell's completion.
for option in $("$build/cli/tolvane-cli" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  grep -qE -- "-l ${option#--}( |$)" "$fish_completion" || fail "the fish completion does not offer $option"
  grep -qE -- "$option[[},]" "$zsh_completion" || fail "the zsh completion does not offer $option"
done

# --tester completes from sysfs, without a word to the testers: each shell
# offers the serial number, @PORT and node of both virtual testers.
tester_program=$build/tester/tolvane-tester
if [ -x "$tester_program" ]; then
  wanted='/dev/hidraw0 /dev/hidraw1 4711 4712 @1-2 @1-3'
  words=$("$tester_program" --testers 2 -- bash -c 'source "$1"; COMP_WORDS=(tolvane-cli --tester ""); COMP_CWORD=2
    COMP_LINE="tolvane-cli --tester "; COMP_POINT=${#COMP_LINE}; _tolvane_cli; printf "%s\n" "${COMPREPLY[@]}"' \
    completion "$completion" 2>&1 | sort | xargs)
  [ "$words" = "$wanted" ] || fail "bash completes --tester as '$words', not '$wanted'"
  words=$("$tester_program" --testers 2 -- fish --no-config -c 'source $argv[1]; complete -C"tolvane-cli --tester "' \
    "$fish_completion" 2>&1 | cut -f1 | sort | xargs)
  [ "$words" = "$wanted" ] || fail "fish completes --tester as '$words', not '$wanted'"
  words=$("$tester_program" --testers 2 -- zsh -fc 'compadd() { shift; print -l ${(P)1} }
    eval "$(sed "/^_tolvane-cli \"\$@\"$/d" "$1")"; _tolvane_cli_testers' completion "$zsh_completion" 2>&1 | sort | xargs)
  [ "$words" = "$wanted" ] || fail "zsh completes --tester as '$words', not '$wanted'"
fi

echo "== Debian packages"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack"; exit 1; }
bash "$here/check_packages.sh" "$work/pkg" "$version" "${programs[*]}" || fail "the packages"

# The packages together hold exactly the staged files.
for deb in "$work"/pkg/*.deb; do
  dpkg -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||'
done | sort >"$work/packaged"
(cd "$stage" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$work/staged"
diff "$work/staged" "$work/packaged" >"$work/diff" || { cat "$work/diff" >&2; fail "packages and staged tree differ"; }

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install tree and package: all checks passed"
