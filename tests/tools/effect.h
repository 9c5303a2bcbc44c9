#pragma once

// kestrel-dev effect KIND ...: builds a new font from one or more fonts with
// one of the effects, as the main window's effect commands do, and writes
// it as convert does. The dispatcher and the options every kind shares live
// in effect.cpp; each kind's command reads its own arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "effectcore/effect.h"
#include "model/package.h"

// Arguments after "effect".
int runEffect(int argc, char** argv);

// A kind of `effect` beyond outline and blur registers itself from its own
// effect_<kind>.cpp with a file-scope object:
//   const EffectKindRegistration kBlend{"blend", runBlendEffectCommand, "  blend A B -o OUT ...\n"};
// `run` gets the arguments after the kind's name; `usage` is added to the
// help text as it stands. Kinds are listed in the order of their names.
struct EffectKindRegistration {
  EffectKindRegistration(const char* name, int (*run)(int argc, char** argv), const char* usage);
};

// The options every kind takes: the output and how it is written (as
// convert writes it), the face to read, timing, and Distort's seed.
struct EffectOptions {
  std::string out;
  long face = 0;
  bool timing = false;
  // convert's colour-table options (.ttf output only).
  bool sbix = false;
  bool colr = false;
  bool svg = false;
  bool noAutohint = false;
  std::optional<std::uint64_t> seed;
  // Paths and kind-specific arguments, in order.
  std::vector<std::string> rest;
};

// Splits the arguments into the common options and the rest (kept in
// order). False, after printing why, for a malformed common option.
bool parseEffectOptions(int argc, char** argv, EffectOptions& options,
                        const std::vector<std::string>& optionsWithValue);

// A font read through the loader and prepared as the window's add step
// prepares it; the model is held until the process ends. Prints why and
// gives nothing when it cannot be read.
std::optional<ku::Package> readEffectFont(const std::string& path, long face);

// A number argument of an option; false (after printing why) when it is not
// one. NaN and infinities pass: the effects refuse them with their reason.
bool parseNumber(const std::string& option, const std::string& text, double& value);

// Prints the counts (or the refusal), writes the result and gives the exit
// status: 0 written, 1 refused or not written.
int finishEffect(const effects::Result& result, const EffectOptions& options, double cpuSeconds);

// The process CPU time, for --timing.
double effectCpuSeconds();

// Prints why an effect refused its arguments; the exit status 1.
int refuse(const std::string& why);
