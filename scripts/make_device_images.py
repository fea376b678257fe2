#!/usr/bin/env python3
"""Writes the application's device icons and computer indicators as SVG files into
resources/images. Each device icon comes in two variants: "<name>" (in use here or free) and
"<name>-1" (locked, offline or used by another computer), drawn in a muted colour."""

import os
import sys

ACTIVE = "#1F7AE0"
MUTED = "#A3A3A3"

# The glyph of each icon on a 64 x 64 canvas; "{c}" is the variant's colour.
GLYPHS = {
    "audio_device": '<path d="M14 26h10l12-10v32L24 38H14z" fill="{c}"/>'
                    '<path d="M42 24q6 8 0 16M47 19q11 13 0 26" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round"/>',
    "communications": '<path d="M14 24h30l-7-7M50 40H20l7 7" fill="none" stroke="{c}" stroke-width="4" '
                      'stroke-linecap="round" stroke-linejoin="round"/>',
    "keyboard": '<rect x="8" y="20" width="48" height="26" rx="4" fill="none" stroke="{c}" stroke-width="3"/>'
                + "".join('<rect x="%d" y="%d" width="5" height="5" fill="{c}"/>' % (13 + 8 * i, 25 + 8 * j)
                          for j in range(2) for i in range(5))
                + '<rect x="19" y="38" width="26" height="4" fill="{c}"/>',
    "joystick": '<rect x="14" y="42" width="36" height="10" rx="3" fill="{c}"/>'
                '<path d="M32 42V22" stroke="{c}" stroke-width="4"/><circle cx="32" cy="18" r="7" fill="{c}"/>',
    "still_imaging": '<path d="M10 22h12l4-6h12l4 6h12v26H10z" fill="none" stroke="{c}" stroke-width="3" stroke-linejoin="round"/>'
                     '<circle cx="32" cy="34" r="8" fill="none" stroke="{c}" stroke-width="3"/>',
    "printer": '<rect x="20" y="10" width="24" height="14" fill="none" stroke="{c}" stroke-width="3"/>'
               '<rect x="10" y="24" width="44" height="18" rx="3" fill="{c}"/>'
               '<rect x="20" y="36" width="24" height="18" fill="#FFFFFF" stroke="{c}" stroke-width="3"/>',
    "server": "".join('<rect x="14" y="%d" width="36" height="12" rx="3" fill="none" stroke="{c}" stroke-width="3"/>'
                      '<circle cx="42" cy="%d" r="2" fill="{c}"/>' % (12 + 14 * i, 18 + 14 * i) for i in range(3)),
    "card_reader": '<rect x="14" y="8" width="36" height="48" rx="4" fill="none" stroke="{c}" stroke-width="3"/>'
                   '<rect x="22" y="18" width="14" height="11" rx="2" fill="{c}"/>',
    "security": '<circle cx="22" cy="32" r="9" fill="none" stroke="{c}" stroke-width="4"/>'
                '<path d="M31 32h23M46 32v8M52 32v6" stroke="{c}" stroke-width="4" stroke-linecap="round"/>',
    "videocam": '<rect x="8" y="20" width="34" height="24" rx="4" fill="{c}"/><path d="M42 30l14-8v20l-14-8z" fill="{c}"/>',
    "heart_monitor": '<path d="M6 34h14l5-12 8 24 6-16 4 4h15" fill="none" stroke="{c}" stroke-width="4" '
                     'stroke-linecap="round" stroke-linejoin="round"/>',
    "audio_video": '<rect x="8" y="12" width="48" height="32" rx="3" fill="none" stroke="{c}" stroke-width="3"/>'
                   '<path d="M24 52h16" stroke="{c}" stroke-width="3"/><path d="M27 20l12 8-12 8z" fill="{c}"/>',
    "ampermeter": '<path d="M12 44a20 20 0 0 1 40 0" fill="none" stroke="{c}" stroke-width="4"/>'
                  '<path d="M32 44l10-16" stroke="{c}" stroke-width="3" stroke-linecap="round"/><circle cx="32" cy="44" r="4" fill="{c}"/>',
    "bluetooth": '<path d="M22 22l20 20-10 10V12l10 10-20 20" fill="none" stroke="{c}" stroke-width="4" '
                 'stroke-linecap="round" stroke-linejoin="round"/>',
    "wifi": '<path d="M12 28q20-18 40 0M19 35q13-11 26 0M26 42q6-5 12 0" fill="none" stroke="{c}" stroke-width="4" '
            'stroke-linecap="round"/><circle cx="32" cy="49" r="3.5" fill="{c}"/>',
    "other": '<rect x="22" y="8" width="20" height="14" fill="none" stroke="{c}" stroke-width="3"/>'
             '<rect x="16" y="22" width="32" height="26" rx="4" fill="{c}"/><path d="M32 48v10" stroke="{c}" stroke-width="4"/>',
}

INDICATORS = {"green_indicator": "#34C759", "yellow_indicator": "#F5B800", "offline_indicator": "#B0B0B0"}


def icon(glyph, colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
            '<rect x="1.5" y="1.5" width="61" height="61" rx="12" fill="#FFFFFF" stroke="%s" stroke-width="3"/>'
            '%s</svg>\n' % (colour, glyph.replace("{c}", colour)))


def indicator(colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="12" height="12" viewBox="0 0 12 12">'
            '<circle cx="6" cy="6" r="5" fill="%s" stroke="#000000" stroke-opacity="0.2" stroke-width="1"/></svg>\n' % colour)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "images")
    os.makedirs(folder, exist_ok=True)
    files = {}
    for name, glyph in GLYPHS.items():
        files[name] = icon(glyph, ACTIVE)
        files[name + "-1"] = icon(glyph, MUTED)
    for name, colour in INDICATORS.items():
        files[name] = indicator(colour)
    for name, text in files.items():
        with open(os.path.join(folder, name + ".svg"), "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
