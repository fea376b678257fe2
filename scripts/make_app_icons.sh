#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (resources/images/corvanti.svg) into
# gui/desktop/icons/<size>/. Run it again after the SVG changes and commit the result.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
for size in 48 256; do
  mkdir -p "$root/gui/desktop/icons/$size"
  rsvg-convert -w "$size" -h "$size" "$root/resources/images/corvanti.svg" \
    -o "$root/gui/desktop/icons/$size/com.norwyn.corvanti.png"
done
