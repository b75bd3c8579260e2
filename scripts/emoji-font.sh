#!/usr/bin/env bash
# Cuts the page's emoji font (ui/src/fonts/noto-color-emoji-warning.woff2):
# the glyphs of the emoji in the page's own texts, from Debian's Noto Color
# Emoji, with the variation sequences (emoji + U+FE0F) that the text engine
# looks up, and the font's licence beside it. Needs apt-get download,
# dpkg-deb and python3-fonttools with brotli (python3-brotli). Run it when an
# emoji is added to the page's texts (extend UNICODES and the unicode-range
# in ui/src/index.css) and commit the results.
set -euo pipefail
cd "$(dirname "$0")/.."

UNICODES=U+26A0,U+FE0F
out=ui/src/fonts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && apt-get download fonts-noto-color-emoji >/dev/null)
dpkg-deb -x "$work"/fonts-noto-color-emoji_*.deb "$work/root"
share="$work/root/usr/share"

/usr/bin/python3 -m fontTools.subset "$share/fonts/truetype/noto/NotoColorEmoji.ttf" \
  --unicodes="$UNICODES" --layout-features='*' --flavor=woff2 \
  --output-file="$work/subset.woff2"

# The selector gets a glyph of its own that draws nothing, so that it never
# falls to a face without it (a missing glyph's box).
/usr/bin/python3 - "$work/subset.woff2" "$out/noto-color-emoji-warning.woff2" <<'PY'
import sys
from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
order = font.getGlyphOrder() + ['uniFE0F']
font.setGlyphOrder(order)
font['hmtx'].metrics['uniFE0F'] = (0, 0)
font['vmtx'].metrics['uniFE0F'] = (0, 0)
font['maxp'].numGlyphs = len(order)
for table in font['cmap'].tables:
    if table.format != 14:
        table.cmap[0xFE0F] = 'uniFE0F'
font.save(sys.argv[2])
PY

# The font is under the SIL Open Font License: its text, from the package's
# copyright file, travels with it.
{
  echo 'Noto Color Emoji: Copyright 2013-2017 Google Inc., Arjen Nienhuis.'
  echo
  awk '/SIL OPEN FONT LICENSE Version 1.1/ { p = 1 } p' "$share/doc/fonts-noto-color-emoji/copyright" |
    sed -e 's/^ //' -e 's/^\.$//'
} >"$out/OFL.txt"
ls -l "$out/noto-color-emoji-warning.woff2"
