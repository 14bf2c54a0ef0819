#!/usr/bin/env python3
"""Composes a preview of the whole editor panel from the bitmaps in resources/img/: the
background with every control's bitmap at its place in a typical frame, and sample texts in
the editor's styles. For checking alignment and overlap without the editor.

    tools/preview-panel.py OUT.png [ZOOM]
"""

import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
script = os.path.join(root, "resources", "img", "source", "make_artwork.py")
images = os.path.join(root, "resources", "img")


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    python = sys.executable
    try:
        import cairo  # noqa: F401
    except ImportError:
        python = "/usr/bin/python3"  # the Debian interpreter, which has python3-cairo
    out = argv[1]
    status = subprocess.call([python, script, "--preview", images, out])
    if status == 0 and len(argv) == 3:
        status = subprocess.call([python, script, "--zoom", out, argv[2], out])
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
