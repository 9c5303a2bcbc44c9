// Editing in the paragraph block: keys, caret moves, the two undo steps,
// the clipboard and the mouse.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QUndoCommand>

#include <algorithm>

#include "workspace2/kuparagraphblock_p.h"

namespace {

// Removes one symbol and can put it back at the same index. The undo stack owns the command and
// calls redo() from within push(), so the first deletion runs through redo() too.
class kuDeleteCharacterCommand : public QUndoCommand {
public:
  kuDeleteCharacterCommand(kuParagraphBlock* block, kuSymbolList* symbols, int index)
      : QUndoCommand(QStringLiteral("delete character")), block_(block), symbols_(symbols), index_(index) {
    // Copied before push(), since redo() takes the symbol out of the list.
    if (index >= 0 && index < symbols->size()) symbol_ = symbols->at(index);
  }

  void redo() override {
    kuParagraphBlockPrivate* d = block_->d_func();
    symbols_->remove(index_, 1);
    d->clearLayoutAttributes();
    // count still belongs to the text before the removal, so the limit comes from the list: its
    // last index is the end sentinel, where the caret lands after the last character is deleted.
    const int at = std::clamp(index_, 0, std::max(0, static_cast<int>(symbols_->size()) - 1));
    d->cursor = d->anchor = at;
    d->reformat();
  }

  void undo() override {
    kuParagraphBlockPrivate* d = block_->d_func();
    symbols_->insert(index_, symbol_);
    d->clearLayoutAttributes();
    d->reformat();
    // Clamped after reformat(), against the count of the restored text; the caret ends up in front
    // of the symbol put back.
    d->cursor = d->anchor = std::clamp(index_, 0, d->count);
    d->updateLocation();
  }

private:
  kuParagraphBlock* block_;
  kuSymbolList* symbols_;
  kuSymbol symbol_;
  int index_;
};

// Swaps the range from .. to (to exclusive) for other symbols. Typing, pasting, cutting and
// deleting a selection all come here, and either side of the swap may be empty: from == to only
// inserts, an empty list only deletes.
class kuReplaceSelectionCommand : public QUndoCommand {
public:
  kuReplaceSelectionCommand(kuParagraphBlock* block, kuSymbolList* symbols, const kuSymbolList& inserted, int from,
                            int to)
      : QUndoCommand(QStringLiteral("replace selection")),
        block_(block),
        symbols_(symbols),
        inserted_(inserted),
        removed_(symbols->mid(from, to - from)),
        from_(from),
        to_(to) {}

  void redo() override {
    kuParagraphBlockPrivate* d = block_->d_func();
    symbols_->replace(from_, to_ - from_, inserted_);
    d->clearLayoutAttributes();
    d->reformat();
    // The caret goes behind the new text: replacing 2 .. 5 by one symbol puts it at 3.
    d->cursor = d->anchor = std::clamp(from_ + static_cast<int>(inserted_.size()), 0, d->count);
    d->updateLocation();
  }

  void undo() override {
    kuParagraphBlockPrivate* d = block_->d_func();
    // The length is that of the inserted text, since that is what now stands at from; with from 2,
    // to 5 and one inserted symbol, that one gives way to the three removed ones.
    symbols_->replace(from_, inserted_.size(), removed_);
    d->clearLayoutAttributes();
    d->reformat();
    // The restored symbols come back selected, the caret at the upper end whichever way the
    // selection was first drawn.
    d->anchor = std::clamp(from_, 0, d->count);
    d->cursor = std::clamp(to_, 0, d->count);
    d->updateLocation();
  }

private:
  kuParagraphBlock* block_;
  kuSymbolList* symbols_;
  kuSymbolList inserted_;
  kuSymbolList removed_;
  int from_;
  int to_;
};

bool matchesAny(QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(), [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

}  // namespace

// The layout rewrites where each symbol stands; the symbols' own font and
// size stay, so an edit in one font of several keeps it in that font.
void kuParagraphBlockPrivate::clearLayoutAttributes() {
  for (qsizetype i = 0; i < symbols.size(); ++i) {
    kuSymbol& symbol = symbols[i];
    if (symbol.hasData(kuSymbol::kLayoutIndex) || symbol.hasData(kuSymbol::kClusterOffset)) {
      const QVariant package = symbol.data(kuSymbol::kPackageId);
      const QVariant size = symbol.data(kuSymbol::kFontSize);
      // clearData(-1) takes every attribute away, hence package and size are read first and
      // written back.
      symbol.clearData(-1);
      if (package.isValid()) symbol.setData(kuSymbol::kPackageId, package);
      if (size.isValid()) symbol.setData(kuSymbol::kFontSize, size);
    }
  }
}

QString kuParagraphBlockPrivate::reportedText() const {
  qsizetype n = symbols.size();
  // Only a last symbol with code 1 and no glyph id is the sentinel; a list without it, or an empty
  // one, keeps its full length.
  if (n > 0 && symbols.at(n - 1).storedUnicode() == 1 && symbols.at(n - 1).gid == 0) --n;
  return symbols.mid(0, n).makeText(textEscapes);
}

void kuParagraphBlockPrivate::moveTo(int position, bool move) {
  cursor = std::clamp(position, 0, count);
  // Without move the anchor stays, and the span between it and the caret is the selection.
  if (move) anchor = cursor;
}

int kuParagraphBlockPrivate::symbolAtBoundary(int utf16Index) const {
  if (utf16Index == icu::BreakIterator::DONE || utf16Index < 0 || utf16Index >= utf16ToSymbol.size()) return -1;
  return utf16ToSymbol.at(utf16Index);
}

kuGlyphData* kuParagraphBlockPrivate::caretRecord(int* offset) {
  if (cursor < 0) return nullptr;
  // Behind the last symbol the caret borrows that symbol's record, so goUp() and the line jumps
  // work from the end of the text.
  if (cursor >= count && count > 0) return getGlyphData(count - 1, offset);
  return getGlyphData(cursor, offset);
}

bool kuParagraphBlockPrivate::goRight(bool move, bool word) {
  if (cursor == -1) {
    cursor = 0;
    if (move) anchor = 0;
    return true;
  }
  if (cursor >= count) return false;
  int target = cursor + 1;
  if (word) {
    // The iterator pointer is null after each deleteBreakIterator(), so this check must come
    // before any use of it.
    if (!checkBreakIterator()) return false;
    // following() wants a UTF-16 offset and gives the next boundary behind it, which is mapped
    // back to a symbol. In "ab cd" with the caret at 0, a boundary at 2 moves it to 2.
    target = symbolAtBoundary(breakIterator->following(symbolToUtf16.at(cursor)));
    if (target < 0 || target == cursor) return false;
  }
  moveTo(target, move);
  return true;
}

bool kuParagraphBlockPrivate::goLeft(bool move, bool word) {
  if (cursor == -1) {
    cursor = count;
    if (move) anchor = count;
    return true;
  }
  if (cursor <= 0) return false;
  int target = cursor - 1;
  if (word) {
    if (!checkBreakIterator()) return false;
    // preceding() looks strictly before the offset, so a caret already on a boundary goes on to
    // the one before: with boundaries at 0, 2 and 3, from 3 to 2.
    target = symbolAtBoundary(breakIterator->preceding(symbolToUtf16.at(std::min(cursor, count))));
    if (target < 0) return false;
  }
  moveTo(target, move);
  return true;
}

bool kuParagraphBlockPrivate::goDown(bool move) {
  if (cursor == -1) return false;
  int offset = 0;
  const kuGlyphData* record = getGlyphData(cursor, &offset);
  if (!record || record->line >= lines.size() - 1) return false;
  // The caret's x is looked up again on the neighbouring line; no column is remembered, so passing
  // a short line can shift the caret sideways.
  const int target = hitInLine(caretX(*record, offset), record->line + 1, false);
  if (target == -1 || target == cursor) return false;
  moveTo(target, move);
  return true;
}

bool kuParagraphBlockPrivate::goUp(bool move) {
  int offset = 0;
  const kuGlyphData* record = caretRecord(&offset);
  if (!record || record->line <= 0) return false;
  const int target = hitInLine(caretX(*record, offset), record->line - 1, false);
  if (target == -1) return false;
  moveTo(target, move);
  return true;
}

bool kuParagraphBlockPrivate::goLineStart(bool move) {
  const kuGlyphData* record = caretRecord(nullptr);
  if (!record || record->line < 0 || record->line >= lines.size()) return false;
  moveTo(lines.at(record->line).first, move);
  return true;
}

bool kuParagraphBlockPrivate::goLineEnd(bool move) {
  const kuGlyphData* record = caretRecord(nullptr);
  if (!record || record->line < 0 || record->line >= lines.size()) return false;
  int target = lines.at(record->line).last;
  if (target >= count - 1) target = count;
  moveTo(target, move);
  return true;
}

// Runs in stages: placing a missing caret, then moves and edits that need one, then paste, undo
// and redo, and last plain typing. False leaves the event to the owner.
bool kuParagraphBlockPrivate::keyPress(QKeyEvent* event) {
  using SK = QKeySequence;
  if (cursor == -1) {
    // The first movement key places the caret: keys that move backwards at
    // the text's end, the others at its start. No selection starts yet.
    const bool backward = matchesAny(event, {SK::MoveToPreviousChar, SK::SelectPreviousChar, SK::MoveToPreviousWord,
                                             SK::SelectPreviousWord, SK::MoveToPreviousLine, SK::SelectPreviousLine,
                                             SK::MoveToEndOfLine, SK::SelectEndOfLine, SK::MoveToEndOfDocument,
                                             SK::SelectEndOfDocument});
    const bool forward = matchesAny(event, {SK::MoveToNextChar, SK::SelectNextChar, SK::MoveToNextWord,
                                            SK::SelectNextWord, SK::MoveToNextLine, SK::SelectNextLine,
                                            SK::MoveToStartOfLine, SK::SelectStartOfLine, SK::MoveToStartOfDocument,
                                            SK::SelectStartOfDocument});
    if (backward || forward) {
      cursor = anchor = backward ? count : 0;
      updateLocation();
      return true;
    }
  }
  if (cursor != -1) {
    bool moved = false;
    bool used = true;
    if (matchesAny(event, {SK::MoveToNextChar, SK::SelectNextChar, SK::MoveToNextWord, SK::SelectNextWord})) {
      // The first argument is true for a plain move, which takes the anchor along, and false for a
      // selecting one; the second asks for word steps.
      moved = goRight(event->matches(SK::MoveToNextChar) || event->matches(SK::MoveToNextWord),
                      event->matches(SK::MoveToNextWord) || event->matches(SK::SelectNextWord));
    } else if (matchesAny(event, {SK::MoveToPreviousChar, SK::SelectPreviousChar, SK::MoveToPreviousWord,
                                  SK::SelectPreviousWord})) {
      moved = goLeft(event->matches(SK::MoveToPreviousChar) || event->matches(SK::MoveToPreviousWord),
                     event->matches(SK::MoveToPreviousWord) || event->matches(SK::SelectPreviousWord));
    } else if (matchesAny(event, {SK::MoveToNextLine, SK::SelectNextLine})) {
      moved = goDown(event->matches(SK::MoveToNextLine));
    } else if (matchesAny(event, {SK::MoveToPreviousLine, SK::SelectPreviousLine})) {
      moved = goUp(event->matches(SK::MoveToPreviousLine));
    } else if (matchesAny(event, {SK::MoveToStartOfLine, SK::SelectStartOfLine})) {
      moved = goLineStart(event->matches(SK::MoveToStartOfLine));
    } else if (matchesAny(event, {SK::MoveToEndOfLine, SK::SelectEndOfLine})) {
      moved = goLineEnd(event->matches(SK::MoveToEndOfLine));
    } else if (matchesAny(event, {SK::MoveToEndOfDocument, SK::SelectEndOfDocument})) {
      if (cursor != count) {
        cursor = count;
        if (event->matches(SK::MoveToEndOfDocument)) anchor = count;
      }
      moved = true;
    } else if (matchesAny(event, {SK::MoveToStartOfDocument, SK::SelectStartOfDocument})) {
      if (cursor != 0) {
        cursor = 0;
        if (event->matches(SK::MoveToStartOfDocument)) anchor = 0;
      }
      moved = true;
    } else if (event->key() == Qt::Key_Backspace) {
      if (count > 0) deleteCharacter(true);
    } else if (event->matches(SK::Delete)) {
      if (count > 0) deleteCharacter(false);
    } else if (event->matches(SK::SelectAll)) {
      if (count > 0) {
        anchor = 0;
        cursor = count;
      }
      moved = true;
    } else if (event->matches(SK::Copy)) {
      actionCopy(false);
    } else if (event->matches(SK::Cut)) {
      actionCut(false);
    } else {
      used = false;
    }
    if (moved) updateLocation();
    // A recognised key counts as used even if the caret could not move, so it does not fall
    // through to typing.
    if (used) return true;
  }
  // Outside the block above, so paste, undo and redo also work before a caret has been placed.
  if (event->matches(QKeySequence::Paste)) {
    actionPaste(false);
    return true;
  }
  if (event->matches(QKeySequence::Undo)) {
    undo();
    return true;
  }
  if (event->matches(QKeySequence::Redo)) {
    redo();
    return true;
  }
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) return false;
  if (event->text().isEmpty()) return false;
  replaceSelection(kuSymbolList(event->text(), false));
  return true;
}

// Undo and redo change the text as much as an edit does: the owner hears of
// it, or it keeps the text of before the undo.
void kuParagraphBlockPrivate::undo() {
  if (!undoStack.canUndo()) return;
  undoStack.undo();
  owner->emit_textChanged(reportedText());
}

void kuParagraphBlockPrivate::redo() {
  if (!undoStack.canRedo()) return;
  undoStack.redo();
  reformat();
  owner->emit_textChanged(reportedText());
}

bool kuParagraphBlockPrivate::deleteCharacter(bool backward) {
  if (cursor == -1) return false;
  // A selection is deleted whole, whichever the direction; only a bare caret removes one symbol.
  if (anchor != -1 && anchor != cursor) return replaceSelection(kuSymbolList());
  if (backward ? cursor <= 0 : cursor >= count) return false;
  // Backspace takes the symbol before the caret, so at 3 it removes 2, while delete removes 3.
  // push() runs redo() at once, so the text reported next is already the new one.
  undoStack.push(new kuDeleteCharacterCommand(owner, &symbols, backward ? cursor - 1 : cursor));
  owner->emit_textChanged(reportedText());
  return true;
}

bool kuParagraphBlockPrivate::replaceSelection(const kuSymbolList& inserted) {
  int from = 0;
  int to = 0;
  // Without a caret both stay 0, and the text goes in front of everything.
  if (cursor != -1) {
    const int other = anchor == -1 ? 0 : anchor;
    from = std::min(cursor, other);
    to = std::max(cursor, other);
  }
  // Typed at the end of a run of one font (before a line break of no font),
  // the text goes on in that font.
  kuSymbolList placed = inserted;
  if (from == to && from > 0 && from < symbols.size() && !symbols.at(from).hasData(kuSymbol::kPackageId) &&
      symbols.at(from - 1).hasData(kuSymbol::kPackageId)) {
    const QVariant id = symbols.at(from - 1).data(kuSymbol::kPackageId);
    for (qsizetype i = 0; i < placed.size(); ++i)
      if (!placed[i].hasData(kuSymbol::kPackageId)) placed.setData(i, kuSymbol::kPackageId, id);
  }
  undoStack.push(new kuReplaceSelectionCommand(owner, &symbols, placed, from, to));
  owner->emit_textChanged(reportedText());
  return true;
}

bool kuParagraphBlockPrivate::actionCopy(bool question) {
  const bool selection = cursor != -1 && anchor != -1 && cursor != anchor;
  if (!selection || question) return selection;
  kuSymbolList copied = symbols.mid(std::min(cursor, anchor), std::abs(cursor - anchor));
  // Symbols that rely on the current package get its id written in, as the pasting block may have
  // another current package.
  for (qsizetype i = 0; i < copied.size(); ++i)
    if (!copied[i].hasData(kuSymbol::kPackageId)) copied[i].setData(kuSymbol::kPackageId, currentPackageId);
  auto* mime = new QMimeData;
  mime->setText(copied.makeText(textEscapes));
  mime->setData(QString::fromLatin1(kSymbolsMimeType), copied.toClipboardData());
  // The clipboard takes ownership of the QMimeData. It carries plain text for other programs and
  // the symbol format that actionPaste() prefers.
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  return true;
}

bool kuParagraphBlockPrivate::actionCut(bool question) {
  if (question) return actionCopy(true);
  actionCopy(false);
  // The copy must come first, since this takes the selected symbols out of the list.
  replaceSelection(kuSymbolList());
  return true;
}

bool kuParagraphBlockPrivate::actionPaste(bool question) {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!mime) return false;
  const QString format = QString::fromLatin1(kSymbolsMimeType);
  if (mime->hasFormat(format)) {
    if (question) return true;
    const kuSymbolList read = kuSymbolList::fromClipboardData(mime->data(format));
    kuSymbolList kept;
    for (const kuSymbol& symbol : read.symbols()) {
      const QVariant id = symbol.data(kuSymbol::kPackageId);
      // No id means the symbol relies on the block's current package, and a known id can be looked
      // up, so both go in unchanged.
      if (!id.isValid() || packages.contains(id.toUInt())) {
        kept.append(symbol);
        continue;
      }
      // From a font this block does not show: what the symbol means as a
      // character or a name survives, a bare glyph id does not.
      if (!symbol.isCharacter() && !symbol.hasName()) continue;
      kuSymbol plain = symbol;
      // Glyph ids count only within their font, so the id goes, and with the attributes the
      // unknown package; the symbol then takes the font of the place it is put in.
      plain.gid = 0;
      plain.clearData(-1);
      kept.append(plain);
    }
    return replaceSelection(kept);
  }
  if (!mime->hasText() || question) return mime->hasText();
  return replaceSelection(kuSymbolList(mime->text(), false));
}

bool kuParagraphBlockPrivate::mousePress(const QPoint& point) {
  int line = 0;
  double x = 0;
  if (lineAt(point, line, x)) {
    const int p = hitInLine(x, line, false);
    if (p != -1) {
      // A plain click starts a new selection at p. With shift the old anchor stays, or the old
      // caret becomes it, which is why the cursor is set only afterwards.
      if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        anchor = p;
      else if (anchor == -1)
        anchor = cursor;
      cursor = std::clamp(p, 0, count);
      anchor = std::min(anchor, count);
      updateLocation();
    }
  }
  // Dragging starts even when the press hit no line, as mouseMove() may find one later;
  // mouseRelease() ends both the drag and the grab.
  dragging = true;
  owner->grabMouse();
  return true;
}

bool kuParagraphBlockPrivate::mouseMove(const QPoint& point) {
  if (!dragging) return false;
  int line = 0;
  double x = 0;
  if (!lineAt(point, line, x)) return false;
  const int p = hitInLine(x, line, false);
  if (p == -1) return false;
  // Only the caret follows the mouse; the anchor stays where the press left it.
  cursor = std::min(p, count);
  updateLocation();
  return true;
}

bool kuParagraphBlockPrivate::mouseDoubleClick(const QPoint& point) {
  int line = 0;
  double x = 0;
  if (!lineAt(point, line, x)) return false;
  const int p = hitInLine(x, line, true);
  if (p == -1) return false;
  if (!checkBreakIterator()) return true;
  int end = count;
  int start = 0;
  if (p < count) {
    const int found = symbolAtBoundary(breakIterator->following(symbolToUtf16.at(p)));
    if (found >= 0) end = found;
    // Adding 1 lets a boundary at p itself count as the start, as preceding() looks strictly
    // before. In "ab cd" with boundaries 0, 2, 3 and 5, p = 3 gives start 3 and end 5.
    start = std::max(0, symbolAtBoundary(breakIterator->preceding(symbolToUtf16.at(p) + 1)));
  } else {
    start = std::max(0, symbolAtBoundary(breakIterator->preceding(symbolToUtf16.at(count))));
  }
  // Spaces and line breaks at the end are left out, except at the very end of the text. If that
  // takes end below start, as on a line break behind a space, the old selection stays.
  if (end < count)
    while (end > 0 && (symbols.at(end - 1).isLineBreak() || symbols.at(end - 1).isSpace())) --end;
  if (start <= end) {
    anchor = std::clamp(start, 0, count);
    cursor = std::clamp(end, 0, count);
    updateLocation();
  }
  return true;
}

// ---------------------------------------------------------------------------

bool kuParagraphBlock::keyPress(QKeyEvent* event) {
  const bool used = d_->keyPress(event);
  if (used) event->accept();
  return used;
}

bool kuParagraphBlock::mousePress(const QPoint& point) { return d_->mousePress(point); }
bool kuParagraphBlock::mouseMove(const QPoint& point) { return d_->mouseMove(point); }
bool kuParagraphBlock::mouseDoubleClick(const QPoint& point) { return d_->mouseDoubleClick(point); }

bool kuParagraphBlock::mouseRelease() {
  releaseMouse();
  d_->dragging = false;
  return true;
}

bool kuParagraphBlock::canUndo() const { return d_->undoStack.canUndo(); }
bool kuParagraphBlock::canRedo() const { return d_->undoStack.canRedo(); }
QString kuParagraphBlock::reportedText() const { return d_->reportedText(); }

bool kuParagraphBlock::actionCopy(bool question) { return d_->actionCopy(question); }
bool kuParagraphBlock::actionCut(bool question) { return d_->actionCut(question); }
bool kuParagraphBlock::actionPaste(bool question) { return d_->actionPaste(question); }

bool kuParagraphBlock::actionDelete(bool question) {
  // A question and an empty text both end here; the answer depends on the count alone, not on the
  // caret.
  if (question || d_->count <= 0) return d_->count > 0;
  d_->deleteCharacter(false);
  return true;
}

bool kuParagraphBlock::actionBackspace(bool question) {
  if (question || d_->count <= 0) return d_->count > 0;
  d_->deleteCharacter(true);
  return true;
}

bool kuParagraphBlock::actionSelectAll(bool question) {
  if (question || d_->count <= 0) return d_->count > 0;
  d_->anchor = 0;
  d_->cursor = d_->count;
  d_->updateLocation();
  return true;
}

bool kuParagraphBlock::actionUndo(bool question) {
  if (question) return d_->undoStack.canUndo();
  d_->undo();
  return true;
}

bool kuParagraphBlock::actionRedo(bool question) {
  if (question) return d_->undoStack.canRedo();
  d_->redo();
  return true;
}
