// kestrel-dev mac-fork: what a Mac file's resource fork holds.
#include "mac_fork.h"

#include <iostream>
#include <string>

#include "io/mac/fond.h"
#include "io/mac/hfsfile.h"
#include "io/mac/macexception.h"
#include "io/mac/resourcefork.h"
#include "startup.h"

int runMacFork(int argc, char** argv) {
  if (argc < 1 || argc > 2) {
    std::cerr << "usage: kestrel-dev mac-fork PATH [COMPANION]\n"
                 "  the container a Mac file's resource fork was found in, its Finder type, its\n"
                 "  resources (type, id, name, length) and its font families' entries (kind,\n"
                 "  style, font ID, name, outline file name)\n";
    return 2;
  }
  startUp();
  mac::HfsFile file;
  try {
    if (!file.open(argv[0], argc > 1 ? argv[1] : nullptr)) {
      std::cerr << "kestrel-dev mac-fork: " << argv[0] << " has no resource fork\n";
      return 1;
    }
  } catch (const mac::Exception& e) {
    e.print();
    std::cerr << "kestrel-dev mac-fork: cannot read " << argv[0] << " (error " << e.code << ")\n";
    return 1;
  }
  std::cout << "container: " << mac::HfsFile::containerName(file.container()) << '\n'
            << "type: " << file.fileType() << '\n'
            << "fork: " << file.resourceFork().size() << " bytes\n";
  mac::ResourceFork fork;
  if (file.resourceFork().empty() || !fork.load(file.forkImage(), argv[0])) return 0;
  for (const mac::Resource& r : fork.resources())
    std::cout << "resource\t" << r.type << '\t' << r.id << '\t' << r.name << '\t' << r.length << '\n';
  for (const mac::Resource& r : fork.resources()) {
    if (r.type != "FOND") continue;
    mac::Fond fond;
    if (!fond.load(r, &fork, argv[0])) continue;
    std::cout << "family\t" << r.id << '\t' << fond.familyName << '\t' << r.name << '\n';
    for (const mac::FontEntry& e : fond.entries) {
      static const char* const kKinds[] = {"unknown", "TrueType", "bitmap", "outline"};
      std::cout << "entry\t" << kKinds[e.kind] << '\t' << e.style.toWord() << '\t' << e.fontId << '\t' << e.name
                << '\t' << e.fileName << '\n';
    }
  }
  return 0;
}
