# Precompiled headers. A precompiled header is only used by a compilation with
# the same code-generation options as the one that made it (gcc refuses, for
# instance, one made with -fPIC in a -fPIE compilation and falls back to
# parsing the headers). So each kind of target reuses the header of a donor
# built like it:
#   std  the standard library headers; the engine libraries (no Qt), and
#        executables without Qt classes in their headers (default code model)
#   qt   the standard library and Qt Core and Gui headers; the static
#        libraries and programs on Qt, which Qt compiles as
#        position-independent code (-fPIC)
# The test suites have their own donors (tests/CMakeLists.txt). CMake
# compiles with -Winvalid-pch, so a refused header shows in the build log
# instead of slowing the build down unseen.

# ccache caches a compilation that uses a precompiled header only when told
# that the header's macros and __DATE__/__TIME__ may be ignored.
if(KESTREL_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env CCACHE_SLOPPINESS=pch_defines,time_macros
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

set(KESTREL_PCH_STD_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <fstream> <functional>
  <iostream> <istream> <limits> <list> <map> <memory> <optional> <ostream> <set> <span> <sstream> <string>
  <string_view> <unordered_map> <utility> <vector>)
set(KESTREL_PCH_QT_HEADERS
  <QColor> <QCoreApplication> <QDebug> <QDir> <QFile> <QFileInfo> <QFont> <QGuiApplication> <QImage> <QList>
  <QObject> <QPainter> <QPainterPath> <QPixmap> <QRect> <QRegularExpression> <QSettings> <QString>
  <QStringList> <QTransform>)

if(KESTREL_PCH)
  add_library(kestrel_pch_std OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
  target_precompile_headers(kestrel_pch_std PRIVATE ${KESTREL_PCH_STD_HEADERS})
  set_target_properties(kestrel_pch_std PROPERTIES AUTOMOC OFF AUTOUIC OFF)

  add_library(kestrel_pch_qt OBJECT "${CMAKE_CURRENT_LIST_DIR}/pch.cpp")
  target_link_libraries(kestrel_pch_qt PRIVATE Qt6::Core Qt6::Gui)
  target_precompile_headers(kestrel_pch_qt PRIVATE ${KESTREL_PCH_STD_HEADERS} ${KESTREL_PCH_QT_HEADERS})
  set_target_properties(kestrel_pch_qt PROPERTIES AUTOMOC OFF AUTOUIC OFF)
endif()

# kestrel_precompile(KIND targets...): the targets reuse the donor of KIND.
function(kestrel_precompile kind)
  if(NOT KESTREL_PCH)
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_precompile_headers(${target} REUSE_FROM kestrel_pch_${kind})
    endif()
  endforeach()
endfunction()
