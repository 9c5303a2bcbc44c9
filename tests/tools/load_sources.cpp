// kestrel-dev load: what the loader reads from a path, one line per face.
#include "load_sources.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "io/ioexception.h"
#include "io/mac/macexception.h"
#include "io/parser.h"
#include "model/font.h"
#include "model/png.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "../sanitizers.h"
#include "startup.h"

int runLoad(int argc, char** argv) {
  if (argc != 1) {
    std::cerr << "usage: kestrel-dev load PATH\n"
                 "  reads a font file, folder or zip archive as the application does and prints\n"
                 "  one line per face: index, source kind, glyph count, full name and where\n"
                 "  the face is read again from (archive:entry for a face inside archives)\n";
    return 2;
  }
  startUp();
  io::Parser loader(argv[0]);
  bool handled = false;
  try {
    handled = loader.parse(nullptr);
  } catch (const io::Exception& e) {
    e.print();
  } catch (const ot::Exception& e) {
    e.print();
  } catch (const mac::Exception& e) {
    e.print();
  }
  const auto& packages = loader.packages();
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const io::SourceRecord record = io::SourceRecord::of(*packages[i].style);
    std::cout << i << '\t' << record.kind << '\t' << packages[i].font->glyphs.size() << '\t'
              << packages[i].style->names.fullName << '\t' << record.displayName();
    if (record.faceOffset) std::cout << " @" << record.faceOffset;
    // An outline file named from a suitcase is read again through it.
    if (record.kind == ku::Font::kSourceType1Resource && !record.note.empty())
      std::cout << " (family " << record.note << ")";
    std::cout << '\n';
  }
  if (!handled) {
    std::cerr << "kestrel-dev load: " << argv[0] << " was not read\n";
    return 1;
  }
#if !KESTREL_ASAN
  // Nothing follows the listing: the process ends without taking the
  // fonts apart node by node, as the system takes their memory back whole.
  // Sanitizer builds take them apart, for the leak check to see what the
  // loader leaves behind.
  std::cout.flush();
  std::_Exit(0);
#endif
  return 0;
}

int runDecodePng(int argc, char** argv) {
  if (argc < 1) {
    std::cerr << "usage: kestrel-dev decode-png FILE...\n"
                 "  decodes each PNG file as the readers do (the baseline the photo-font benchmark\n"
                 "  compares reading with) and prints how many decoded\n";
    return 2;
  }
  ku::PngReader reader;
  int decoded = 0;
  for (int i = 0; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    ku::Bitmap bitmap;
    if (reader.decodeImageDataUri(ku::PngReader::kRawPng, &in, &bitmap)) ++decoded;
  }
  std::cout << decoded << " of " << argc << " decoded\n";
  return decoded == argc ? 0 : 1;
}
