#!/usr/bin/python3
# Renders the application icon's PNG sizes from zorvi.svg (run after changing the SVG).
import os
import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf

here = os.path.dirname(os.path.abspath(__file__))
for size in (48, 128, 256):
    pic = GdkPixbuf.Pixbuf.new_from_file_at_size(os.path.join(here, "zorvi.svg"), size, size)
    pic.savev(os.path.join(here, "zorvi-%d.png" % size), "png", [], [])
