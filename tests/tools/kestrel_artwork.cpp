// kestrel-artwork: draws the application's compiled-in images (tool-bar
// buttons, close and sort buttons, arrows, the progress icon, the About
// picture, the empty list's invitation, the drag badges and the
// style-parameter icons) with QPainter. The PNGs in src/appwidgets/images/ are its output:
//   kestrel-artwork -o src/appwidgets/images
// All artwork is this project's own; nothing is taken from another program.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor kInk(64, 64, 64);

enum class Look { Off, On, Pressed, Disabled };

QImage canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// A button face: light gradient when off, blue when on, darker when pressed.
void face(QPainter& p, const QRectF& r, double radius, Look look) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  switch (look) {
    case Look::Off:
      g.setColorAt(0, QColor(255, 255, 255));
      g.setColorAt(1, QColor(200, 200, 200));
      break;
    case Look::On:
      g.setColorAt(0, QColor(96, 136, 250));
      g.setColorAt(1, QColor(36, 78, 222));
      break;
    case Look::Pressed:
      g.setColorAt(0, QColor(150, 150, 150));
      g.setColorAt(1, QColor(120, 120, 120));
      break;
    case Look::Disabled:
      g.setColorAt(0, QColor(235, 235, 235));
      g.setColorAt(1, QColor(215, 215, 215));
      break;
  }
  p.setPen(QPen(look == Look::On ? QColor(30, 60, 170) : QColor(120, 120, 120), 2));
  p.setBrush(g);
  p.drawRoundedRect(r, radius, radius);
}

QColor glyphColor(Look look) { return look == Look::Off ? kInk : look == Look::Disabled ? QColor(170, 170, 170) : Qt::white; }

// Icon tiles: a 2 × 2 grid of rounded squares.
QImage viewIcons(Look look) {
  QImage img = canvas(60, 46);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  face(p, QRectF(2, 2, 56, 42), 6, look);
  p.setPen(Qt::NoPen);
  p.setBrush(glyphColor(look));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) p.drawRoundedRect(QRectF(19 + col * 12, 11 + row * 12, 10, 10), 2, 2);
  return img;
}

// List rows: three lines, each with a small square in front.
QImage viewList(Look look) {
  QImage img = canvas(60, 46);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  face(p, QRectF(2, 2, 56, 42), 6, look);
  p.setPen(Qt::NoPen);
  p.setBrush(glyphColor(look));
  for (int row = 0; row < 3; ++row) {
    p.drawRect(QRectF(17, 12 + row * 8, 5, 5));
    p.drawRect(QRectF(25, 13 + row * 8, 18, 3));
  }
  return img;
}

// A show-panel toggle, 26 × 23 at twice the resolution, with a drawn symbol.
QImage panelButton(Look look, const std::function<void(QPainter&, QColor)>& symbol) {
  QImage img = canvas(52, 46);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  face(p, QRectF(2, 2, 48, 42), 6, look);
  symbol(p, glyphColor(look));
  return img;
}

void previewSymbol(QPainter& p, QColor c) {
  QFont f("DejaVu Serif");
  f.setPixelSize(24);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRectF(2, 2, 48, 42), Qt::AlignCenter, "Aa");
}

void infoSymbol(QPainter& p, QColor c) {
  p.setPen(QPen(c, 2.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(26, 23), 13, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(26, 16), 2.2, 2.2);
  p.drawRoundedRect(QRectF(24, 20, 4, 11), 1.5, 1.5);
}

void glyphMapSymbol(QPainter& p, QColor c) {
  p.setPen(QPen(c, 1.5));
  p.setBrush(Qt::NoBrush);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) p.drawRect(QRectF(14 + col * 8, 11 + row * 8, 8, 8));
  QFont f("DejaVu Sans");
  f.setPixelSize(7);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(22, 19, 8, 8), Qt::AlignCenter, "g");
}

// The round Convert button: a disc with a white arrow.
QImage convertButton(Look look) {
  QImage img = canvas(104, 92);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPointF centre(52, 46);
  double r = 42;
  QRadialGradient g(centre - QPointF(10, 14), r * 1.4);
  QColor light = look == Look::Disabled ? QColor(210, 210, 210) : look == Look::Pressed ? QColor(40, 90, 200) : QColor(90, 150, 255);
  QColor dark = look == Look::Disabled ? QColor(170, 170, 170) : look == Look::Pressed ? QColor(15, 45, 140) : QColor(25, 70, 210);
  g.setColorAt(0, light);
  g.setColorAt(1, dark);
  p.setPen(QPen(QColor(0, 0, 0, 90), 2));
  p.setBrush(g);
  p.drawEllipse(centre, r, r);
  QPainterPath arrow;
  arrow.moveTo(30, 40);
  arrow.lineTo(56, 40);
  arrow.lineTo(56, 28);
  arrow.lineTo(76, 46);
  arrow.lineTo(56, 64);
  arrow.lineTo(56, 52);
  arrow.lineTo(30, 52);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(look == Look::Disabled ? QColor(240, 240, 240) : Qt::white);
  p.drawPath(arrow);
  return img;
}

QImage triangle(int w, int h, QColor color) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(QPolygonF({QPointF(0.5, 0.5), QPointF(w - 0.5, 0.5), QPointF(w / 2.0, h - 0.5)}));
  return img;
}

// The groove of the perspective dialog's tilt wheel, repeated down the
// slider: one notch of a ribbed wheel, lit from the left like a cylinder,
// with a dark rib on top and its light edge under it.
QImage wheelTick() {
  QImage img = canvas(4, 6);
  for (int x = 0; x < 4; ++x) {
    const int shade = 196 - 18 * x;
    for (int y = 0; y < 6; ++y) img.setPixelColor(x, y, QColor(shade, shade, shade));
    img.setPixelColor(x, 0, QColor(shade - 96, shade - 96, shade - 96));
    img.setPixelColor(x, 1, QColor(std::min(255, shade + 40), std::min(255, shade + 40), std::min(255, shade + 40)));
  }
  return img;
}

QImage stopButton() {
  QImage img = canvas(24, 24);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  p.setBrush(QColor(120, 120, 120));
  p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8), QPointF(16, 16));
  p.drawLine(QPointF(16, 8), QPointF(8, 16));
  return img;
}

// Drag badges over the dragged picture. Copy: a green disc with a plus,
// for the corner where the picture starts. Stop: a red disc with a bar, for
// the corner where it ends.
QImage copyBadge() {
  QImage img = canvas(22, 22);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(QColor(46, 160, 67));
  p.drawEllipse(QPointF(11, 11), 9.75, 9.75);
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(11, 6.5), QPointF(11, 15.5));
  p.drawLine(QPointF(6.5, 11), QPointF(15.5, 11));
  return img;
}

QImage stopBadge() {
  QImage img = canvas(22, 22);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(QColor(208, 48, 40));
  p.drawEllipse(QPointF(11, 11), 9.75, 9.75);
  p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(6.5, 11), QPointF(15.5, 11));
  return img;
}

QImage closeItem(Look look) {
  QImage img = canvas(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor disc = look == Look::Disabled ? QColor(190, 190, 190) : look == Look::Pressed ? QColor(90, 90, 90) : QColor(140, 140, 140);
  p.setPen(Qt::NoPen);
  p.setBrush(disc);
  p.drawEllipse(QPointF(8, 8), 7, 7);
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
  p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
  return img;
}

// The sort button, 40 × 20 at twice the resolution: "A" over "Z" beside an
// arrow; inverted when pressed.
QImage sortButton(bool inverted) {
  QImage img = canvas(80, 40);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor c = inverted ? Qt::white : kInk;
  if (inverted) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 120, 120));
    p.drawRoundedRect(QRectF(4, 2, 72, 36), 6, 6);
  }
  QFont f("DejaVu Sans");
  f.setPixelSize(15);
  f.setBold(true);
  p.setFont(f);
  p.setPen(c);
  p.drawText(QRectF(20, 2, 20, 18), Qt::AlignCenter, "A");
  p.drawText(QRectF(20, 20, 20, 18), Qt::AlignCenter, "Z");
  p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(50, 9), QPointF(50, 31));
  p.drawLine(QPointF(44, 25), QPointF(50, 31));
  p.drawLine(QPointF(56, 25), QPointF(50, 31));
  return img;
}

// The progress overlay's icon: a letter page passing through a gear, drawn
// light for the dark panel.
QImage factory() {
  QImage img = canvas(64, 64);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath gear;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    double a = i * M_PI / teeth;
    double r = i % 2 ? 20 : 26;
    QPointF q(32 + r * std::cos(a), 32 + r * std::sin(a));
    if (i == 0)
      gear.moveTo(q);
    else
      gear.lineTo(q);
  }
  gear.closeSubpath();
  gear.addEllipse(QPointF(32, 32), 12, 12);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 220));
  p.drawPath(gear);
  QFont f("DejaVu Serif");
  f.setPixelSize(16);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(20, 20, 24, 24), Qt::AlignCenter, "a");
  return img;
}

// The blend overlay's icon: a light and a bold "a" overlapping, the two
// fonts a blend lies between.
QImage blendIcon() {
  QImage img = canvas(64, 64);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f("DejaVu Sans");
  f.setPixelSize(40);
  f.setWeight(QFont::ExtraLight);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255, 150));
  p.drawText(QRectF(2, 4, 40, 52), Qt::AlignCenter, "a");
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255, 230));
  p.drawText(QRectF(22, 4, 40, 52), Qt::AlignCenter, "a");
  return img;
}

// The About picture: a rounded card with a soft shadow (its transparent
// corners are what the frameless box leaves out), a kestrel in flight drawn
// from curves, and the program's name.
QImage aboutPicture() {
  QImage img = canvas(660, 419);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF card(10, 8, 640, 400);
  for (int i = 8; i >= 1; --i) {  // shadow: rings of falling alpha
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 18 + i, 18 + i);
  }
  QLinearGradient bg(card.topLeft(), card.bottomLeft());
  bg.setColorAt(0, QColor(250, 247, 240));
  bg.setColorAt(1, QColor(232, 226, 214));
  p.setBrush(bg);
  p.setPen(QPen(QColor(200, 190, 175), 1));
  p.drawRoundedRect(card, 18, 18);

  // The bird: a kestrel hovering, seen from the front, wings spread with
  // dark tips, tail fanned with its black band, gray head with the dark
  // moustache stripe.
  p.save();
  p.translate(125, 200);
  p.scale(0.85, 0.85);
  const QColor rufous(184, 98, 52), rufousDark(140, 70, 36), slate(92, 104, 124), ink(48, 40, 36);
  const QColor buff(236, 206, 160);
  p.setPen(QPen(ink, 1.4));
  for (int side : {-1, 1}) {  // wings, mirrored
    QPainterPath wing;
    wing.moveTo(side * 10, -14);
    wing.cubicTo(side * 45, -40, side * 90, -62, side * 118, -58);  // leading edge to the tip
    wing.cubicTo(side * 96, -42, side * 70, -18, side * 40, -2);     // primaries back
    wing.cubicTo(side * 28, 6, side * 16, 12, side * 10, 14);        // trailing edge
    wing.closeSubpath();
    p.setBrush(rufous);
    p.drawPath(wing);
    QPainterPath tip;  // dark primaries
    tip.moveTo(side * 78, -52);
    tip.cubicTo(side * 92, -58, side * 106, -60, side * 118, -58);
    tip.cubicTo(side * 100, -44, side * 82, -28, side * 62, -14);
    tip.cubicTo(side * 68, -28, side * 72, -42, side * 78, -52);
    p.setBrush(ink);
    p.drawPath(tip);
    p.setPen(Qt::NoPen);
    p.setBrush(rufousDark);
    for (int k = 0; k < 6; ++k)  // spots along the wing
      p.drawEllipse(QPointF(side * (22 + k * 8), -16 - k * 5 + (k % 2) * 6), 2.2, 1.6);
    p.setPen(QPen(ink, 1.4));
  }
  QPainterPath tail;  // fanned
  tail.moveTo(-8, 28);
  tail.lineTo(-24, 92);
  tail.quadTo(0, 102, 24, 92);
  tail.lineTo(8, 28);
  tail.closeSubpath();
  p.setBrush(slate);
  p.drawPath(tail);
  QPainterPath band;
  band.moveTo(-21, 80);
  band.quadTo(0, 88, 21, 80);
  band.lineTo(23, 88);
  band.quadTo(0, 97, -23, 88);
  band.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(band);
  p.setPen(QPen(ink, 1.4));
  p.setBrush(buff);  // body
  p.drawEllipse(QPointF(0, 6), 15, 30);
  p.setPen(Qt::NoPen);
  p.setBrush(rufousDark);
  for (int k = 0; k < 7; ++k) p.drawEllipse(QPointF((k % 2 ? -6 : 5) + (k % 3) - 1, -8 + k * 6), 1.8, 2.4);
  p.setPen(QPen(ink, 1.4));
  p.setBrush(slate);  // head
  p.drawEllipse(QPointF(0, -28), 13, 13);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(245, 240, 230));  // cheeks
  p.drawEllipse(QPointF(-6, -23), 5, 6);
  p.drawEllipse(QPointF(6, -23), 5, 6);
  p.setBrush(ink);  // moustache stripes and eyes
  p.drawRoundedRect(QRectF(-8.5, -27, 2.4, 9), 1.2, 1.2);
  p.drawRoundedRect(QRectF(6.1, -27, 2.4, 9), 1.2, 1.2);
  p.drawEllipse(QPointF(-5, -31), 2.4, 2.4);
  p.drawEllipse(QPointF(5, -31), 2.4, 2.4);
  QPainterPath beak;
  beak.moveTo(-3, -26);
  beak.lineTo(3, -26);
  beak.quadTo(2, -20, 0, -18);
  beak.quadTo(-2, -20, -3, -26);
  p.setBrush(QColor(230, 190, 60));
  p.drawPath(beak);
  p.restore();

  QFont title("DejaVu Serif");
  title.setPixelSize(64);
  title.setBold(true);
  p.setFont(title);
  p.setPen(kInk);
  p.drawText(QRectF(240, 50, 400, 90), Qt::AlignLeft | Qt::AlignVCenter, "Kestrel");
  QFont sub("DejaVu Sans");
  sub.setPixelSize(15);
  p.setFont(sub);
  p.setPen(QColor(120, 110, 100));
  p.drawText(QRectF(244, 125, 400, 24), Qt::AlignLeft | Qt::AlignVCenter, "Font converter");
  p.setPen(QPen(QColor(200, 190, 175), 1));
  p.drawLine(QPointF(240, 258), QPointF(625, 258));
  return img;
}


// The empty list's invitation, light on the list's dark background: a page
// with a letter on it and a plus badge.
QImage addFontBig() {
  QImage img = canvas(112, 112);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor light(196, 196, 196);
  QPainterPath page;
  page.moveTo(24, 8);
  page.lineTo(68, 8);
  page.lineTo(88, 28);
  page.lineTo(88, 100);
  page.lineTo(24, 100);
  page.closeSubpath();
  p.setPen(QPen(light, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(page);
  p.drawPolyline(QPolygonF({QPointF(68, 8), QPointF(68, 28), QPointF(88, 28)}));
  QFont f("DejaVu Serif");
  f.setPixelSize(44);
  f.setBold(true);
  p.setFont(f);
  p.setPen(light);
  p.drawText(QRectF(24, 30, 64, 56), Qt::AlignCenter, "A");
  p.setPen(Qt::NoPen);
  p.setBrush(light);
  p.drawEllipse(QPointF(86, 88), 20, 20);
  p.setPen(QPen(QColor(60, 60, 60), 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(86, 78), QPointF(86, 98));
  p.drawLine(QPointF(76, 88), QPointF(96, 88));
  return img;
}

// Weight icons: a ring whose stroke grows with the weight.
QImage weightIcon(double stroke) {
  QImage img = canvas(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(QPointF(8, 8), 6.8, 6.8);
  ring.addEllipse(QPointF(8, 8), 6.8 - stroke, 6.8 - stroke);
  p.fillPath(ring, kInk);
  return img;
}

// Width icons: a ring of one stroke whose width grows with the class.
QImage widthIcon(int widthClass) {
  QImage img = canvas(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double rx = 1.6 + 0.75 * widthClass;
  p.setPen(QPen(kInk, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(8, 8), rx, 6.2);
  return img;
}

// Slope icons: an upright stem, the same stem leaning, and a leaning stem
// with the cursive hook of an italic l.
QImage slopeIcon(char kind) {
  QImage img = canvas(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const double lean = kind == 'R' ? 0.0 : 0.32;
  QTransform shear(1, 0, -lean, 1, 8 * lean, 0);  // leans right about y = 8
  p.setTransform(shear);
  p.setPen(QPen(kInk, 3, Qt::SolidLine, kind == 'I' ? Qt::RoundCap : Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  if (kind == 'I') {
    QPainterPath stem;
    stem.moveTo(7, 2);
    stem.lineTo(7, 11);
    stem.quadTo(7, 14, 10.5, 13.5);
    p.drawPath(stem);
  } else {
    p.drawLine(QPointF(7, 1.5), QPointF(7, 14.5));
    p.setPen(QPen(kInk, 1.5));
    p.drawLine(QPointF(4, 2.25), QPointF(10, 2.25));
    p.drawLine(QPointF(4, 13.75), QPointF(10, 13.75));
  }
  return img;
}
// The eyedropper: a slanted pipette whose tip, at the lower left, is the
// cursor's hot spot ((2, 13) at 16 pixels).
QImage eyedropper(int size) {
  QImage img = canvas(size, size);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  p.translate(8, 8);
  p.rotate(-45);
  // Bulb, collar, tube and tip along the pipette's axis (the x axis).
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(kInk);
  p.drawRoundedRect(QRectF(3.2, -2.4, 4.2, 4.8), 1.6, 1.6);
  p.drawRect(QRectF(1.6, -3.0, 1.6, 6.0));
  QPainterPath tube;
  tube.moveTo(1.6, -1.3);
  tube.lineTo(-5.2, -1.0);
  tube.lineTo(-7.4, 0);
  tube.lineTo(-5.2, 1.0);
  tube.lineTo(1.6, 1.3);
  tube.closeSubpath();
  p.setBrush(QColor(150, 150, 150));
  p.drawPath(tube);
  return img;
}
}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3 || QString(argv[1]) != "-o") {
    std::fprintf(stderr, "usage: kestrel-artwork -o DIR\n");
    return 2;
  }
  QDir dir(QString::fromLocal8Bit(argv[2]));
  if (!dir.mkpath("resources") || !dir.mkpath("fontstyles")) {
    std::fprintf(stderr, "kestrel-artwork: cannot create %s/resources\n", argv[2]);
    return 1;
  }
  const struct {
    const char* name;
    QImage image;
  } images[] = {
      {"resources/viewicons@2x.png", viewIcons(Look::Off)},
      {"resources/viewicons_on@2x.png", viewIcons(Look::On)},
      {"resources/viewicons_pressed@2x.png", viewIcons(Look::Pressed)},
      {"resources/viewlist@2x.png", viewList(Look::Off)},
      {"resources/viewlist_on@2x.png", viewList(Look::On)},
      {"resources/viewlist_pressed@2x.png", viewList(Look::Pressed)},
      {"resources/preview@2x.png", panelButton(Look::Off, previewSymbol)},
      {"resources/preview_on@2x.png", panelButton(Look::On, previewSymbol)},
      {"resources/info@2x.png", panelButton(Look::Off, infoSymbol)},
      {"resources/info_on@2x.png", panelButton(Look::On, infoSymbol)},
      {"resources/glyphmap@2x.png", panelButton(Look::Off, glyphMapSymbol)},
      {"resources/glyphmap_on@2x.png", panelButton(Look::On, glyphMapSymbol)},
      {"resources/conver_round@2x.png", convertButton(Look::Off)},
      {"resources/conver_round_pressed@2x.png", convertButton(Look::Pressed)},
      {"resources/conver_round_disabled@2x.png", convertButton(Look::Disabled)},
      {"resources/triangle-down.png", triangle(7, 4, QColor(64, 64, 64))},
      {"resources/arrow_down.png", triangle(9, 6, QColor(120, 120, 120))},
      {"resources/stop_button.png", stopButton()},
      {"resources/wheel_tick.png", wheelTick()},
      {"resources/close_item.png", closeItem(Look::Off)},
      {"resources/close_item_inactive.png", closeItem(Look::Disabled)},
      {"resources/close_item_pressed.png", closeItem(Look::Pressed)},
      {"resources/eyedropper_icon.png", eyedropper(16)},
      {"resources/eyedropper_icon@2x.png", eyedropper(32)},
      {"resources/sort@2x.png", sortButton(false)},
      {"resources/sort-inverted@2x.png", sortButton(true)},
      {"resources/empty.png", canvas(16, 16)},
      {"factory.png", factory()},
      {"blend.png", blendIcon()},
      {"resources/kestrel-about.png", aboutPicture()},
      {"add_font_big.png", addFontBig()},
      {"copy.png", copyBadge()},
      {"stop.png", stopBadge()},
      {"fontstyles/slopeR.png", slopeIcon('R')},
      {"fontstyles/slopeI.png", slopeIcon('I')},
      {"fontstyles/slopeO.png", slopeIcon('O')},
      {"fontstyles/weightT.png", weightIcon(0.8)},
      {"fontstyles/weightEL.png", weightIcon(1.2)},
      {"fontstyles/weightL.png", weightIcon(1.6)},
      {"fontstyles/weightSL.png", weightIcon(2.0)},
      {"fontstyles/weightR.png", weightIcon(2.4)},
      {"fontstyles/weightM.png", weightIcon(2.9)},
      {"fontstyles/weightSB.png", weightIcon(3.4)},
      {"fontstyles/weightB.png", weightIcon(4.0)},
      {"fontstyles/weightEB.png", weightIcon(4.5)},
      {"fontstyles/weightH.png", weightIcon(5.0)},
      {"fontstyles/weightBL.png", weightIcon(5.5)},
      {"fontstyles/weightUB.png", weightIcon(6.2)},
      {"fontstyles/widthUC.png", widthIcon(1)},
      {"fontstyles/widthEC.png", widthIcon(2)},
      {"fontstyles/widthC.png", widthIcon(3)},
      {"fontstyles/widthSC.png", widthIcon(4)},
      {"fontstyles/widthR.png", widthIcon(5)},
      {"fontstyles/widthSE.png", widthIcon(6)},
      {"fontstyles/widthE.png", widthIcon(7)},
      {"fontstyles/widthEE.png", widthIcon(8)},
      {"fontstyles/widthUE.png", widthIcon(9)},
  };
  for (const auto& entry : images) {
    QString path = dir.filePath(entry.name);
    if (!entry.image.save(path, "PNG")) {
      std::fprintf(stderr, "kestrel-artwork: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
