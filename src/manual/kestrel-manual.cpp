// Typesets the user manual: reads its Markdown text and writes an A4 PDF.
// Run by the build (kestrel-manual IN.md OUT.pdf); needs no display.

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: kestrel-manual IN.md OUT.pdf\n");
    return 2;
  }
  QFile in(args[1]);
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "kestrel-manual: cannot read %s\n", qPrintable(args[1]));
    return 1;
  }
  const QString text = QString::fromUtf8(in.readAll());

  QTextDocument document;
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(10);
  document.setDefaultFont(font);
  document.setMarkdown(text);
  document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("Kestrel 4 User Manual"));

  // Written beside the target and renamed at the end, so that a failed run
  // leaves no half-written manual behind.
  QSaveFile out(args[2]);
  if (!out.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "kestrel-manual: cannot write %s\n", qPrintable(args[2]));
    return 1;
  }
  {
    QPdfWriter writer(&out);
    writer.setTitle(QStringLiteral("Kestrel 4 User Manual"));
    writer.setCreator(QStringLiteral("Kestrel 4"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                     QPageLayout::Millimeter));
    document.print(&writer);
  }
  if (!out.commit()) {
    std::fprintf(stderr, "kestrel-manual: cannot write %s\n", qPrintable(args[2]));
    return 1;
  }
  return 0;
}
