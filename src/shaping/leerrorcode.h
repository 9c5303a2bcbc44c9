#pragma once

// Status values of the shaping classes. The numbers are ICU's, so that a
// status can be compared with what the rest of the program knows from ICU:
// values above zero are failures, zero and below are success.
enum LEErrorCode : int {
  LE_NO_SUBFONT_WARNING = -127,
  LE_NO_ERROR = 0,
  LE_ILLEGAL_ARGUMENT_ERROR = 1,
  LE_MISSING_FONT_TABLE_ERROR = 2,
  LE_FONT_FILE_NOT_FOUND_ERROR = 4,
  LE_INTERNAL_ERROR = 5,
  LE_MEMORY_ALLOCATION_ERROR = 7,
  LE_INDEX_OUT_OF_BOUNDS_ERROR = 8,
  LE_NO_LAYOUT_ERROR = 16,
};

inline bool LE_SUCCESS(LEErrorCode code) { return code <= LE_NO_ERROR; }
inline bool LE_FAILURE(LEErrorCode code) { return code > LE_NO_ERROR; }
