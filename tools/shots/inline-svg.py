#!/usr/bin/env python3
"""An SVG the drawings export, made fit to stand inside the help page.

inline-svg.py FILE.svg "what it shows" > fragment.svg

The page loads nothing from elsewhere and every tag in it is closed by its
own end tag, so the prolog goes, empty groups go, and "<x/>" becomes
"<x></x>"; numbers keep two decimals. The title names what the picture shows,
for readers that cannot see it.
"""
import re
import sys

svg = open(sys.argv[1], encoding="utf-8").read()
svg = re.sub(r"<\?xml[^>]*\?>\s*", "", svg)
svg = re.sub(r"<desc>.*?</desc>\s*", "", svg, flags=re.S)
svg = re.sub(r"<defs>\s*</defs>\s*", "", svg)
before = None
while before != svg:
    before = svg
    svg = re.sub(r"<g\b[^>]*>\s*</g>\s*", "", svg, flags=re.S)
# Said once on the outer group instead of on every one.
svg = re.sub(r'\s*font-family="Sans Serif" font-size="9" font-weight="400" font-style="normal"\s*',
             " ", svg)
svg = re.sub(r'\s+stroke-linecap="square" stroke-linejoin="bevel"', " ", svg)
svg = svg.replace(' transform="matrix(1,0,0,1,0,0)"', "")
svg = re.sub(r"<g ", '<g stroke-linecap="square" stroke-linejoin="bevel" font-family="sans-serif" '
             'font-size="9" ', svg, count=1)
svg = re.sub(r"<([a-zA-Z]+)(\b[^<>]*?)\s*/>", r"<\1\2></\1>", svg)
svg = re.sub(r"(\d+\.\d{2})\d+", r"\1", svg)
# Millimetres as exported; the page sizes it in pixels, at 1.4 times.
view = re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg)
svg = re.sub(r'width="[\d.]+mm" height="[\d.]+mm"',
             'width="%d" height="%d"' % (float(view.group(1)) * 1.4, float(view.group(2)) * 1.4), svg)
svg = re.sub(r'\s*xmlns:xlink="[^"]*"\s*version="[^"]*"\s*baseProfile="[^"]*"', ' role="img"', svg)
svg = re.sub(r"<title>.*?</title>", "<title>%s</title>" % sys.argv[2], svg)
svg = re.sub(r"[ \t]+\n", "\n", svg)
svg = re.sub(r"\n{2,}", "\n", svg)
sys.stdout.write(svg)
