#!/usr/bin/python3
"""Draws the editor's images as SVG and renders the bitmaps with rsvg-convert.

Run from anywhere: /usr/bin/python3 resources/images/src/make_images.py
Needs rsvg-convert (Debian package librsvg2-bin). Writes the SVG sources next
to this script, the PNGs and the two power symbols into resources/images/.
"""

import math
import pathlib
import subprocess

SRC = pathlib.Path(__file__).resolve().parent
OUT = SRC.parent

CYAN = "#00ffff"
RED = "#ff0000"

# A soft halo under the crisp cyan strokes: the icons read as lit, not printed.
GLOW_FILTER = """
  <filter id="glow" x="-30%" y="-30%" width="160%" height="160%">
    <feGaussianBlur in="SourceGraphic" stdDeviation="3.2" result="blur"/>
    <feMerge><feMergeNode in="blur"/><feMergeNode in="blur"/><feMergeNode in="SourceGraphic"/></feMerge>
  </filter>"""


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}\n</defs>\n{body}\n</svg>\n')


def polyline(points):
    return " ".join(f"{x:.2f},{y:.2f}" for x, y in points)


def icon(drawing):
    """100 x 100: black disc, cyan drawing with a glow."""
    body = ('<circle cx="50" cy="50" r="49" fill="#000000"/>\n'
            f'<g filter="url(#glow)" stroke="{CYAN}" fill="none" stroke-width="4" '
            f'stroke-linecap="round" stroke-linejoin="round">\n{drawing}\n</g>')
    return svg(100, 100, body, GLOW_FILTER)


def noise_icon():
    # A wavy line whose swing dies away to the right: noise being calmed.
    points = []
    for i in range(61):
        x = 20 + i
        amplitude = 14 * (1.0 - 0.7 * i / 60)
        points.append((x, 50 + amplitude * math.sin(i / 60 * 4 * math.pi)))
    return icon(f'<polyline points="{polyline(points)}"/>')


def eq_icon():
    # Vertical bars of different heights, like the bands of an equaliser.
    heights = [18, 34, 46, 28, 40, 22]
    bars = []
    for k, h in enumerate(heights):
        x = 27 + k * 9.2
        bars.append(f'<line x1="{x:.1f}" y1="{72:.1f}" x2="{x:.1f}" y2="{72 - h:.1f}"/>')
    return icon("\n".join(bars))


def dynamics_icon():
    # Transfer curve: unity slope up to a rounded knee, flatter above it,
    # drawn on a faint pair of axes.
    axes = '<polyline points="26,26 26,74 74,74" stroke-width="2" opacity="0.45"/>'
    curve = '<path d="M 26 74 L 48 52 Q 54 46 62 43 L 76 38"/>'
    return icon(axes + "\n" + curve)


def loudness_icon():
    # Four stacked horizontal bars of equal length.
    bars = [f'<line x1="30" y1="{y}" x2="70" y2="{y}" stroke-width="6"/>' for y in (32, 44, 56, 68)]
    return icon("\n".join(bars))


def logo():
    """134 x 135: black disc, cyan ring, white network lines and a white wave."""
    cx, cy, r = 67.0, 67.5, 64.0
    nodes = [(40, 40), (67, 30), (94, 40), (32, 66), (102, 66), (50, 92), (84, 92), (67, 60)]
    edges = [(0, 1), (1, 2), (0, 3), (2, 4), (3, 5), (4, 6), (5, 6),
             (7, 0), (7, 1), (7, 2), (7, 3), (7, 4), (7, 5), (7, 6)]
    lines = "\n".join(
        f'<line x1="{nodes[a][0]}" y1="{nodes[a][1]}" x2="{nodes[b][0]}" y2="{nodes[b][1]}"/>'
        for a, b in edges)
    dots = "\n".join(f'<circle cx="{x}" cy="{y}" r="3.2" fill="#ffffff" stroke="none"/>' for x, y in nodes)
    wave = [(24 + i, 78 + 9 * math.sin(i / 86 * 3 * math.pi)) for i in range(87)]
    body = (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#000000"/>\n'
            f'<circle cx="{cx}" cy="{cy}" r="{r - 4}" fill="none" stroke="{CYAN}" stroke-width="5"/>\n'
            f'<g stroke="#ffffff" stroke-width="1.6" opacity="0.8">\n{lines}\n</g>\n{dots}\n'
            f'<polyline points="{polyline(wave)}" fill="none" stroke="#ffffff" stroke-width="4.5" '
            'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(134, 135, body)


def power_symbol(colour):
    """View box 192 x 192: an open ring and a vertical bar, stroke only."""
    cx, cy, r = 96.0, 104.0, 62.0
    gap = math.radians(40)  # half the opening at the top of the ring
    start = (cx + r * math.sin(gap), cy - r * math.cos(gap))
    end = (cx - r * math.sin(gap), cy - r * math.cos(gap))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="192" height="192" viewBox="0 0 192 192">\n'
            f'<path d="M {start[0]:.2f} {start[1]:.2f} A {r} {r} 0 1 1 {end[0]:.2f} {end[1]:.2f}" '
            f'fill="none" stroke="{colour}" stroke-width="16" stroke-linecap="round"/>\n'
            f'<line x1="96" y1="24" x2="96" y2="100" fill="none" stroke="{colour}" stroke-width="16" '
            'stroke-linecap="round"/>\n</svg>\n')


def render(name, text):
    source = SRC / f"{name}.svg"
    source.write_text(text)
    subprocess.run(["rsvg-convert", "--format=png", "-o", str(OUT / f"{name}.png"), str(source)], check=True)


def main():
    render("logo", logo())
    render("icon_noise", noise_icon())
    render("icon_eq", eq_icon())
    render("icon_dynamics", dynamics_icon())
    render("icon_loudness", loudness_icon())
    (OUT / "power_active.svg").write_text(power_symbol(CYAN))
    (OUT / "power_bypassed.svg").write_text(power_symbol(RED))


if __name__ == "__main__":
    main()
