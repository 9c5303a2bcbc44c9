#include "web/eotparser.h"

#include <istream>
#include <iterator>
#include <sstream>

#include "model/font.h"
#include "model/programlog.h"
#include "model/style.h"
#include "otcore/exception.h"
#include "otcore/reader.h"
#include "opentype/import/parser.h"
#include "opentype/sfnt/fontfile.h"
#include "web/ctfdecoder.h"
#include "web/cvtcoder.h"
#include "web/eotexception.h"
#include "web/eotheader.h"
#include "web/eotsfnt.h"
#include "web/mtxcontainer.h"

namespace eot {

namespace {

constexpr std::size_t kHeadIndexToLocFormat = 50;
constexpr std::size_t kMaxpNumGlyphs = 4;

}  // namespace

bool Parser::readHeader(std::span<const uint8_t> file, EOT_Header& header) {
  if (!probe(nullptr)) return false;
  if (!header.get(file)) {
    Exception(Exception::kEotFailure, "Unrecognized EOT header").print();
    return false;
  }
  const auto size = int64_t(file.size());
  if (header.EOTSize < 0 || header.EOTSize > size || header.FontDataSize < 0 ||
      header.FontDataSize > header.EOTSize || int64_t(header.length) > header.EOTSize - header.FontDataSize) {
    Exception(Exception::kEotFailure, "EOT sizes do not fit the file.").print();
    return false;
  }
  return true;
}

bool Parser::expandTables(std::span<const uint8_t> rest, std::span<const uint8_t> data,
                          std::span<const uint8_t> code, std::vector<uint8_t>& sfnt) {
  SfntDirectory directory;
  if (!getSfntDirectory(rest, directory)) {
    logLine("EOT: the compressed font has no usable table directory");
    return false;
  }
  std::vector<ot::CompiledTable> tables;
  for (const SfntTableRecord& r : directory.tables) {
    if (r.tag == ot::Tag("hdmx") || r.tag == ot::Tag("VDMX") || r.tag == ot::Tag("loca") ||
        r.tag == ot::Tag("glyf") || r.tag == ot::Tag("cvt "))
      continue;
    const auto bytes = rest.subspan(r.offset, r.length);
    tables.push_back({r.tag, {bytes.begin(), bytes.end()}, 0});
  }
  if (const SfntTableRecord* cvt = directory.find("cvt ")) {
    std::vector<uint8_t> values;
    if (!CvtCoder().decode(rest.subspan(cvt->offset, cvt->length), values)) return false;
    tables.push_back({"cvt ", std::move(values), 0});
  }
  if (directory.find("glyf")) {
    const SfntTableRecord* loca = directory.find("loca");
    if (loca && loca->length != 0) {
      logLine("EOT: the compressed font has loca data");
      return false;
    }
    const auto maxp = directory.bytes(rest, "maxp");
    ot::CompiledTable* head = nullptr;
    for (ot::CompiledTable& t : tables)
      if (t.tag == ot::Tag("head")) head = &t;
    if (maxp.size() < kMaxpNumGlyphs + 2 || !head || head->bytes.size() < kHeadIndexToLocFormat + 2) {
      logLine("EOT: the compressed font lacks a usable maxp or head table");
      return false;
    }
    CtfDecoder decoder(data, code);
    std::vector<uint8_t> glyf;
    std::vector<uint32_t> offsets;
    if (!decoder.decodeGlyphs(directory.bytes(rest, "glyf"), ot::Reader(maxp).u16At(kMaxpNumGlyphs), glyf,
                              offsets))
      return false;
    // Long offsets: the rebuilt records may outgrow the short form.
    head->bytes[kHeadIndexToLocFormat] = 0;
    head->bytes[kHeadIndexToLocFormat + 1] = 1;
    std::vector<uint8_t> locaBytes;
    locaBytes.reserve(4 * offsets.size());
    for (uint32_t o : offsets)
      for (int shift = 24; shift >= 0; shift -= 8) locaBytes.push_back(uint8_t(o >> shift));
    tables.push_back({"glyf", std::move(glyf), 0});
    tables.push_back({"loca", std::move(locaBytes), 0});
  }
  sfnt = assembleSfnt(std::move(tables), ot::kWritingOrder, directory.version);
  return true;
}

bool Parser::fontData(std::span<const uint8_t> file, std::vector<uint8_t>& sfnt) {
  EOT_Header header;
  if (!readHeader(file, header)) return false;
  const auto start = std::size_t(header.EOTSize - header.FontDataSize);
  sfnt.assign(file.begin() + std::ptrdiff_t(start), file.begin() + std::ptrdiff_t(start + header.FontDataSize));
  if (header.Flags & kFlagXor) xorBuffer(sfnt.data(), sfnt.size());
  if (!(header.Flags & kFlagCompressed)) return true;

  // A container that cannot be read leaves its blocks empty, and the first
  // expansion raises "Could not read otf font data.".
  MtxContainer container;
  container.read(sfnt);
  std::vector<uint8_t> rest, data, code;
  container.expandRest(rest);
  container.expandData(data);
  container.expandCode(code);
  return expandTables(rest, data, code, sfnt);
}

bool Parser::parse(std::istream& input, const ku::Package& package, const ku::Options::OTImport& options) {
  if (!probe(&input)) return false;
  input.seekg(0);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
  std::vector<uint8_t> sfnt;
  if (!fontData(file, sfnt)) return false;
  std::stringstream stream(std::string(sfnt.begin(), sfnt.end()),
                           std::ios::in | std::ios::out | std::ios::binary);
  ot::Parser parser(package, &stream, 0, 0);
  if (!parser.parse(options)) return false;
  cff_ = parser.isCff();
  package.font->sourceKind = ku::Font::kSourceEot;
  package.style->sourceKind = ku::Font::kSourceEot;
  return true;
}

}  // namespace eot
