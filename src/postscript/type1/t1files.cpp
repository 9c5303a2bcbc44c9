#include "postscript/type1/t1files.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "model/programlog.h"
#include "model/style.h"
#include "postscript/type1/afmdata.h"

namespace t1 {

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

bool writeType1Files(const ku::Package& package, const std::string& path, ProgressCallback progress,
                     std::time_t creationTime) {
  if (!package.font || !package.style)
    return false;
  const bool pfa = lowerExtension(path) == ".pfa";
  std::vector<std::string> finals{path};
  auto beside = [&](const char* ext) { return std::filesystem::path(path).replace_extension(ext).string(); };
  finals.push_back(beside(".afm"));
  if (!pfa) {
    finals.push_back(beside(".pfm"));
    finals.push_back(beside(".inf"));
  }
  std::vector<std::string> temporaries;
  for (const std::string& f : finals)
    temporaries.push_back(f + ".tmp");

  bool ok = true;
  ku::Rect fontBox;
  {
    std::ofstream out(temporaries[0], std::ios::binary | std::ios::trunc);
    if (!out) {
      logLine("Error: cannot create the file " + temporaries[0]);
      return false;
    }
    ku::Options::Type1 options;
    options.ascii = pfa;
    options.hexEexec = pfa;
    Writer writer(package, &out);
    writer.setProgressCallback(std::move(progress));
    if (creationTime >= 0)
      writer.impl().setCreationTime(creationTime);
    ok = writer.write(options);
    fontBox = writer.fontBBox();
    out.close();
    if (ok && !out) {
      logLine("Error: writing " + temporaries[0] + " failed");
      ok = false;
    }
  }
  if (ok) {
    AFMData metrics(&package);
    // The program's box is in font units; the metrics files use a 1000-unit em.
    const double unitsPerEm = package.style->metrics.unitsPerEm > 0 ? package.style->metrics.unitsPerEm : 1000;
    if (fontBox.isValid()) {
      double s = 1000 / unitsPerEm;
      metrics.fontBBox = ku::Rect(fontBox.x0 * s, fontBox.y0 * s, fontBox.x1 * s, fontBox.y1 * s);
    }
    std::ofstream afm(temporaries[1], std::ios::binary | std::ios::trunc);
    std::ofstream pfm, inf;
    if (!pfa) {
      pfm.open(temporaries[2], std::ios::binary | std::ios::trunc);
      inf.open(temporaries[3], std::ios::binary | std::ios::trunc);
    }
    ok = afm.good() && (pfa || (pfm.good() && inf.good()));
    if (ok)
      ok = metrics.write(&afm, pfa ? nullptr : &pfm, pfa ? nullptr : &inf);
    afm.close();
    pfm.close();
    inf.close();
    if (!ok || !afm || (!pfa && (!pfm || !inf))) {
      logLine("Error: writing the metrics files of " + path + " failed");
      ok = false;
    }
  }
  std::error_code ec;
  for (std::size_t i = 0; ok && i < finals.size(); ++i) {
    std::filesystem::rename(temporaries[i], finals[i], ec);
    if (ec) {
      logLine("Error: cannot rename " + temporaries[i] + " to " + finals[i] + ": " + ec.message());
      ok = false;
      // Files already renamed would pair with an older companion: take
      // them back.
      for (std::size_t k = 0; k < i; ++k)
        std::filesystem::remove(finals[k], ec);
    }
  }
  if (!ok)
    for (const std::string& t : temporaries)
      std::filesystem::remove(t, ec);
  return ok;
}

}  // namespace t1
