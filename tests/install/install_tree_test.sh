#!/bin/bash
# `cmake --install` into a scratch prefix gives the programs, the help pages
# and examples, a desktop entry that desktop-file-validate accepts, a MIME
# package that gives .zun and .syn a type, man pages that man renders and
# that name every option --help names, the icon and the bash completion;
# the installed renderer runs from there; the LV2 bundle is under lib/lv2,
# where lv2ls and lv2info find it.
#   install_tree_test.sh BUILD_DIR WITH_WINDOW(0|1)
set -uo pipefail
build=$1
window=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check_file() { [ -s "$prefix/$1" ] || fail "$1 is not installed"; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

check_file bin/zun-render
check_file share/zun/help/expressions.md
check_file share/zun/help/scores.md
check_file share/zun/examples/envelope.zun
check_file share/zun/examples/score-piece.sco
check_file share/bash-completion/completions/zun-render
check_file share/doc/zun/copyright
check_file share/man/man1/zun-render.1

# The man page renders, and it and --help name the same options.
options() { grep -oE '(^|[^a-z-])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
check_man() {
  local program=$1 page=$prefix/share/man/man1/$1.1 text
  text=$(MANWIDTH=80 man -l "$page" 2>&1) || { fail "man -l $page"; return; }
  grep -q "^NAME" <<<"$text" || fail "man -l $page shows no NAME section"
  local from_help from_man
  from_help=$("$prefix/bin/$program" --help | options)
  from_man=$(sed -n '/^OPTIONS/,/^[A-Z]/p' <<<"$text" | options)
  [ -n "$from_help" ] && [ "$from_help" = "$from_man" ] ||
    fail "$program: the options of --help and of its man page differ:
$(diff <(echo "$from_help") <(echo "$from_man"))"
}
check_man zun-render
if [ -x "$prefix/bin/zun-live" ]; then
  check_file share/man/man1/zun-live.1
  check_man zun-live
fi

# The installed renderer, with an installed example (its score is found next
# to it).
"$prefix/bin/zun-render" --version | grep -q '^zun-render [0-9]' || fail "zun-render --version"
"$prefix/bin/zun-render" --quiet "$prefix/share/zun/examples/score-piece.zun" -o "$prefix/piece.wav" &&
  [ "$(soxi -s "$prefix/piece.wav")" -gt 0 ] || fail "the installed zun-render did not render an installed example"

# The completion offers the sample formats after --sample-format.
offered=$(bash -c 'source "$1"; COMP_WORDS=(zun-render --sample-format ""); COMP_CWORD=2; _zun_render; echo "${COMPREPLY[*]}"' \
  _ "$prefix/share/bash-completion/completions/zun-render")
[ "$offered" = "s16 s24 f32" ] || fail "completion after --sample-format offers '$offered'"

# The LV2 plugin, when this build has it.
if [ -e "$build/lv2/zun.lv2/manifest.ttl" ]; then
  for f in zun.so manifest.ttl zun.ttl; do check_file lib/lv2/zun.lv2/$f; done
  LV2_PATH=$prefix/lib/lv2 lv2ls | grep -qx 'urn:zun:instrument' || fail "lv2ls does not list urn:zun:instrument in the install tree"
  info=$(LV2_PATH=$prefix/lib/lv2 lv2info urn:zun:instrument 2>&1) || fail "lv2info urn:zun:instrument: $info"
  grep -q "Binary: *file://$prefix/lib/lv2/zun.lv2/zun.so" <<<"$info" || fail "lv2info names no installed binary: $info"
  for port in midi_in notify out; do
    grep -q "Symbol: *$port\$" <<<"$info" || fail "lv2info shows no port $port"
  done
fi

if [ "$window" = 1 ]; then
  check_file bin/zun
  check_file share/man/man1/zun.1
  check_man zun
  "$prefix/bin/zun" --version | grep -q '^zun [0-9]' || fail "zun --version"
  desktop=$prefix/share/applications/zun.desktop
  check_file share/applications/zun.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
  grep -q '^MimeType=application/x-zun-patch;$' "$desktop" || fail "the desktop entry does not open patches"
  # The MIME package, compiled as a file manager would: both globs give the
  # patch type.
  check_file share/mime/packages/zun.xml
  update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database"
  for glob in '*.zun' '*.syn'; do
    grep -qF "application/x-zun-patch:$glob" "$prefix/share/mime/globs2" || fail "no MIME type for $glob"
  done
  check_file share/icons/hicolor/scalable/apps/zun.svg
  for size in 16 32 48 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/zun.png
    [ "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    [ "$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4, $7 * 256 + $8}')" = "$size $size" ] ||
      fail "$png is not ${size}x${size}"
  done
fi

[ "$failures" -eq 0 ] && echo "The install tree is complete."
exit $((failures > 0))
