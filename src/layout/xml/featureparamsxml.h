#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "otcore/tag.h"

namespace ot_layout {

// FeatureParams tables ('size', 'ssXX', 'cvXX') as ttx spells them: one
// element per kind whose children carry the 16-bit fields in stored order;
// the character-variant kind ends with its 24-bit characters.

// Writes the element for `bytes`, the FeatureParams of a feature tagged
// `tag` as the binary reader keeps them; nothing when the kind is unknown
// or the bytes are short.
void writeFeatureParamsXml(const ot::Tag& tag, const std::string& bytes, std::ostream& out, int indent);

struct FeatureParamsKind;

// Gathers one FeatureParams element back into its stored bytes.
class FeatureParamsXmlReader {
public:
  // Whether `name` opens a FeatureParams element; it then starts a new one.
  bool begin(const char* name);
  bool active() const { return kind_ != nullptr; }
  // A child element inside the active one.
  void child(const char* name, const char** attributes);
  // The end of `name`; true when it closes the active element, whose bytes
  // are then in `bytes`.
  bool end(const char* name, std::string& bytes);

private:
  const FeatureParamsKind* kind_ = nullptr;
  std::vector<std::uint16_t> fields_;
  std::vector<std::uint32_t> characters_;
};

}  // namespace ot_layout
