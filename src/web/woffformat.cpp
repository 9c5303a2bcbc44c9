#include "web/woffformat.h"

namespace woff {

void WoffHeader::get(ot::Reader& in) {
  signature = in.u32();
  flavor = in.u32();
  length = in.u32();
  numTables = in.u16();
  reserved = in.u16();
  totalSfntSize = in.u32();
  majorVersion = in.u16();
  minorVersion = in.u16();
  metaOffset = in.u32();
  metaLength = in.u32();
  metaOrigLength = in.u32();
  privOffset = in.u32();
  privLength = in.u32();
}

void WoffHeader::put(ot::Stream& out) const {
  out.putULong(signature);
  out.putULong(flavor);
  out.putULong(length);
  out.putUShort(numTables);
  out.putUShort(reserved);
  out.putULong(totalSfntSize);
  out.putUShort(majorVersion);
  out.putUShort(minorVersion);
  out.putULong(metaOffset);
  out.putULong(metaLength);
  out.putULong(metaOrigLength);
  out.putULong(privOffset);
  out.putULong(privLength);
}

void WoffTableRecord::get(ot::Reader& in) {
  tag = in.tag();
  offset = in.u32();
  compLength = in.u32();
  origLength = in.u32();
  origChecksum = in.u32();
}

void WoffTableRecord::put(ot::Stream& out) const {
  tag.put(out);
  out.putULong(offset);
  out.putULong(compLength);
  out.putULong(origLength);
  out.putULong(origChecksum);
}

}  // namespace woff
