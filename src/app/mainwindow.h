#pragma once

#include <QColor>
#include <QFont>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <list>
#include <sstream>
#include <vector>

#include "app/backgroundrelease.h"
#include "app/selectionfonts.h"

#include "appmodel/batchlog.h"
#include "appmodel/ctargetitem.h"
#include "appmodel/modelchangecommand.h"
#include "io/parser.h"
#include "model/features.h"
#include "ui_mainwindow.h"

struct SourceWalk;
class CViewItem;
class GlyphMapWindow;
class ProgressWidget;
class QAbstractButton;
class QActionGroup;
class QPropertyAnimation;
class QVBoxLayout;
class QValidator;
class TheToolbar;
class YWrapLayout;

// The program's one window and the owner of everything the GUI keeps: the
// live conversion list with its whole-model undo (the inherited history:
// `model` is the live list, `snapshot` the "before" copy of the change in
// progress, `pendingCode` its change code), the selection, the progress
// overlay, the status banner and the log of the running batch.
//
// Reading sources runs in batches (files, folders, drops, the command line,
// open events). The event passes inside a batch keep the window responsive,
// so a second batch could start in the middle of the first; while one runs
// the window is busy: its actions, drop handler and model edits refuse, its
// widgets other than the progress overlay take no input, and the overlay's
// stop button, repaints and window moves go on working.
class MainWindow : public QMainWindow, public Ui_MainWindow, public ModelHistory {
  Q_OBJECT
  Q_PROPERTY(int expirationOpacity READ expirationOpacity WRITE setExpirationOpacity)

 public:
  // Reads the keyboard modifiers held at this moment: Alt held asks for a
  // fresh start.
  explicit MainWindow(QWidget* parent = nullptr);
  // A fresh start (Alt among the modifiers) restores no panels, geometry,
  // window state, glyph map or side width and always shows the first-run
  // note; the settings themselves stay.
  MainWindow(QWidget* parent, Qt::KeyboardModifiers heldAtStart);
  ~MainWindow() override;

  TheToolbar* toolbar = nullptr;
  // Handed to the loader and kept by every target for reading its source
  // again; the window never changes them.
  io::ImportOptions importOptions;
  int progressCount = 0;
  // Set on the GUI thread, read also by readers and writers working on
  // threads of their own.
  std::atomic<bool> stopRequested{false};
  QList<CTargetItem*> selection;
  // Copies made by Copy and Cut.
  QList<CTargetItem> clipboard;
  std::list<ku::Pair> kernPairs;
  bool closing = false;
  int destinationMode = 0;
  int organizeMode = 1;
  int overwriteMode = 0;
  QDir destinationFolder{QStringLiteral(".")};
  QString resultsFolder;
  int outputFormat = 0;
  int outputVariant = 0;
  int resetCodeRanges = 1;
  QAction* undoAction = nullptr;
  QAction* redoAction = nullptr;
  QRect normalGeometry;
  GlyphMapWindow* glyphMapWindow = nullptr;
  ProgressWidget* progressWidget = nullptr;
  QTimer* refreshTimer = nullptr;
  int viewMode = 0;
  int profileIndex = 3;
  bool checksArmed = true;
  QPropertyAnimation* bannerAnimation = nullptr;
  int bannerOpacity = 255;
  QTimer bannerTimer;
  QColor bannerColor;
  QValidator* nameValidator = nullptr;
  bool idleRefreshed = false;
  YWrapLayout* parametersLayout = nullptr;
  QVBoxLayout* centralLayout = nullptr;
  // The log of the running batch; the program log points here meanwhile.
  std::stringstream log;
  // Where standard.nam and kpairs.txt were looked for (see resourceFolderPath).
  QString resourceFolder;
  // The first-run note was declined: the program ends without entering its
  // event loop.
  bool noteDeclined = false;

  // The folder of the shipped data files: "Resources" beside the folder of
  // the executable (a bundle-like install), else <prefix>/share/kestrel, else
  // the build tree's resources/ (a run from the build tree: the data files
  // and the typeset manual), else the source tree's resources/. Canonical.
  static QString resourceFolderPath();
  // Writes the main defaults that the settings store lacks; stored values
  // are never touched.
  static void writeDefaultSettings();

  // Reading sources.
  void addSourcePaths(const QStringList& paths);
  int countSourceFiles(const QStringList& paths) const;
  int countSourceFiles(const SourceWalk& walk) const;
  void walkSourcePaths(const SourceWalk& walk, io::Parser* loader);
  bool addSourceFile(const QString& path, io::Parser* loader = nullptr);
  CTargetItem* findTargetForSource(const QString& path) const;
  // `prepared`: the packages were prepared for conversion already.
  void packagesToTargets(const std::vector<ku::Package>& packages, bool select, bool prepared = false);
  void showProgress(int steps, bool force);
  void resetLog();
  // The error box of a reading batch, for the files it could not read; none
  // for empty text.
  void showReadingErrors(const QString& errors);
  // Keeps the notes of the batch just ended for the banner's notes link
  // ("3 notes"), which opens them; the link hides when there are none.
  void keepBatchNotes(const BatchLog& batchLog, const QString& operation);
  // The error box of a batch (its `operation`: "reading", "writing", an
  // effect's title), over the window. Its Save Log button proposes
  // `fileName` (a "%1" there takes the date and time) in `folder`, and a
  // batch that has notes too offers them in it. The errors go to standard
  // error as well, where a run from a terminal keeps them after the box.
  void showErrorBox(const QString& operation, const QString& errors, const QString& folder, const QString& fileName);
  // The notes of the last batch, grouped per font, and the batch's word.
  QString batchNotes;
  QString batchNotesOperation;
  // A batch is running: new batches, drops and model changes wait for its
  // end (they are refused, not queued).
  bool batchRunning() const { return batchRunning_; }
  // Whether the window's input is held off for a working batch.
  bool inputHeld() const { return inputHeld_; }
  // The fonts the selection shows whole, as far as they are there.
  const SelectionFonts* selectionFonts() const { return selectionFonts_; }

  void showBanner(const QString& text, const QColor& color, double holdSeconds, double fadeSeconds);
  int expirationOpacity() const { return bannerOpacity; }
  void restorePanels();

  // ModelSnapshotHost: the snapshot becomes the live list and the view,
  // the selection and the panels follow it.
  void restoreModelSnapshot(const CModel& snapshot) override;

 signals:
  void stopPressed();

 public slots:
  void updateActions();
  void setExpirationOpacity(int opacity);
  void beginExpirationHide();
  void stopButtonClicked();
  // Opens the notes of the last batch (the banner's notes link).
  void showBatchNotes();
  void storeUndo(int code);
  void storeUndo();
  void targetModelChanged(bool rename, bool join, bool storeSelection);
  void targetSelectionChanged();
  // The glyph map's action (and the tool bar's button) checked as the map
  // is shown; the setting "showMap" follows.
  void syncGlyphMapAction();
  // The list view changed the model itself (a rename, a drag, its
  // parameters menu) after its modelChanging(code): the change is committed.
  void modelChangedSignal();
  void triggeredUndo();
  void triggeredRedo();
  void on_actionAdd_Font_Files_triggered();
  void on_actionAdd_Folder_triggered();

  // Edit and clipboard actions, recent files, installed fonts.
  // Each edit action goes to whoever has the keyboard focus: the glyph
  // map's paragraph, the preview's paragraph, else the conversion list,
  // where every change is one undo step and waits for no running batch
  // (it is refused while one runs).
  void triggeredPaste();
  void triggeredCut();
  void triggeredCopy();
  void triggeredDelete();
  void triggeredBackspace();
  void triggeredSelectAll();
  void on_actionSelect_Family_triggered();
  void on_actionSelect_Styling_Group_triggered();
  // Deletes the selected targets whatever has the focus.
  void deleteSelectedPackages();
  // The recent-files submenu: at most eight files, newest first, each once
  // (by canonical path, compared exactly: file names are case-sensitive).
  void updateRecentFileActions();
  void addRecentFile(const QString& path);
  void openRecentFile();
  void clearRecentFiles();
  // Installed fonts: read through their sfnt tables (fonts) or through
  // the loader (files), as one "Add Sources" step; true when a font was read.
  void on_actionAdd_System_Font_triggered();
  bool addInstalledFonts(const QList<QFont>& fonts);
  bool addInstalledFontFiles(const QStringList& files);

  // Converting: profiles, destinations, the writers, PDF export.
  void profileSelected(QAction* action);
  void on_actionDestinationAsk_triggered();
  void on_actionDestinationSource_triggered();
  void on_actionDestinationDesktop_triggered();
  void on_actionDestinationSelectFolder_triggered();
  void on_actionOrganizePSN_triggered();
  void on_actionOrganizeSGN_triggered();
  void on_actionOrganizeNone_triggered();
  void on_actionConvert_Fonts_triggered();
  // The conversion batch over the selected targets, or all when none is.
  void convertChosenTargets();
  void on_actionSave_to_SVG_triggered();
  void on_actionExport_PDF_triggered();
  void on_printBegin(int pages);
  void on_printPage(int page);
  void on_printEnd();

 public:
  QActionGroup* profileGroup = nullptr;
  QActionGroup* destinationGroup = nullptr;
  // The last file the last conversion wrote (Reveal Results shows it).
  QString lastWrittenFile;
  // A stored profile position that names no profile (a separator, a number
  // past the menu) gives the default profile, "OpenType TT .ttf".
  static int validProfileIndex(int index);
  void applyProfile();
  void updateDestinationText();
  // Writes one target in the current profile; whether its main file was
  // written. Failures are logged with the target's PostScript name.
  bool writeTarget(CTargetItem* target);
  // Settles a clash at `path` by the conflict mode; a path this conversion
  // wrote already is always renamed. False: nothing is written (logged).
  // `filesFor` gives every file a target writes for a candidate path (just
  // that path when empty): each of them is checked and, once granted, taken
  // for the rest of the batch.
  bool uniqueOutputPath(QString& path, const std::function<QStringList(const QString&)>& filesFor = {});
  // Every file the current profile writes for the output path of a font.
  QStringList filesWrittenFor(const QString& path, const ku::Font& font) const;
  // The writers' progress callback: shows the percentage, lets pending
  // events through and returns the stop flag.
  static bool writerProgressCallback(void* context, int percent);
  // The error box of a conversion, for the fonts it could not write; none
  // for empty text.
  void showWritingErrors(const QString& errors);
  // The preview's PDF specimen file name: targets, text and size.
  QString previewPdfFileName() const;
  // The desktop folder, else the home folder (a machine without one).
  static QString desktopFolder();
  // A name from inside a font made safe as one path component: control
  // characters left out, separators replaced, leading dots (a hidden file)
  // left out, length capped; empty when nothing is left.
  static QString cleanPathComponent(const QString& name);

 public slots:

  // The property panel and the organising actions.
  void valueEditedTFN(const QString& text);
  void valueEditedTSN(const QString& text);
  void valueChangedTFN();
  void valueChangedTSN();
  void valueChangedSGN();
  void valueChangedSLV(QAction* action);
  void valueChangedWeight(QAction* action);
  void valueChangedWidth(QAction* action);
  void valueChangedSlope(QAction* action);
  void on_actionFamilies_from_Styling_triggered();
  void on_actionFamilies_from_PostScript_triggered();
  void on_actionSeparate_Families_triggered();
  void on_actionOptimal_Styling_triggered();
  void on_actionItalic_Styling_Only_triggered();
  void on_actionSeparate_Styling_triggered();
  void on_actionMerge_Families_triggered();
  void on_actionBuild_Style_Names_triggered();
  void on_actionBuild_Styling_Group_Names_triggered();
  void on_actionNew_Family_triggered();
  void on_actionNew_Styling_Group_triggered();
  void contextMenuRequested(const QPoint& globalPos);
  void itemDoubleClicked(CViewItem* item);
  // The panel's links to the desktop: the source and the results in the
  // file manager, the source in another application, the credit addresses.
  void on_actionReveal_Results_triggered();
  void on_actionReveal_Source_triggered();
  void openWithClicked();
  void openWith(QAction* action);
  void creditVendorURL_clicked();
  void creditDesignerURL_clicked();
  void creditLicenseURL_clicked();
  void creditDescriptionMore_clicked();
  void creditLicenseMore_clicked();

  // Window, view and panel commands; desktop links.
  void on_actionKestrel_Help_triggered();
  void on_actionPreferences_triggered();
  void on_actionShow_Glyph_Map_Window_triggered(bool checked);
  void on_actionIconMode_triggered(bool checked);
  void on_actionListMode_triggered(bool checked);
  void on_actionMinimize_triggered();
  void on_actionMaximize_triggered();
  void on_actionEnterFullScreen_triggered();
  void on_actionFind_triggered();
  void filterCleared();
  void filterUpdated(const QString& text);
  void on_actionShow_Preview_Panel_triggered(bool show);
  void on_actionShow_Font_Info_Panel_triggered(bool show);
  // The list's side was dragged: the width is kept, a side dragged shut
  // hides both panels, one dragged open brings them back.
  void on_splitterVertical_splitterMoved(int pos, int index);
  void previewSizeSelected(QAction* action);
  void clickedExpandNames();
  void triggeredExpandNames(bool expand);
  void triggeredExpandCredit(bool expand);
  void triggeredExpandSource(bool expand);
  void on_actionSortTypographically_triggered(bool checked);
  void on_actionSortAlphabetically_triggered(bool checked);
  void on_actionAbout_triggered();
  // Message mode: the information panel shows only the message (or the
  // detail, when given) in place of its sections; the preview shows the
  // message when inPreview is set.
  void showPanelMessage(bool inPreview, bool messageMode, const QString& message, const QString& detail);
  // The 20 texts the information panel shows for the target (names, style
  // link, credits from its font's information record, source path).
  void fontInfoTexts(QStringList& texts, CTargetItem* target);

  // Effects and automatic kerning.
  void on_actionGenerate_Styles_triggered();
  void on_actionAuto_Kerning_triggered();
  void on_actionFilterSmooth_triggered();
  void on_actionFilterRound_triggered();
  void on_actionFilterSharp_triggered();
  void on_actionFilterBold_triggered();
  void on_actionFilterOutline_triggered();
  void on_actionFilterTransform_triggered();
  void on_actionFilterSlant_triggered();
  void on_actionFilterTracking_triggered();
  void on_actionFilterDistort_triggered();
  void on_actionFilterPerspective_triggered();

  void on_actionOverlay_Fonts_triggered();
  void on_actionFilterBlur_triggered();
  void on_actionMerge_Fonts_triggered();

  void on_actionBlend_Fonts_triggered();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Keeps the progress overlay over the whole window.
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Marks a batch as running for its lifetime.
  class BatchGuard;
  void updateBannerStyle();
  // The effect actions follow the enabling table only once the window has
  // the slot that runs them; until then they stay disabled.
  bool hasSlot(const char* signature) const;
  void loadResources();

  bool batchRunning_ = false;
  // A reading batch shows the overlay once it has run this long, whatever
  // its number of steps: one slow file is a long batch too.
  static constexpr qint64 kForcedOverlayMs = 1000;
  QElapsedTimer batchClock_;
  // One event pass inside a reading batch (the overlay shown once it is
  // due); whether the user asked to stop.
  bool readingPulse();
  void showOverlayNow();
  // Reading and preparing a file run on a thread of their own while the
  // GUI thread keeps its event loop: the overlay comes when due and the
  // stop button answers at once, however long one face takes. Whatever
  // `work` throws is thrown again here.
  void runReadingWork(const std::function<void()>& work);
  // The main bar of a reading batch moves inside a file too: each file is
  // this many units, shared among its faces read and prepared.
  static constexpr int kFileUnits = 100;
  void showReadingProgress(int steps);
  // Faces of the file being read (a collection's count; 0 when unknown)
  // and how many of them were read and prepared so far.
  int fileFaces_ = 0;
  std::atomic<int> fileStepsDone_{0};
  // How many of the reader's packages are prepared for conversion; the
  // face callback of a reading batch, and preparing those up to `end`.
  std::size_t readingPrepared_ = 0;
  bool faceRead(io::Parser& reader);
  void prepareRead(io::Parser& reader, std::size_t end);
  // The reading log of the running reading batch; null outside one.
  BatchLog* readingLog_ = nullptr;
  // The notes of the last batch in a dialog over `parent`.
  void showBatchNotesOver(QWidget* parent);
  // Targets the running reading batch copied from files listed already.
  int readingCopies_ = 0;
  // The heading under which each package of the running reading batch was
  // read (its file, its archive member or collection face), in the
  // loader's order: what preparing it logs goes there too.
  std::vector<QString> readPackageHeadings_;
  // Frees the fonts a reading batch lets go of while the window goes on.
  BackgroundRelease readingRelease_;
  // The selected fonts the preview and the glyph map show, read again off
  // the window's thread when the cache has let them go.
  SelectionFonts* selectionFonts_ = nullptr;
  // The font the glyph map shows (its id), so that a font arriving for the
  // preview does not set the map again.
  unsigned glyphMapFontId_ = 0;
  // Up to this many selected fonts the preview shows them all; beyond, it
  // says so and shows none (the glyph map shows the first).
  static constexpr int kMaxPreviewFonts = 100;
  // Hands the preview and the glyph map the selected fonts there so far.
  void showSelectionFonts();
  // Turns packages into targets as packagesToTargets does; what preparing
  // the i-th package logs goes to `items` (when given) under headings[i],
  // else under the font's file.
  void packagesToTargets(const std::vector<ku::Package>& packages, bool select, BatchLog* items,
                         const std::vector<QString>& headings, bool prepared = false);
  // The same without showing the new list: the caller does that once all
  // are added.
  void addTargets(const std::vector<ku::Package>& packages, bool select, BatchLog* items,
                  const std::vector<QString>& headings, bool prepared);
  // How many packages the running reading batch made targets; the loader's
  // packages made targets (prepared, not selected, not shown), and the
  // loader's references to them let go.
  std::size_t readingTargets_ = 0;
  void targetsFromRead(io::Parser& loader);
  // A long read shows the targets listed so far and their count, at most
  // once per kListedEveryMs: the list is otherwise shown at the batch's end.
  static constexpr qint64 kListedEveryMs = 1000;
  QElapsedTimer listedClock_;
  void showTargetsSoFar();
  // A reading batch's loader reports each part it reads (a face, a member)
  // to the reading log as an item of its own.
  void beginReadingItems(io::Parser& loader);
  // The packages up to `count` that have no heading yet were read under
  // `heading`.
  void headReadPackages(std::size_t count, const QString& heading);
  // The error box, the notes link and a banner for the notes; `read`
  // fonts were read (the copies of listed files are added to them).
  void endReadingBatch(const BatchLog& batchLog, int read);
  // The closing banner of a batch: "Stopped: " before `text` when the user
  // stopped it, and the colon that leads to the links shown beside it (the
  // results link is the caller's to show or hide; `notes` the notes link).
  void showBatchBanner(const QString& text, bool notes, bool stopped);
  // While a batch works, every widget of the window but the progress overlay
  // is disabled (no clicks, keys, shortcuts or drops reach it; it repaints as
  // busy) and so are the window's own shortcut actions; the overlay, window
  // moves and repaints go on. The focus comes back where it was.
  void holdInput(bool hold);
  // Runs `batch` from the event loop, once the dialog that asked for it has
  // gone with everything it had open (a file dialog's completer list would
  // hold the pointer, and the first click on stop would only close it).
  void startAfterDialog(std::function<void()> batch);
  bool inputHeld_ = false;
  QList<QPointer<QWidget>> heldWidgets_;
  QList<QPointer<QAction>> heldActions_;
  QPointer<QWidget> focusBeforeHold_;

  // Edit and clipboard actions, recent files, installed fonts.
  enum class EditFocus { GlyphMap, Preview, List };
  EditFocus editFocus() const;
  // Hands the action to the focused paragraph (the glyph map's only when
  // it takes that action; otherwise the command does nothing there). False
  // when the list has the focus.
  bool editParagraph(bool (kuParagraphBlock::*action)(bool), bool glyphMapToo);
  void setupEditActions();
  void setupRecentFiles();
  void copySelectedTargets();
  void deleteSelectedTargets();
  void pasteTargets();
  // One batch over installed fonts or files: `read` reads item i (named
  // names[i] on the overlay) into the loader.
  bool readInstalledBatch(const QStringList& names, const std::function<void(io::Parser&, int)>& read);
  // The eight entries of the recent-files submenu and its "Clear Menu".
  QList<QAction*> recentFileActions;
  QAction* clearRecentAction = nullptr;

  // Converting: profiles, destinations, the writers, PDF export.
  void buildOutputMenus();
  void refreshDestinationChecks();
  void chooseOrganizeMode(int mode);
  // The folder a target's files go to, with its subfolder made; empty when
  // it cannot be made (logged).
  QString outputPrefix(CTargetItem* target, const ku::Package& package);
  QString outputBaseName(CTargetItem* target, const ku::Package& package) const;
  // Output paths chosen during the running conversion.
  QSet<QString> batchPaths_;
  // Targets the conflict rule skipped (counted, so that the conversion
  // tells a skip, which is the user's choice, from a failure).
  int conflictSkips_ = 0;
  // Targets whose own file was written but a colour companion not.
  int partWrites_ = 0;
  // The subfolders the running conversion made.
  QStringList madeFolders_;

  // The property panel and the organising actions.
  // The Open With entries of the selected source, the default first.
  QActionGroup* openWithGroup = nullptr;
  // Connects the panel's editors, selectors and buttons and the view's
  // requests to their slots (once, from the constructor).
  void setupPropertyPanel();
  // Steps of targetSelectionChanged between taking the selection and
  // showing its fonts: the names, credits, parameters and source.
  void refreshPropertyPanel();
  void refreshSourceSection();
  void openCreditUrl(QAbstractButton* button);
  void showMoreText(const QString& title, const QString& text);
  // Snapshot, the same operation on every selected target, commit.
  template <typename Operation>
  void organizeSelection(int code, bool join, Operation operation);

  // Window, view and panel commands; desktop links.
  // Stores "defaultViewMode"; the sort button is shown in list view only.
  void storeViewMode();
  void switchViewMode(int mode, bool checked, QAction* other);
  void showSidePanel(QWidget* panel, int& savedWidth, const QWidget* other, bool show, const char* key);
  // The connections and settings of the view and panel widgets that the
  // form does not make.
  void setUpViewAndPanels();
  static int storedSidePanelWidth();
  // The side's width last seen while the preview or the font-information
  // panel was shown.
  int previewSideWidth = storedSidePanelWidth();
  int fontInfoSideWidth = previewSideWidth;

  // Effects and automatic kerning.
  // One effect batch: busy flag, overlay after half a second, results
  // selected in one undo step (app/effectrun.h).
  class EffectRun;
  // A one-slider outline effect of the kind, as one undo step of the code.
  void applyParameterFilter(int kind, int code);
};

// The one main window, set at the start of its construction; the writers'
// progress callback reads the stop flag through it.
extern MainWindow* theMainWindow;

// The path's folder, "/" and the file name up to its first point:
// /a/b/Font.Bold.otf gives /a/b/Font; a name without a point stays whole.
QString stripExtension(const QString& path);
