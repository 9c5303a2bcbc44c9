/*
 * Gives the emitters names for one-byte TrueType instruction codes, which they append to a
 * program's byte buffer as they stand. Where an instruction keeps flags or a count in its low
 * bits, the name stands either for one finished variant or for the base code to which those bits
 * are added.
 */
#pragma once

#include <cstdint>

// TrueType instruction opcodes used by the generated programs, named as in
// the TrueType instruction set (the bracketed flag bits become _n).
namespace ku::tt {

// The low bit picks the axis for both vectors, 0 for y and 1 for x, which is also the numbering of
// HintProgram's Axis.
inline constexpr std::uint8_t SVTCA_0 = 0x00;
inline constexpr std::uint8_t SVTCA_1 = 0x01;
inline constexpr std::uint8_t SRP0 = 0x10;
inline constexpr std::uint8_t SRP1 = 0x11;
inline constexpr std::uint8_t SRP2 = 0x12;
inline constexpr std::uint8_t RTG = 0x18;
inline constexpr std::uint8_t RTHG = 0x19;
inline constexpr std::uint8_t ELSE = 0x1B;
inline constexpr std::uint8_t SCVTCI = 0x1D;
inline constexpr std::uint8_t DUP = 0x20;
inline constexpr std::uint8_t POP = 0x21;
inline constexpr std::uint8_t SWAP = 0x23;
inline constexpr std::uint8_t CINDEX = 0x25;
inline constexpr std::uint8_t MINDEX = 0x26;
inline constexpr std::uint8_t LOOPCALL = 0x2A;
inline constexpr std::uint8_t CALL = 0x2B;
inline constexpr std::uint8_t FDEF = 0x2C;
inline constexpr std::uint8_t ENDF = 0x2D;
inline constexpr std::uint8_t MDAP_0 = 0x2E;
inline constexpr std::uint8_t MDAP_1 = 0x2F;
inline constexpr std::uint8_t IUP_0 = 0x30;
inline constexpr std::uint8_t IUP_1 = 0x31;
inline constexpr std::uint8_t IP = 0x39;
inline constexpr std::uint8_t MSIRP_0 = 0x3A;
inline constexpr std::uint8_t RTDG = 0x3D;
inline constexpr std::uint8_t MIAP_0 = 0x3E;
inline constexpr std::uint8_t MIAP_1 = 0x3F;
inline constexpr std::uint8_t NPUSHW = 0x41;
inline constexpr std::uint8_t WCVTP = 0x44;
inline constexpr std::uint8_t RCVT = 0x45;
inline constexpr std::uint8_t GC_0 = 0x46;
inline constexpr std::uint8_t MD_0 = 0x49;
inline constexpr std::uint8_t MPPEM = 0x4B;
inline constexpr std::uint8_t LT = 0x50;
inline constexpr std::uint8_t LTEQ = 0x51;
inline constexpr std::uint8_t GT = 0x52;
inline constexpr std::uint8_t GTEQ = 0x53;
inline constexpr std::uint8_t EQ = 0x54;
inline constexpr std::uint8_t IF = 0x58;
inline constexpr std::uint8_t EIF = 0x59;
inline constexpr std::uint8_t DELTAP1 = 0x5D;
inline constexpr std::uint8_t SDB = 0x5E;
inline constexpr std::uint8_t SDS = 0x5F;
inline constexpr std::uint8_t ADD = 0x60;
inline constexpr std::uint8_t SUB = 0x61;
inline constexpr std::uint8_t ABS = 0x64;
inline constexpr std::uint8_t NEG = 0x65;
inline constexpr std::uint8_t ROUND_00 = 0x68;
inline constexpr std::uint8_t ROUND_01 = 0x69;
inline constexpr std::uint8_t ROUND_10 = 0x6A;
// The second and third point deltas do not follow on from DELTAP1 at 0x5D, so they cannot be
// reached by adding to it.
inline constexpr std::uint8_t DELTAP2 = 0x71;
inline constexpr std::uint8_t DELTAP3 = 0x72;
// Each of the three cvt deltas covers 16 sizes, starting at the delta base, 16 above it and 32
// above it.
inline constexpr std::uint8_t DELTAC1 = 0x73;
inline constexpr std::uint8_t DELTAC2 = 0x74;
inline constexpr std::uint8_t DELTAC3 = 0x75;
inline constexpr std::uint8_t ROFF = 0x7A;
inline constexpr std::uint8_t RUTG = 0x7C;
inline constexpr std::uint8_t RDTG = 0x7D;
inline constexpr std::uint8_t SCANCTRL = 0x85;
inline constexpr std::uint8_t ROLL = 0x8A;
inline constexpr std::uint8_t INSTCTRL = 0x8E;
// The low three bits hold the number of pushed bytes less one, so two bytes take 0xB0 + 1 = 0xB1.
inline constexpr std::uint8_t PUSHB_0 = 0xB0;
inline constexpr std::uint8_t PUSHW_0 = 0xB8;
// Five flag bits are added to 0xC0: binary 10000 is 16, which gives 0xD0.
inline constexpr std::uint8_t MDRP_10000 = 0xD0;
inline constexpr std::uint8_t MDRP_11100 = 0xDC;
inline constexpr std::uint8_t MIRP_0 = 0xE0;
inline constexpr std::uint8_t MIRP_10100 = 0xF4;
// Binary 11101 is 29, and MIRP_0 + 29 = 0xFD.
inline constexpr std::uint8_t MIRP_11101 = 0xFD;

}  // namespace ku::tt
