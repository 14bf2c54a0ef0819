"""Where every control of the editor sits, in panel pixels (left, top, width, height).

The generator labels these rectangles and keeps its artwork out of them; the preview lays the
control bitmaps over the background at the same places.
"""

import os

# Bitmap name -> (width, frame height, frames).
BITMAPS = {
    "back": (1072, 456, 1),
    "plug_off": (22, 18, 1),
    "plug_on": (22, 18, 1),
    "knob": (32, 32, 65),
    "knob_big": (40, 40, 65),
    "knob_small": (24, 24, 65),
    "switch2": (10, 20, 2),
    "switch3": (10, 26, 3),
    "switch4": (40, 40, 4),
    "switch6": (40, 40, 6),
    "switch2orange": (10, 20, 2),
    "switch2horiz": (20, 10, 2),
    "led_on": (8, 8, 1),
    "button_off": (34, 18, 1),
    "button_on": (34, 18, 1),
    "prev": (22, 22, 2),
    "next": (22, 22, 2),
    "learn": (50, 22, 2),
    "unlearn": (50, 22, 2),
    "kick": (16, 16, 2),
}


def _artwork_table():
    """The bitmaps and the zoom sets of resources/artwork.txt, the table the library numbers
    its artwork by: ([(number, name)], [(percent, file-name suffix)], 100 % first)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "artwork.txt")
    bitmaps, zooms = [], [(100, "")]
    with open(path, encoding="utf-8") as table:
        for line in table:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            if fields[0] == "set":
                zooms.append((int(fields[1]), fields[3]))
            else:
                bitmaps.append((int(fields[0]), fields[1]))
    return bitmaps, zooms


# Resource numbers, in the order the library numbers them, and the zooms each bitmap is drawn
# for with their file-name suffixes.
RESOURCES, ZOOMS = _artwork_table()
if sorted(name for _number, name in RESOURCES) != sorted(BITMAPS):
    raise SystemExit("panel_layout: artwork.txt and BITMAPS name different bitmaps: %s"
                     % ", ".join(sorted({name for _n, name in RESOURCES} ^ set(BITMAPS))))

# (name, bitmap, left, top, preview frame): every control drawn from a bitmap, with the frame
# (from 0) the preview shows, mostly the one of the parameter's default value. Controls that
# draw no bitmap are in BLANK_AREAS.
CONTROLS = [
    ("prev", "prev", 28, 377, 0),
    ("next", "next", 79, 377, 0),
    ("kick", "kick", 537, 364, 0),
    ("learn", "learn", 359, 376, 0),
    ("led MG1", "led_on", 440, 240, 0),
    ("led MG2", "led_on", 508, 240, 0),
    ("led active", "led_on", 1032, 64, 0),
    ("led S/H", "led_on", 280, 288, 0),
    ("led GEG", "led_on", 544, 169, 0),
]
_TUNE = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
for _i, _note in enumerate(_TUNE):
    CONTROLS.append(("Tune " + _note, "knob_small", 36, 296 - 24 * _i, 32))
CONTROLS += [
    ("Waveform", "switch6", 108, 48, 1),
    ("PWM Int", "knob", 112, 108, 32),
    ("Fine", "knob", 88, 156, 32),
    ("Coarse", "knob", 136, 156, 32),
    ("Octave", "switch4", 108, 200, 1),
    ("FM rev", "switch2orange", 84, 234, 0),
    ("FM Mod", "switch2orange", 161, 234, 0),
    ("FM MG1", "knob", 112, 252, 0),
    ("FM GEG", "knob", 112, 292, 0),
    ("Cutoff", "knob_big", 192, 48, 64),
    ("Peak", "knob", 196, 108, 0),
    ("fC Bal", "knob", 196, 156, 32),
    ("Expand", "knob", 196, 204, 0),
    ("fC Mod", "switch2orange", 228, 234, 0),
    ("fC MG1", "knob", 196, 252, 0),
    ("fC GEG", "knob", 196, 292, 0),
    ("EM Atk", "knob_big", 256, 48, 0),
    ("EM Dcy", "knob", 260, 108, 0),
    ("EM Sus", "knob", 260, 156, 64),
    ("EM Rel", "switch3", 256, 208, 0),
    ("EM Hold", "switch2", 288, 212, 0),
    ("RS Int", "knob_big", 340, 48, 0),
    ("RS Freq1", "knob", 320, 108, 13),
    ("RS Freq2", "knob", 320, 156, 32),
    ("RS Freq3", "knob", 320, 204, 51),
    ("RS Ext", "knob", 368, 204, 0),
    ("RS Mod", "switch2", 384, 138, 0),
    ("AM Int", "knob_big", 424, 48, 0),
    ("KBD Bal", "knob_big", 712, 48, 32),
    ("Final", "knob_big", 784, 48, 16),
    ("Direct", "knob", 852, 52, 0),
    ("Pan Fin", "knob", 916, 52, 32),
    ("Pan Drct", "knob", 964, 52, 32),
    ("AM Mod", "switch2orange", 464, 98, 0),
    ("VCA1 GEG", "switch2orange", 596, 98, 0),
    ("VCA2 VP1", "switch2orange", 664, 98, 0),
    ("Ensembl", "switch2horiz", 512, 84, 0),
    ("S/H Freq", "knob_big", 316, 272, 1),
    ("S/H Host", "button_off", 320, 316, 0),
    ("S/H Sync", "switch2", 384, 284, 0),
    ("MG1 Wave", "switch6", 424, 128, 0),
    ("MG1 Freq", "knob", 428, 276, 10),
    ("MG1 Host", "button_off", 428, 316, 0),
    ("MG2 Freq", "knob", 496, 276, 10),
    ("MG2 Host", "button_off", 496, 316, 0),
    ("GEG Trig", "switch6", 492, 128, 0),
    ("GEG Dly", "knob", 564, 132, 0),
    ("GEG Atk", "knob", 564, 180, 0),
    ("GEG Rel", "knob", 564, 228, 0),
    ("GEG Auto", "switch2", 560, 284, 0),
    ("GEG Pol", "switch2", 592, 284, 0),
    ("VP1 A", "knob", 628, 132, 32),
    ("VP1 B", "knob", 628, 180, 32),
    ("VP2 A", "knob", 628, 228, 32),
    ("VP2 B", "knob", 628, 276, 32),
    ("FM Src", "plug_off", 691, 148, 0),
    ("PWM Src", "plug_off", 715, 148, 0),
    ("fC Src", "plug_off", 747, 148, 0),
    ("EM A Src", "plug_off", 779, 148, 0),
    ("EM R Src", "plug_off", 803, 148, 0),
    ("RfC Src", "plug_off", 835, 148, 0),
    ("VCA1 Src", "plug_off", 963, 148, 0),
    ("VCA2 Src", "plug_off", 1011, 148, 0),
    ("MG1 Sel", "switch2", 720, 228, 0),
    ("MG1 MSrc", "plug_off", 691, 268, 0),
    ("S/H In", "plug_off", 743, 268, 0),
    ("MG1 FSrc", "plug_off", 787, 268, 0),
    ("GEG Src", "plug_off", 915, 268, 0),
    ("VP2 Sel", "switch2horiz", 980, 252, 1),
    ("VP1 Src", "plug_off", 955, 268, 0),
    ("VP2 Src", "plug_off", 1003, 268, 0),
    ("Clk1 Src", "button_off", 786, 316, 0),
    ("Clk2 Src", "button_off", 819, 316, 0),
    ("Trg1 Src", "button_off", 852, 316, 0),
    ("Trg2 Src", "button_off", 885, 316, 0),
    ("VC1 Src", "button_off", 920, 316, 0),
    ("VC2 Src", "button_off", 953, 316, 0),
    ("VC3 Src", "button_off", 986, 316, 0),
    ("VC4 Src", "button_off", 1019, 316, 0),
    ("PB Range", "knob_small", 436, 384, 32),
    ("Use Hold", "switch2", 492, 396, 1),
    ("Over Rel", "switch2", 612, 396, 0),
    ("EM O.Rel", "knob", 700, 380, 0),
    ("Res Mix", "knob", 796, 380, 0),
]

# Areas without a bitmap whose content the editor draws or whose press it takes, as
# (name, left, top, right, bottom). Artwork may sit under these only where it is meant to:
# the dark fields behind text and the drawn buttons of the hot spots.
BLANK_AREAS = [
    ("program number", 54, 380, 78, 396),
    ("program name", 107, 380, 295, 394),
    ("options", 304, 377, 352, 397),
    ("version", 400, 426, 508, 438),
    ("tuning menu", 38, 324, 58, 336),
    ("info", 888, 371, 1048, 456),
]
for _i in range(12):
    _top = 296 - 24 * _i
    BLANK_AREAS.append(("tune value %d" % _i, 14, _top, 36, _top + 24))


def control_rects():
    """Every rectangle that artwork labels must keep clear of, as (name, l, t, r, b)."""
    rects = []
    for name, bitmap, left, top, _frame in CONTROLS:
        width, height, _frames = BITMAPS[bitmap]
        rects.append((name, left, top, left + width, top + height))
    return rects + list(BLANK_AREAS)
