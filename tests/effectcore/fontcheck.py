"""What the effect checks share: fontTools drawing of a written font.

Imported by effects_check.py and combine_check.py (beside this file).
"""

from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools.ttLib.tables._g_l_y_f import Glyph


def drawn(glyphs, name):
    """The glyph's outline with components decomposed, as pen calls."""
    pen = DecomposingRecordingPen(glyphs)
    glyphs[name].draw(pen)
    return pen.value


def placed(font, name):
    """A 'glyf' glyph's outline as renderers place it (FreeType, and the font
    model after it), as pen calls: components by their stored points, then
    the whole glyph moved by its side bearing's disagreement with its stored
    box. fontTools' glyph set instead moves each simple component by its own
    disagreement and never a composite, which puts a composite a unit off
    where a font's boxes and side bearings were rounded apart (DejaVuSans'
    uni0EB0, uni1F32)."""
    glyf = font["glyf"]
    glyph = glyf[name]
    if glyph.numberOfContours == 0:
        return []
    coordinates, ends, flags = glyph.getCoordinates(glyf)
    flat = Glyph()
    flat.numberOfContours = len(ends)
    flat.coordinates = coordinates.copy()
    flat.coordinates.translate((font["hmtx"][name][1] - glyph.xMin, 0))
    flat.endPtsOfContours = list(ends)
    flat.flags = flags
    pen = RecordingPen()
    flat.draw(pen, glyf)
    return pen.value


def points(recording):
    """Every point of a recording, in order (a closed quadratic run's None left out)."""
    out = []
    for _, args in recording:
        out.extend(a for a in args if a is not None)
    return out


def area(glyphs, name):
    pen = AreaPen(glyphs)
    glyphs[name].draw(pen)
    return abs(pen.value)


def ink(recording):
    """The recording without contours of a single point: anchors some fonts
    (DejaVu) keep in their outlines, which the font model drops."""
    out, contour = [], []
    for op, args in recording:
        contour.append((op, args))
        if op in ("closePath", "endPath"):
            if sum(len(a) for _, a in contour) >= 2:
                out.extend(contour)
            contour = []
    out.extend(contour)
    return out


def bounds(glyphs, name, anchors=True):
    """The glyph's box; anchors=False leaves single-point contours out."""
    recording = drawn(glyphs, name)
    pen = BoundsPen(glyphs)
    for op, args in (recording if anchors else ink(recording)):
        getattr(pen, op)(*args)
    return pen.bounds


def undrawable(glyphs, order):
    """One line per glyph fontTools cannot draw (decomposed)."""
    failures = []
    for name in order:
        try:
            drawn(glyphs, name)
        except Exception as e:  # noqa: BLE001 - any failure to draw is the finding
            failures.append(f"{name}: cannot draw ({e})")
    return failures
