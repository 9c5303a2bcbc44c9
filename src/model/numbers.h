#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "model/programlog.h"

// The engine's number helpers: the one rounding rule, the narrowings into
// 32 and 16 bits and the text of a real number as the log shows it.
namespace ku {

// Nearest integer, halves away from zero, as floor(v + 0.5) / ceil(v - 0.5)
// compute it (so 0.49999999999999994 gives 1, as written values always had).
// NaN and infinities come back unchanged.
inline double roundHalfAway(double v) { return v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

// v as a 32-bit integer, held at the ends of the range (a plain cast is
// undefined beyond it); NaN gives 0.
inline std::int32_t saturateInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// roundHalfAway, then saturateInt32.
inline std::int32_t roundToInt32(double v) { return saturateInt32(roundHalfAway(v)); }

// --- the three ways a value goes into a 16-bit field -----------------------

// Keeps the low 16 bits of an integral value, for fields defined to wrap.
// Values beyond 64 bits (or NaN) give 0 rather than undefined behaviour.
inline std::uint16_t low16(double integral) {
  if (!(std::fabs(integral) < 9.0e18)) return 0;
  return static_cast<std::uint16_t>(static_cast<std::int64_t>(integral));
}

// Holds v inside T's range (NaN gives 0) and sets `clamped` when it had to.
template <class T>
T clampTo(double v, bool& clamped) {
  static_assert(std::is_integral_v<T>);
  if (std::isnan(v)) {
    clamped = true;
    return 0;
  }
  constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
  // max + 1, a power of two: a 64-bit max rounds up to it as a double, and
  // a cast of it would be undefined.
  constexpr double pastHigh = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
  if (v < low) {
    clamped = true;
    return std::numeric_limits<T>::min();
  }
  if (v > high || v >= pastHigh) {
    clamped = true;
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(v);
}

// Holds v inside T's range (NaN gives 0) and counts in `clampedCount` the
// values it had to hold: a writer converts every value of the model
// through it and names the count in one line when it is done.
template <class T>
T clampTo(double v, std::size_t& clampedCount) {
  bool clamped = false;
  const T result = clampTo<T>(v, clamped);
  if (clamped) ++clampedCount;
  return result;
}

// Holds v inside T's range, silently (NaN gives 0).
template <class T>
T clampTo(double v) {
  bool clamped = false;
  return clampTo<T>(v, clamped);
}

// Holds v inside T's range and, when it had to, logs
// "<what> <v> does not fit <bits> bits; clamped". `what` is a callable
// giving the text, built only when the line is written.
template <class T, class What>
T clampLogged(double v, What&& what) {
  bool clamped = false;
  const T result = clampTo<T>(v, clamped);
  if (clamped)
    logLine(std::string(what()) + " " + std::to_string(v) + " does not fit " +
            std::to_string(std::numeric_limits<T>::digits + std::is_signed_v<T>) + " bits; clamped");
  return result;
}

// The text `stream << v` gives on a default (classic-locale) stream: six
// significant digits, "%g" style ("0.5", "1e+06", "inf", "nan").
std::string numberText(double v);
// Appends numberText(v) to `out` without building a stream; the text never
// depends on the process locale.
void appendNumberText(std::string& out, double v);

}  // namespace ku
