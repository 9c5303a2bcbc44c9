#include "app/selectionfonts.h"

#include <utility>

#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "model/programlog.h"

SelectionFonts::SelectionFonts(CModel& model, QObject* parent) : QObject(parent), model_(model) {}

SelectionFonts::~SelectionFonts() {
  if (thread_.joinable()) thread_.join();
}

void SelectionFonts::request(const QList<CTargetItem*>& targets) {
  // What the last selection held and this one shows again is kept (by the
  // font's id, which copies of a target share): the cache may have let it
  // go meanwhile, and reading it again would hold it twice.
  QHash<unsigned, ku::Package> kept;
  asked_.clear();
  for (CTargetItem* target : targets) {
    const unsigned id = target->placeholder ? 0 : target->source.packageId;
    asked_.append({target, id});
    if (id == 0 || kept.contains(id)) continue;
    if (const auto found = got_.constFind(id); found != got_.constEnd())
      kept.insert(id, *found);
    else if (std::optional<ku::Package> held = target->source.heldPackage())
      kept.insert(id, *held);
  }
  got_ = std::move(kept);
  readNext();
}

QList<ku::Package> SelectionFonts::packages() const {
  QList<ku::Package> out;
  for (const Asked& asked : asked_)
    if (const auto found = got_.constFind(asked.id); found != got_.constEnd()) out.append(*found);
  return out;
}

std::optional<ku::Package> SelectionFonts::first() const {
  if (asked_.isEmpty()) return std::nullopt;
  const auto found = got_.constFind(asked_.first().id);
  if (found == got_.constEnd()) return std::nullopt;
  return *found;
}

CTargetItem* SelectionFonts::nextToRead() const {
  // A target removed since it was asked for is not looked at.
  for (const Asked& asked : asked_)
    if (asked.id != 0 && !got_.contains(asked.id) && model_.targetList.contains(asked.target) &&
        asked.target->source.readable() && !asked.target->source.record.path.empty())
      return asked.target;
  return nullptr;
}

bool SelectionFonts::complete() const { return !reading_ && !nextToRead(); }

void SelectionFonts::readNext() {
  if (reading_) return;
  CTargetItem* next = nextToRead();
  if (!next) return;
  if (thread_.joinable()) thread_.join();
  reading_ = next;
  thread_ = std::thread([this, reader = CTargetSource::currentReader(), record = next->source.record,
                         options = next->source.importOptions] {
    auto read = std::make_shared<Read>();
    // The log is the window's: this thread's lines wait for it.
    std::string* before = captureLogLines(&read->logLines);
    read->package = CTargetSource::readAgain(reader, record, options);
    captureLogLines(before);
    // The font's counts are not shared between threads: from here on only
    // the window's thread holds it.
    QMetaObject::invokeMethod(this, [this, read = std::move(read)] { readDone(read); }, Qt::QueuedConnection);
  });
}

void SelectionFonts::readDone(const std::shared_ptr<Read>& read) {
  CTargetItem* target = std::exchange(reading_, nullptr);
  if (!read->logLines.empty()) logHeldLines(read->logLines);
  // A target removed meanwhile takes nothing.
  if (model_.targetList.contains(target)) {
    const unsigned before = target->source.packageId;
    if (read->package) {
      // Read for a selection that has changed since, it still joins the
      // cache: the read is done.
      target->source.adopt(*read->package);
      bool asked = false;
      for (Asked& entry : asked_)
        if (entry.id == before) {
          entry.id = read->package->id;
          asked = true;
        }
      if (asked) got_.insert(read->package->id, *read->package);
    } else {
      target->source.lost = true;
    }
  }
  read->package.reset();
  emit arrived();
  readNext();
}
