/*
 * Splits a MicroType Express container into its three blocks and joins three blocks into one.
 * Reading checks only the header and keeps the blocks compressed, so a corrupt stream shows up
 * later, when the expand method for that block runs. Writing goes through writeInPlace in both
 * forms: it compresses the blocks with one coder, derives the offsets from the compressed sizes
 * and assembles the result in a local vector before touching the output.
 */
#include "web/mtxcontainer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "otcore/exception.h"
#include "otcore/reader.h"
#include "web/eotexception.h"
#include "web/lzcomp.h"
#include "web/weblimits.h"

namespace eot {

uint32_t getUInt24(const std::vector<uint8_t>& bytes, std::size_t position) {
  return ot::Reader(bytes).at(position).u24();
}

void putUInt24(std::vector<uint8_t>& bytes, uint32_t value, std::size_t position) {
  // The position is tested first because the subtraction is unsigned and would wrap to a huge
  // value for a position past the end. With 10 bytes, position 7 passes and position 8 leaves only
  // 2 and throws.
  if (position > bytes.size() || bytes.size() - position < 3) throw ot::Exception(ot::Exception::kWriteFailed);
  bytes[position] = static_cast<uint8_t>(value >> 16);
  bytes[position + 1] = static_cast<uint8_t>(value >> 8);
  bytes[position + 2] = static_cast<uint8_t>(value);
}

uint16_t getUInt16(const std::vector<uint8_t>& bytes, std::size_t position) {
  return ot::Reader(bytes).at(position).u16();
}

void putUInt16(std::vector<uint8_t>& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value >> 8));
  bytes.push_back(static_cast<uint8_t>(value));
}

bool MtxContainer::read(std::span<const uint8_t> data) {
  // Cleared before any check, so a failed read cannot leave the blocks of an earlier one behind.
  restBytes.clear();
  dataBytes.clear();
  codeBytes.clear();
  restLength = dataLength = codeLength = 0;
  if (data.size() < kContainerHeaderSize) return false;
  // The block lengths are 32-bit fields of the record.
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  ot::Reader header(data);
  version = header.u8();
  copyLimit = static_cast<int32_t>(header.u24());
  dataOffset = static_cast<int32_t>(header.u24());
  codeOffset = static_cast<int32_t>(header.u24());
  if (version != kContainerVersion) return false;
  // Equality is accepted in both tests: equal offsets mean an empty data block, and a code offset
  // at the very end an empty code block. Such a container reads fine, but expanding the empty
  // block throws.
  if (codeOffset < dataOffset || static_cast<std::size_t>(codeOffset) > data.size()) return false;
  if (static_cast<std::size_t>(dataOffset) < kContainerHeaderSize) return false;
  // From here 10 <= dataOffset <= codeOffset <= data.size() holds, so no length is negative and
  // the iterator ranges below are valid. For 100 bytes with offsets 40 and 70, each block gets 30
  // bytes.
  restLength = dataOffset - static_cast<int32_t>(kContainerHeaderSize);
  dataLength = codeOffset - dataOffset;
  codeLength = static_cast<int32_t>(data.size()) - codeOffset;
  restBytes.assign(data.begin() + kContainerHeaderSize, data.begin() + dataOffset);
  dataBytes.assign(data.begin() + dataOffset, data.begin() + codeOffset);
  codeBytes.assign(data.begin() + codeOffset, data.end());
  return true;
}

bool MtxContainer::dump() const {
  const unsigned header = static_cast<unsigned>(kContainerHeaderSize);
  std::printf("MicroType Express Font Data\n");
  std::printf("Version: %#hhx\n", version);
  std::printf("Distance: %#x\n", static_cast<unsigned>(copyLimit));
  std::printf("Rest Block: @%u, %u compressed bytes\n", header, static_cast<unsigned>(restLength));
  // Block starts are summed from the lengths, not taken from the offset fields; after a successful
  // read both agree.
  std::printf("Data Block: @%u, %u compressed bytes\n", header + restLength, static_cast<unsigned>(dataLength));
  std::printf("Code Block: @%u, %u compressed bytes\n", header + restLength + dataLength,
              static_cast<unsigned>(codeLength));
  std::printf("Total: %u bytes\n", static_cast<unsigned>(restLength + dataLength + codeLength) + header);
  return true;
}

void MtxContainer::expandRest(std::vector<uint8_t>& out) const { Lzcomp().expand(restBytes, out); }
void MtxContainer::expandData(std::vector<uint8_t>& out) const { Lzcomp().expand(dataBytes, out); }
void MtxContainer::expandCode(std::vector<uint8_t>& out) const { Lzcomp().expand(codeBytes, out); }

void MtxContainer::write(std::span<const uint8_t> rest, std::span<const uint8_t> data, std::span<const uint8_t> code,
                         std::vector<uint8_t>& out, const std::function<bool()>& stopCheck, Lzcomp::Search search) {
  // The in-place coder needs a vector it can put the preload into, which a read-only span cannot
  // offer.
  std::vector<uint8_t> copy(rest.begin(), rest.end());
  writeInPlace(copy, data, code, out, stopCheck, search);
}

void MtxContainer::writeInPlace(std::vector<uint8_t>& rest, std::span<const uint8_t> data,
                                std::span<const uint8_t> code, std::vector<uint8_t>& out,
                                const std::function<bool()>& stopCheck, Lzcomp::Search search) {
  // Lzcomp refuses any block above the 24-bit limit, so the copy limit is
  // checked first on its own: it adds the preload to the largest block.
  const std::size_t largest = std::max({rest.size(), data.size(), code.size()});
  if (largest > kMaxBlockSize - kPreloadSize)
    throw Exception(Exception::kTooLarge, "MicroType Express block too large: " + std::to_string(largest) +
                                              " bytes (the copy limit must stay below 16777216).");
  Lzcomp coder(search);
  coder.setStopCheck(stopCheck);
  std::vector<uint8_t> restBlock, dataBlock, codeBlock;
  // The buffer of `rest` is modified during this call, so `data` and `code` must not point into
  // it.
  coder.compressInPlace(rest, restBlock);
  coder.compress(data, dataBlock);
  coder.compress(code, codeBlock);
  // Offsets count from the container's start: compressed blocks of 100 and 50 bytes put the data
  // at 110 and the code at 160.
  const std::size_t dataStart = kContainerHeaderSize + restBlock.size();
  const std::size_t codeStart = dataStart + dataBlock.size();
  // Checking the code offset covers the smaller data offset too. The code block's end is not
  // stored, since read takes it from the total size, so the container itself may be longer than
  // this limit.
  if (codeStart > kMaxBlockSize)
    throw Exception(Exception::kTooLarge, "MicroType Express container too large: the code block would start at " +
                                              std::to_string(codeStart) + " (at most 16777215).");

  // Sized in full first, because putUInt24 overwrites bytes and never grows the vector.
  std::vector<uint8_t> container(codeStart + codeBlock.size());
  container[0] = kContainerVersion;
  // The copy limit comes from the largest uncompressed block, not from the compressed sizes.
  putUInt24(container, static_cast<uint32_t>(largest + kPreloadSize), 1);
  putUInt24(container, static_cast<uint32_t>(dataStart), 4);
  putUInt24(container, static_cast<uint32_t>(codeStart), 7);
  std::copy(restBlock.begin(), restBlock.end(), container.begin() + kContainerHeaderSize);
  std::copy(dataBlock.begin(), dataBlock.end(), container.begin() + dataStart);
  std::copy(codeBlock.begin(), codeBlock.end(), container.begin() + codeStart);
  // Last step, so an exception from any step above leaves `out` as it was.
  out = std::move(container);
}

}  // namespace eot
