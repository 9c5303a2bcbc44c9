#include "importsource.h"

#include "model/options.h"
#include "opentype/core/exception.h"
#include "web/woffexception.h"
#include "web/woffreader.h"

std::unique_ptr<ot::Parser> importSource(std::istream& in, uint32_t start, const ku::Package& package,
                                         int* errorCode) {
  const ku::Options::OTImport options;
  if (start == 0) {
    auto woffParser = std::make_unique<woff::Parser>(package, &in);
    try {
      if (woffParser->isValidWoff()) {
        if (!woffParser->parse(options)) return nullptr;
        return woffParser;
      }
    } catch (const woff::Exception& e) {
      e.print();
      return nullptr;
    } catch (const ot::Exception& e) {
      e.print();
      return nullptr;
    }
    in.clear();
    in.seekg(start);
  }
  auto parser = std::make_unique<ot::Parser>(package, &in, start, 0);
  if (!parser->parse(options)) {
    if (errorCode) *errorCode = parser->errorCode();
    return nullptr;
  }
  return parser;
}
