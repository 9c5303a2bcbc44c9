#pragma once

#include <memory>
#include <string>

#include "io/parser.h"
#include "model/package.h"

// One face read through the engine's loader, with the loader that holds it
// (and its findings) alive.
struct LoadedFace {
  std::unique_ptr<io::Parser> loader;
  ku::Package package;
  // The design space of a variable face; null otherwise.
  const io::Parser::Variations* variations = nullptr;
};

// Reads a file, folder or zip archive as the application does and takes
// face `face` (a collection's face, or the n-th font of a folder or
// archive). 0 on success; otherwise a message on standard error, starting
// with `command`, and the exit status.
int loadFace(const std::string& path, long face, const std::string& command, LoadedFace& out);

// "cff", "truetype" or "type1": the outlines the face was read with.
std::string outlineKind(const ku::Package& package);
