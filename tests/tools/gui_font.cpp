#include "gui_font.h"

#include <iostream>

#include "io/ioexception.h"
#include "io/parser.h"
#include "io/preparefont.h"
#include "otcore/exception.h"

std::optional<ku::Package> readFontAsTheWindowDoes(const std::string& path, std::size_t face) {
  io::ImportOptions options;  // the three preparation switches on, as the window has them
  io::Parser loader(path);
  try {
    loader.parse(&options);
  } catch (const io::Exception& e) {
    e.print();
  } catch (const ot::Exception& e) {
    e.print();
  }
  if (face >= loader.packages().size()) {
    std::cerr << path << ": no face " << face << " was read\n";
    return std::nullopt;
  }
  // The package shares the font and style, which outlive the loader.
  ku::Package package = loader.packages()[face];
  io::prepareFont(&package, &options);
  return package;
}
