#include "web/eotheader.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "otcore/reader.h"
#include "opentype/tables/tname.h"
#include "web/eotexception.h"

namespace eot {

namespace {

// The largest name that fits its 16-bit size field (an even byte count).
constexpr std::size_t kMaxNameSize = 0xFFFE;

// A bounded little-endian cursor over the header bytes.
class LittleEndian {
public:
  explicit LittleEndian(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool has(std::size_t n) const { return n <= bytes_.size() - pos_; }
  bool u8(uint8_t& v) {
    if (!has(1)) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool u16(uint16_t& v) {
    if (!has(2)) return false;
    v = uint16_t(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  // A 32-bit value, sign-extended into the 64-bit field.
  bool u32(int64_t& v) {
    if (!has(4)) return false;
    const uint32_t u = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 | uint32_t(bytes_[pos_ + 2]) << 16 |
                       uint32_t(bytes_[pos_ + 3]) << 24;
    v = int32_t(u);
    pos_ += 4;
    return true;
  }
  bool take(std::size_t n, std::vector<uint8_t>& out) {
    if (!has(n)) return false;
    out.assign(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
    pos_ += n;
    return true;
  }
  std::size_t pos() const { return pos_; }

private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

void le16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void le32(std::vector<uint8_t>& out, int64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}
void putName(std::vector<uint8_t>& out, uint16_t padding, const std::vector<uint8_t>& name) {
  le16(out, padding);
  le16(out, uint16_t(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

void xorBuffer(uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) bytes[i] ^= kXorKey;
}

void EOT_Header::init() {
  EOTSize = FontDataSize = 0;
  Version = kVersion21;
  Flags = 0;
  std::fill(std::begin(FontPANOSE), std::end(FontPANOSE), 0);
  Charset = 1;
  Italic = 0;
  Weight = 400;
  fsType = 0;
  MagicNumber = kMagicNumber;
  UnicodeRange1 = UnicodeRange2 = UnicodeRange3 = UnicodeRange4 = 0;
  CodePageRange1 = CodePageRange2 = 0;
  CheckSumAdjustment = 0;
  Reserved1 = Reserved2 = Reserved3 = Reserved4 = 0;
  Padding1 = Padding2 = Padding3 = Padding4 = Padding5 = Padding6 = 0;
  FamilyNameSize = StyleNameSize = VersionNameSize = FullNameSize = RootStringSize = SignatureSize = 0;
  FamilyName.clear(), StyleName.clear(), VersionName.clear(), FullName.clear(), RootString.clear();
  Signature.clear(), EUDCFontData.clear();
  RootStringCheckSum = EUDCCodePage = EUDCFlags = EUDCFontSize = 0;
  length = 0;
}

bool EOT_Header::get(std::span<const uint8_t> file) {
  LittleEndian in(file);
  bool ok = [&] {
    if (!in.u32(EOTSize) || !in.u32(FontDataSize) || !in.u32(Version) || !in.u32(Flags)) return false;
    for (uint8_t& b : FontPANOSE)
      if (!in.u8(b)) return false;
    if (!in.u8(Charset) || !in.u8(Italic) || !in.u32(Weight) || !in.u16(fsType) || !in.u16(MagicNumber))
      return false;
    if (MagicNumber != kMagicNumber) return false;
    for (int64_t* v : {&UnicodeRange1, &UnicodeRange2, &UnicodeRange3, &UnicodeRange4, &CodePageRange1,
                       &CodePageRange2, &CheckSumAdjustment})
      if (!in.u32(*v)) return false;
    for (int64_t* v : {&Reserved1, &Reserved2, &Reserved3, &Reserved4})
      if (!in.u32(*v) || *v != 0) return false;
    struct Name {
      uint16_t* padding;
      uint16_t* size;
      std::vector<uint8_t>* bytes;
    };
    const Name names[] = {{&Padding1, &FamilyNameSize, &FamilyName},
                          {&Padding2, &StyleNameSize, &StyleName},
                          {&Padding3, &VersionNameSize, &VersionName},
                          {&Padding4, &FullNameSize, &FullName}};
    for (const Name& n : names)
      if (!in.u16(*n.padding) || *n.padding != 0 || !in.u16(*n.size) || !in.take(*n.size, *n.bytes)) return false;
    if (Version == kVersion1) return true;
    if (Version != kVersion21 && Version != kVersion22) return false;
    // The fields of version 0x00020002 after the root string are not
    // needed: the font data is found from the sizes.
    return in.u16(Padding5) && Padding5 == 0 && in.u16(RootStringSize) && in.take(RootStringSize, RootString);
  }();
  length = in.pos();
  return ok;
}

void EOT_Header::addRootString(const std::string& text) {
  std::vector<uint8_t> units = ot::textToUtf16(text, true);
  for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
  units.push_back(0);
  units.push_back(0);
  if (RootString.size() + units.size() > kMaxNameSize) return;
  RootString.insert(RootString.end(), units.begin(), units.end());
  RootStringSize = uint16_t(RootString.size());
}

std::vector<uint8_t> EOT_Header::bytes(int64_t fontDataSize) {
  FontDataSize = fontDataSize;
  FamilyNameSize = uint16_t(FamilyName.size());
  StyleNameSize = uint16_t(StyleName.size());
  VersionNameSize = uint16_t(VersionName.size());
  FullNameSize = uint16_t(FullName.size());
  RootStringSize = uint16_t(RootString.size());
  std::vector<uint8_t> out;
  le32(out, 0);  // EOTSize, set below
  le32(out, FontDataSize);
  le32(out, Version);
  le32(out, Flags);
  out.insert(out.end(), std::begin(FontPANOSE), std::end(FontPANOSE));
  out.push_back(Charset);
  out.push_back(Italic);
  le32(out, Weight);
  le16(out, fsType);
  le16(out, MagicNumber);
  for (int64_t v : {UnicodeRange1, UnicodeRange2, UnicodeRange3, UnicodeRange4, CodePageRange1, CodePageRange2,
                    CheckSumAdjustment, Reserved1, Reserved2, Reserved3, Reserved4})
    le32(out, v);
  putName(out, Padding1, FamilyName);
  putName(out, Padding2, StyleName);
  putName(out, Padding3, VersionName);
  putName(out, Padding4, FullName);
  if (Version != kVersion1) putName(out, Padding5, RootString);
  if (Version == kVersion22) {
    // The checksum of the root string: its byte sum XORed with a fixed key.
    uint32_t sum = 0;
    for (uint8_t b : RootString) sum += b;
    RootStringCheckSum = sum ^ 0x50475342;
    le32(out, RootStringCheckSum);
    le32(out, EUDCCodePage);
    putName(out, Padding6, Signature);
    le32(out, EUDCFlags);
    EUDCFontSize = int64_t(EUDCFontData.size());
    le32(out, EUDCFontSize);
    out.insert(out.end(), EUDCFontData.begin(), EUDCFontData.end());
  }
  EOTSize = int64_t(out.size()) + FontDataSize;
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = uint8_t(uint64_t(EOTSize) >> (8 * i));
  return out;
}

void EOT_Header::put(std::ostream& out, int64_t fontDataSize) {
  const std::vector<uint8_t> header = bytes(fontDataSize);
  out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
}

// --- the font's tables ----------------------------------------------------------------

bool Name_table::get(std::span<const uint8_t> sfnt, const SfntDirectory& directory) {
  if (!directory.find("name")) return false;
  table = directory.bytes(sfnt, "name");
  records.clear();
  try {
    ot::Reader in(table);
    const uint16_t format = in.u16();
    const uint16_t count = in.u16();
    storage = in.u16();
    if (format > 1) return false;
    records.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
      Record r{};
      r.platformID = in.u16();
      r.encodingID = in.u16();
      r.languageID = in.u16();
      r.nameID = in.u16();
      r.length = in.u16();
      r.offset = in.u16();
      if (in.hasAt(storage + std::size_t(r.offset), r.length)) records.push_back(r);
    }
    return true;
  } catch (const ot::Exception&) {
    return false;
  }
}

bool Name_table::acceptRecord(const Record& r) {
  if (r.platformID == 0 || r.platformID == 2 || r.platformID == 4) return false;
  if (r.platformID > 4) throw Exception(Exception::kEotFailure, "Invalid PlatformID in Name Table.");
  if (r.languageID >= 0x8000) throw Exception(Exception::kEotFailure, "Unsupported Name Table format.");
  if (r.platformID == 1 && r.encodingID != 0)
    throw Exception(Exception::kEotFailure, "Unsupported encoding in Name Table.");
  if (r.platformID == 3 && r.encodingID != 1)
    throw Exception(Exception::kEotFailure, "Unsupported encoding in Name Table.");
  return r.platformID == 1 ? r.languageID == 0 : r.languageID == 0x0409;
}

std::vector<uint8_t> Name_table::getName(uint16_t nameID) const {
  std::vector<uint8_t> out;
  for (const Record& r : records) {
    if (r.nameID != nameID || !acceptRecord(r)) continue;
    const std::span<const uint8_t> text = table.subspan(storage + r.offset, r.length);
    if (r.platformID == 1) {
      for (uint8_t b : text.first(std::min(text.size(), kMaxNameSize / 2))) {
        out.push_back(b);
        out.push_back(0);
      }
    } else {
      for (std::size_t i = 0; i + 1 < std::min(text.size(), kMaxNameSize); i += 2) {
        out.push_back(text[i + 1]);
        out.push_back(text[i]);
      }
    }
    return out;
  }
  return out;
}

bool EOT_Header::readFont(std::span<const uint8_t> sfnt) {
  SfntDirectory directory;
  if (!getSfntDirectory(sfnt, directory)) return false;
  // OS/2: everything up to the code page ranges (version 1 and later;
  // version 0 tables end before them).
  const std::span<const uint8_t> os2 = directory.bytes(sfnt, "OS/2");
  constexpr std::size_t kVersion0Size = 78, kCodePagesEnd = 86;
  if (!directory.find("OS/2") || os2.size() < kVersion0Size) return false;
  Name_table name;
  if (!name.get(sfnt, directory)) return false;
  const std::span<const uint8_t> head = directory.bytes(sfnt, "head");
  constexpr std::size_t kHeadSize = 54;
  if (!directory.find("head") || head.size() < kHeadSize) return false;

  const ot::Reader o(os2);
  std::memcpy(FontPANOSE, os2.data() + 32, sizeof FontPANOSE);
  Charset = 1;
  Italic = uint8_t(o.u16At(62) & 1);
  Weight = o.u16At(4);
  fsType = o.u16At(8);
  UnicodeRange1 = o.u32At(42);
  UnicodeRange2 = o.u32At(46);
  UnicodeRange3 = o.u32At(50);
  UnicodeRange4 = o.u32At(54);
  if (o.u16At(0) >= 1 && os2.size() >= kCodePagesEnd) {
    CodePageRange1 = o.u32At(78);
    CodePageRange2 = o.u32At(82);
  }
  CheckSumAdjustment = ot::Reader(head).u32At(8);
  FamilyName = name.getName(1);
  StyleName = name.getName(2);
  VersionName = name.getName(5);
  FullName = name.getName(4);
  return true;
}

}  // namespace eot
