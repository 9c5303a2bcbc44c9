// kestrel-dev svg-picture: reads one SVG document as a picture (the shapes a
// colour glyph or a photo font gets from it) and writes those shapes back as
// an SVG document through the layer writer, so that renderers can compare
// the two.
#include "svg_picture.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/programlog.h"
#include "model/uri.h"
#include "opentype/export/writer.h"
#include "svg/layerwriter.h"
#include "svg/picture.h"

int runSvgPicture(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kestrel-dev svg-picture IN OUT\n"
                 "  IN    an SVG document (images beside it are read from its folder)\n"
                 "  OUT   the shapes read, written back as an SVG document\n"
                 "Prints the number of shapes.\n";
    return 2;
  }
  const std::string in = argv[0], out = argv[1];
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    logLine("Error: cannot open " + in);
    return 1;
  }
  xml::UriReader images;
  images.setBasePath(in.c_str());
  svg::SvgPictureParser parser;
  parser.setExternalReader(&images);
  parser.setLogName(in);
  std::vector<ku::Shape> shapes;
  if (!parser.parse(file, shapes)) return 1;
  const bool ok = ot::writeThroughTemporary(out, [&](std::iostream& stream) {
    svg::LayerWriter writer;
    return writer.writeLayer(1, 0, ku::Matrix(), 1.0, shapes, stream) && stream.good();
  });
  if (!ok) {
    logLine("Error: the SVG picture " + out + " could not be written");
    return 1;
  }
  std::cout << "shapes " << shapes.size() << "\n";
  return 0;
}
