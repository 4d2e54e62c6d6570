# The benchmark cases, sourced by render_bench.sh and instr_bench.sh with
# ROOT, WORK, SECONDS_OF_SOUND and RATE set: every bench/cases/*.sh in byte
# order of its name (score_large.sh uses what score.sh sets) adds a name, a
# Zun patch, a Csound instrument body and, when not one note of the whole
# run, a Csound score.
declare -a NAMES=() PATCHES=() INSTRS=() SCORES=()
# Pairs "a b" of cases whose Zun speeds are compared after the table.
declare -a COMPARE=()
for extra in "$ROOT"/bench/cases/*.sh; do [ -f "$extra" ] && . "$extra"; done

# case_wanted NAME: whether ZUN_CASES (names apart by spaces) names the case,
# or is empty.
case_wanted() { [ -z "${ZUN_CASES:-}" ] || [[ " $ZUN_CASES " == *" $1 "* ]]; }

# write_csd I K FILE: the Csound file of case I at ksmps K, writing its sound
# into $WORK.
write_csd() {
  local i=$1 k=$2 file=$3
  cat > "$file" <<CSD
<CsoundSynthesizer>
<CsOptions>
-d -m0 -W -o $WORK/${NAMES[$i]}-cs.wav
</CsOptions>
<CsInstruments>
sr = $RATE
ksmps = $k
nchnls = 1
0dbfs = 32768
instr 1
  ${INSTRS[$i]}
endin
</CsInstruments>
<CsScore>
${SCORES[$i]:-i1 0 $SECONDS_OF_SOUND}
</CsScore>
</CsoundSynthesizer>
CSD
}

# build_release_render: a Release zun-render in $BUILD, as RENDER; or the
# one ZUN_RENDER names (someone measuring with a build of their own).
build_release_render() {
  if [ -n "${ZUN_RENDER:-}" ]; then RENDER=$ZUN_RENDER; return 0; fi
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DZUN_BUILD_TESTS=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target zun-render >/dev/null
  RENDER=$BUILD/cli/zun-render
}

# install_csound: the Debian package, when csound is missing.
install_csound() {
  command -v csound >/dev/null 2>&1 && return 0
  echo "Installing csound for the comparison..."
  local SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq csound >/dev/null
}
