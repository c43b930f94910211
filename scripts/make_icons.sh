#!/usr/bin/env bash
# Draws the program's two icons with ImageMagick: an orange rounded square with a white sound
# wave, and the same with a white minus badge for the uninstaller. Writes one ICO file each
# (16 to 256 px) and the PNG of every size beside them. The results are committed; run this only
# to change the design.
set -euo pipefail

ACCENT="#FF8C00"
SIZES=(16 24 32 48 64 128 256)
out="$(cd "$(dirname "$0")/.." && pwd)/installer/uninstaller/icons"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out/png"

# The design lives on a 256-unit grid and is rendered on a 1024 px canvas (scale 4), then
# reduced, so every size is antialiased from the same drawing. The two smallest sizes get three
# broader bars instead of five, which would blur into a block at 16 px.
wave() {
  local size=$1
  if [ "$size" -le 24 ]; then
    echo "roundrectangle 66,92 94,164 14,14
          roundrectangle 114,56 142,200 14,14
          roundrectangle 162,92 190,164 14,14"
  else
    echo "roundrectangle 55,100 73,156 9,9
          roundrectangle 87,72 105,184 9,9
          roundrectangle 119,48 137,208 9,9
          roundrectangle 151,72 169,184 9,9
          roundrectangle 183,100 201,156 9,9"
  fi
}

# A white disc in the lower right corner, cut from the wave by a ring of the accent colour,
# holding an accent minus.
badge() {
  local size=$1
  if [ "$size" -le 24 ]; then
    echo "fill '$ACCENT' circle 186,186 186,112
          fill white circle 186,186 186,124
          fill '$ACCENT' roundrectangle 152,177 220,195 6,6"
  else
    echo "fill '$ACCENT' circle 194,194 194,128
          fill white circle 194,194 194,138
          fill '$ACCENT' roundrectangle 166,186 222,202 6,6"
  fi
}

render() {
  local name=$1 size=$2 with_badge=$3
  local mvg="scale 4,4
    fill '$ACCENT' roundrectangle 8,8 247,247 56,56
    fill white $(wave "$size")"
  [ "$with_badge" = yes ] && mvg="$mvg $(badge "$size")"
  convert -size 1024x1024 xc:none -draw "$mvg" -filter Lanczos -resize "${size}x${size}" \
    -define png:color-type=6 "PNG32:$out/png/${name}_${size}.png"
}

for icon in app_icon:no uninstall_icon:yes; do
  name=${icon%%:*}
  frames=()
  for size in "${SIZES[@]}"; do
    render "$name" "$size" "${icon##*:}"
    frames+=("$out/png/${name}_${size}.png")
  done
  convert "${frames[@]}" "$out/$name.ico"
done
echo "Icons written to $out"
