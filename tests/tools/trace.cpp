// kestrel-dev trace: traces PNG or binary PBM images with the tracer the
// font writers and the blur effect use, prints what each trace made and can
// write each outline as one SVG path in pixel coordinates.
#include "trace.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "model/bitmap.h"
#include "startup.h"
#include "model/contour.h"
#include "model/png.h"
#include "model/shape.h"
#include "outline/tracer.h"

namespace {

int traceUsage() {
  std::cerr << "usage: kestrel-dev trace IMAGE... [--export | --blur | --step N --tolerance T --corner-angle A\n"
               "                                  --curve-mode M --no-extremes] [--svg DIR]\n"
               "  IMAGE          a PNG or a binary PBM (P4) picture\n"
               "  --export       the font writers' options (1, 7.0, 3, 3, extremes; the default)\n"
               "  --blur         the blur effect's options (1, 2.0, 1, 3, extremes)\n"
               "  --step ... --no-extremes  the options given, starting from the writers'\n"
               "  --svg DIR      writes DIR/<image name>.svg, one path in pixel coordinates\n"
               "Prints per image its contour count, node count and signed area in pixels\n"
               "(y downwards: positive for clockwise on screen).\n";
  return 2;
}

// Binary PBM: "P4", width, height (comments allowed), one whitespace byte,
// then rows of (width + 7) / 8 bytes, a set bit for black.
bool readPbm(std::istream& in, ku::Bitmap& out) {
  auto token = [&](std::string& t) {
    t.clear();
    int c = in.get();
    for (;;) {
      while (c != EOF && std::isspace(c)) c = in.get();
      if (c != '#') break;
      while (c != EOF && c != '\n') c = in.get();
    }
    while (c != EOF && !std::isspace(c)) {
      t.push_back(static_cast<char>(c));
      c = in.get();
    }
    return !t.empty();
  };
  std::string magic, w, h;
  if (!token(magic) || magic != "P4" || !token(w) || !token(h)) return false;
  char* end = nullptr;
  const long width = std::strtol(w.c_str(), &end, 10);
  if (*end) return false;
  const long height = std::strtol(h.c_str(), &end, 10);
  if (*end || width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15) return false;
  out.create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1);
  in.read(reinterpret_cast<char*>(out.data()), out.byteSize());
  return in.gcount() == out.byteSize();
}

bool readImage(const std::string& path, ku::Bitmap& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const int first = in.peek();
  if (first == 'P') return readPbm(in, out);
  ku::PngReader reader;
  return reader.decodeImageDataUri(ku::PngReader::kRawPng, &in, &out);
}

// The signed area of the traced outline, its curves flattened finely.
double signedArea(const ku::Shape& shape) {
  double twice = 0;
  for (const ku::Contour& c : shape.contours) {
    if (c.nodes.empty()) continue;
    std::vector<ku::Point> pts;
    ku::Point current = c.nodes.front().point;
    pts.push_back(current);
    for (std::size_t i = 1; i < c.nodes.size(); ++i) {
      const ku::Node& n = c.nodes[i];
      if (n.kind == ku::Node::Cubic && i + 2 < c.nodes.size() && c.nodes[i + 1].kind == ku::Node::Cubic) {
        const ku::Point p0 = current, p1 = n.point, p2 = c.nodes[i + 1].point, p3 = c.nodes[i + 2].point;
        for (int k = 1; k <= 32; ++k) {
          const double t = k / 32.0, s = 1 - t;
          pts.push_back(p0 * (s * s * s) + p1 * (3 * t * s * s) + p2 * (3 * t * t * s) + p3 * (t * t * t));
        }
        current = p3;
        i += 2;
      } else if (n.kind == ku::Node::Off && i + 1 < c.nodes.size()) {
        const ku::Point p0 = current, p1 = n.point, p2 = c.nodes[i + 1].point;
        for (int k = 1; k <= 32; ++k) {
          const double t = k / 32.0, s = 1 - t;
          pts.push_back(p0 * (s * s) + p1 * (2 * t * s) + p2 * (t * t));
        }
        current = p2;
        i += 1;
      } else {
        current = n.point;
        pts.push_back(current);
      }
    }
    for (std::size_t k = 0; k < pts.size(); ++k) twice += cross(pts[k], pts[(k + 1) % pts.size()]);
  }
  return twice / 2;
}

std::string svgPath(const ku::Shape& shape) {
  std::ostringstream d;
  d.precision(10);
  for (const ku::Contour& c : shape.contours) {
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      const ku::Node& n = c.nodes[i];
      if (i == 0) {
        d << 'M' << n.point.x << ' ' << n.point.y;
      } else if (n.kind == ku::Node::Cubic && i + 2 < c.nodes.size()) {
        d << 'C' << n.point.x << ' ' << n.point.y << ' ' << c.nodes[i + 1].point.x << ' ' << c.nodes[i + 1].point.y
          << ' ' << c.nodes[i + 2].point.x << ' ' << c.nodes[i + 2].point.y;
        i += 2;
      } else if (n.kind == ku::Node::Off && i + 1 < c.nodes.size()) {
        d << 'Q' << n.point.x << ' ' << n.point.y << ' ' << c.nodes[i + 1].point.x << ' ' << c.nodes[i + 1].point.y;
        i += 1;
      } else {
        d << 'L' << n.point.x << ' ' << n.point.y;
      }
    }
    d << 'Z';
  }
  return d.str();
}

bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && !*end;
}

}  // namespace

int runTrace(int argc, char** argv) {
  startUp();
  tracer::TraceOptions options = tracer::kExportTraceOptions;
  std::string svgDir;
  std::vector<std::string> images;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    double v = 0;
    const bool hasValue = i + 1 < argc;
    if (arg == "--export") {
      options = tracer::kExportTraceOptions;
    } else if (arg == "--blur") {
      options = tracer::kBlurTraceOptions;
    } else if (arg == "--step" && hasValue && number(argv[++i], v)) {
      options.step = static_cast<std::int32_t>(v);
    } else if (arg == "--tolerance" && hasValue && number(argv[++i], v)) {
      options.tolerance = v;
    } else if (arg == "--corner-angle" && hasValue && number(argv[++i], v)) {
      options.cornerAngle = static_cast<std::int32_t>(v);
    } else if (arg == "--curve-mode" && hasValue && number(argv[++i], v)) {
      options.curveMode = static_cast<std::int32_t>(v);
    } else if (arg == "--no-extremes") {
      options.extremes = false;
    } else if (arg == "--svg" && hasValue) {
      svgDir = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return traceUsage();
    } else {
      images.push_back(arg);
    }
  }
  if (images.empty()) return traceUsage();
  if (!svgDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(svgDir, ec);
  }
  int failed = 0;
  for (const std::string& path : images) {
    ku::Bitmap bitmap;
    if (!readImage(path, bitmap)) {
      std::cerr << path << ": not a PNG or binary PBM picture\n";
      ++failed;
      continue;
    }
    ku::Shape shape;
    if (!tracer::traceBitmap(options, shape, bitmap)) {
      std::cerr << path << ": not traced\n";
      ++failed;
      continue;
    }
    std::cout << path << ": " << shape.contours.size() << " contours, " << shape.nodesCount() << " nodes, area "
              << signedArea(shape) << '\n';
    if (!svgDir.empty()) {
      const std::filesystem::path out =
          std::filesystem::path(svgDir) / (std::filesystem::path(path).stem().string() + ".svg");
      std::ofstream svg(out);
      svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << bitmap.width() << "\" height=\""
          << bitmap.height() << "\" viewBox=\"0 0 " << bitmap.width() << ' ' << bitmap.height() << "\">\n<path d=\""
          << svgPath(shape) << "\"/>\n</svg>\n";
      if (!svg) {
        std::cerr << out.string() << ": cannot be written\n";
        ++failed;
      }
    }
  }
  return failed ? 1 : 0;
}
