#!/bin/sh
# Makes a man page from its template and the program's own --help, so the
# OPTIONS section always says what --help says:
#   make-man-page.sh PROGRAM TEMPLATE OUT VERSION
# Each option line of --help ("  -o OUT   text", continued on lines indented
# further) becomes a .TP entry; @OPTIONS@ in the template is replaced by them
# and @PROJECT_VERSION@ by VERSION.
set -e
program=$1 template=$2 out=$3 version=$4
help=$("$program" --help) || { echo "make-man-page.sh: $program --help failed" >&2; exit 1; }
options=$(printf '%s\n' "$help" | awk '
  function roff(s) { gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s); return s }
  function flush() {
    if (option == "") return
    sub(/^ +/, "", text)
    if (text != "") { t = toupper(substr(text, 1, 1)) substr(text, 2); if (t !~ /\.$/) t = t "."; }
    printf ".TP\n.B %s\n%s\n", roff(option), roff(t)
    option = ""; text = ""
  }
  /^  -/ {
    flush()
    line = $0; sub(/^ +/, "", line)
    # The option and its argument end where two spaces start the text.
    at = index(line, "  ")
    if (at == 0) { option = line; text = "" } else { option = substr(line, 1, at - 1); text = substr(line, at) }
    next
  }
  /^   +[^ ]/ && option != "" { line = $0; sub(/^ +/, " ", line); text = text line; next }
  { flush() }
  END { flush() }')
[ -n "$options" ] || { echo "make-man-page.sh: no options found in $program --help" >&2; exit 1; }
tmp=$out.tmp
: >"$tmp"
while IFS= read -r line; do
  case $line in
    @OPTIONS@) printf '%s\n' "$options" >>"$tmp" ;;
    *) printf '%s\n' "$line" | sed "s/@PROJECT_VERSION@/$version/g" >>"$tmp" ;;
  esac
done <"$template"
mv "$tmp" "$out"
