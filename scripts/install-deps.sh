#!/usr/bin/env bash
# Installs the Debian packages Kestrel needs that are not there yet.
#   scripts/install-deps.sh          build dependencies only
#   scripts/install-deps.sh --test   plus the fonts and independent tools the tests use
#   scripts/install-deps.sh --bench  plus the peers tests/tools/bench.py measures against (no test uses them)
set -euo pipefail

build_pkgs=(cmake ninja-build g++ lld pkg-config googletest libgtest-dev
            zlib1g-dev libexpat1-dev libpng-dev libfreetype-dev libicu-dev libminizip-dev
            libeot-dev qt6-base-dev libgl-dev qt6-qpa-plugins libharfbuzz-dev qt6-svg-dev librapidxml-dev
            libfontconfig-dev)
test_pkgs=(python3 python3-fonttools opentype-sanitizer libharfbuzz-bin t1utils locales
           fonts-dejavu-core fonts-liberation fonts-urw-base35 fonts-cantarell
           fonts-lato fonts-wqy-zenhei fonts-unifont fonts-noto-color-emoji
           fonts-glyphicons-halflings fonts-inter-variable fonts-karla tex-gyre fonts-texgyre
           fonts-linuxlibertine eot-utils fonts-font-awesome fonts-mathjax woff-tools fonts-hosny-amiri
           fonts-noto-cjk fonts-lmodern fonts-terminus-otb fonts-dejavu-extra libxml2-utils fonts-noto-core
           fonts-lohit-deva python3-booleanoperations culmus fonts-liberation2 lmodern
           fonts-freefont-ttf fonts-sil-andikanewbasic fonts-sil-gentium-basic fonts-unfonts-core fonts-unfonts-extra
           macutils fontforge-nox t1-teams poppler-utils xvfb xauth imagemagick xdotool evilwm
           python3-ufolib2 python3-defcon python3-ufo-extractor fontmake python3-psautohint
           librsvg2-bin python3-freetype python3-pil potrace python3-fontforge ttfautohint python3-numpy python3-scipy
           desktop-file-utils
           dbus
           clang-14)

bench_pkgs=(fontforge-nox python3-fonttools time python3-psautohint potrace python3-freetype python3-fontforge
            fonts-roboto-fontface fonts-materialdesignicons-webfont fonts-font-awesome fonts-dejavu-core
            fonts-urw-base35 fonts-texgyre fonts-noto-cjk fonts-linuxlibertine ttfautohint
            fonts-freefont-ttf afdko-bin fonts-junicode fonts-croscore)

pkgs=("${build_pkgs[@]}")
if [[ "${1:-}" == "--test" ]]; then
  pkgs+=("${test_pkgs[@]}")
elif [[ "${1:-}" == "--bench" ]]; then
  pkgs+=("${bench_pkgs[@]}")
fi

# Number-formatting tests run once under a locale with a decimal comma.
make_test_locale() {
  if [[ "${1:-}" == "--test" ]] && command -v localedef >/dev/null && ! locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$'; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
  fi
}

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  make_test_locale "${1:-}"
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_test_locale "${1:-}"
