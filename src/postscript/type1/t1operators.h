#pragma once

// Type 1 charstring operators: one byte, or 1000 + x for the escape 12 x.
namespace t1 {

enum CharstringOperator : int {
  kHstem = 1, kVstem = 3, kVmoveto = 4, kRlineto = 5, kHlineto = 6, kVlineto = 7, kRrcurveto = 8,
  kClosepath = 9, kCallsubr = 10, kReturn = 11, kEscape = 12, kHsbw = 13, kEndchar = 14, kRmoveto = 21,
  kHmoveto = 22, kVhcurveto = 30, kHvcurveto = 31,
  kDotsection = 1000, kVstem3 = 1001, kHstem3 = 1002, kSeac = 1006, kSbw = 1007, kDiv = 1012,
  kCallothersubr = 1016, kPop = 1017, kSetcurrentpoint = 1033,
};

// OtherSubrs numbers the interpreter knows.
enum OtherSubr : int {
  kFlexEnd = 0, kFlexStart = 1, kFlexPoint = 2, kHintReplacement = 3,
  kBlend1 = 14, kBlend2 = 15, kBlend3 = 16, kBlend4 = 17, kBlend6 = 18,
};

}  // namespace t1
