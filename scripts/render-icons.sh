#!/usr/bin/env bash
# Renders the application artwork (icons/logo.svg, icons/logo-bg.svg) into the
# PNG files the build and the page use: the hicolor icons 16-256 px (from the
# tile, which reads on any panel), the 1024 px logos of the web interface and
# the scalable icon. Needs rsvg-convert (librsvg2-bin). Run it after changing
# the artwork and commit the results.
set -euo pipefail
cd "$(dirname "$0")/.."

icon_name=io.velloran.vault
render() { rsvg-convert --width "$2" --height "$2" --keep-aspect-ratio "$1" --output "$3"; }

for size in 16 24 32 48 64 128 256; do
  folder="icons/hicolor/${size}x${size}/apps"
  mkdir -p "$folder"
  render icons/logo-bg.svg "$size" "$folder/$icon_name.png"
done

# The tile refers to the shield by file name; a self-contained copy serves
# as the scalable icon.
mkdir -p icons/hicolor/scalable/apps
shield=$(sed -n '/<defs>/,$p' icons/logo.svg | sed '$d')
sed -e '/<image /d' -e '/<\/svg>/d' icons/logo-bg.svg > "icons/hicolor/scalable/apps/$icon_name.svg"
printf '  <g transform="translate(72 60) scale(0.859375)">\n%s\n  </g>\n</svg>\n' "$shield" \
  >> "icons/hicolor/scalable/apps/$icon_name.svg"

mkdir -p ui/public
render icons/logo.svg 1024 ui/public/logo.png
render icons/logo-bg.svg 1024 ui/public/logo-bg.png
ls -l ui/public/logo.png ui/public/logo-bg.png icons/hicolor/*/apps/*
