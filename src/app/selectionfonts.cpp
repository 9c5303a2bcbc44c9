#include "app/selectionfonts.h"

#include <utility>

#include "appmodel/cmodel.h"
#include "appmodel/ctargetitem.h"
#include "model/programlog.h"

SelectionFonts::SelectionFonts(CModel& model, QObject* parent) : QObject(parent), model_(model) {}

SelectionFonts::~SelectionFonts() {
  if (thread_.joinable()) thread_.join();
}

bool SelectionFonts::roomFor(qsizetype cost) const {
  // The first font always: the glyph map shows it, whatever it costs.
  return got_.isEmpty() || heldCost_ + cost <= CTargetSource::kCacheMaxCost;
}

void SelectionFonts::request(const QList<CTargetItem*>& targets) {
  // What the last selection held and this one shows again is kept (by the
  // font's id, which copies of a target share): the cache may have let it
  // go meanwhile, and reading it again would hold it twice.
  QHash<unsigned, Held> before = std::exchange(got_, {});
  heldCost_ = 0;
  full_ = false;
  asked_.clear();
  for (CTargetItem* target : targets) {
    const unsigned id = target->placeholder ? 0 : target->source.packageId;
    asked_.append({target, id});
    if (id == 0 || full_ || got_.contains(id)) continue;
    std::optional<ku::Package> held;
    qsizetype cost = 0;
    if (const auto found = before.constFind(id); found != before.constEnd()) {
      held = found->package;
      cost = found->cost;
    } else if ((held = target->source.heldPackage())) {
      cost = CTargetSource::cacheCost(*held);
    }
    if (!held) continue;
    if (!roomFor(cost)) {
      full_ = true;
      continue;
    }
    got_.insert(id, {*held, cost});
    heldCost_ += cost;
  }
  // What no selection shows now is let go of once the preview and the
  // glyph map have let go of it too (they are told of the selection next):
  // a font nothing else holds is freed off the window's thread, and the
  // memory goes back to the system.
  const bool pending = !dropped_.packages.empty();
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (!got_.contains(it.key())) dropped_.packages.push_back(it->package);
  before.clear();
  if (!pending && !dropped_.packages.empty())
    QMetaObject::invokeMethod(this, [this] { release_.release(std::exchange(dropped_, {}), true); },
                              Qt::QueuedConnection);
  readNext();
}

QList<ku::Package> SelectionFonts::packages() const {
  QList<ku::Package> out;
  for (const Asked& asked : asked_)
    if (const auto found = got_.constFind(asked.id); found != got_.constEnd()) out.append(found->package);
  return out;
}

std::optional<ku::Package> SelectionFonts::first() const {
  if (asked_.isEmpty()) return std::nullopt;
  const auto found = got_.constFind(asked_.first().id);
  if (found == got_.constEnd()) return std::nullopt;
  return found->package;
}

CTargetItem* SelectionFonts::nextToRead() const {
  if (full_) return nullptr;
  // A target removed since it was asked for is not looked at. The fonts
  // are taken in the order asked: the first that has no room (a font costs
  // at least its glyph count) ends the reading.
  for (const Asked& asked : asked_)
    if (asked.id != 0 && !got_.contains(asked.id) && model_.targetList.contains(asked.target) &&
        asked.target->source.readable() && !asked.target->source.record.path.empty())
      return roomFor(static_cast<qsizetype>(asked.target->source.glyphCount)) ? asked.target : nullptr;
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
      // One that proves too large for the room left is not held: the
      // cache keeps it within its own bound.
      if (asked) {
        const qsizetype cost = CTargetSource::cacheCost(*read->package);
        if (roomFor(cost)) {
          got_.insert(read->package->id, {*read->package, cost});
          heldCost_ += cost;
        } else {
          full_ = true;
        }
      }
    } else {
      target->source.lost = true;
    }
  }
  read->package.reset();
  emit arrived();
  readNext();
}
