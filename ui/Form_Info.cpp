/*
 * Builds the log window and mirrors the program log in a read-only memo with the newest lines on
 * top. The constructor loads the stored settings into the controls, hands them to the log, and
 * only then connects the controls and attaches itself as the log's view. After that
 * ProgramLogChanged edits the memo by differences, and memoLines_ must match the memo's line count
 * at all times, because the place to cut is computed from it. The destructor writes the settings
 * back.
 */
#include "ui/Form_Info.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "foundation/Globale_Definitionen.h"

namespace {
constexpr const char* kSection = "Log";
}

TFormInfos::TFormInfos(QWidget* parent) : TFormMOXToolsWindow(parent, "FormInfos") {
  SetCaption("Log");
  SetTag(kTag);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* top = new QHBoxLayout;
  CheckBox_SaveDirectlyOnNewEntry = new QCheckBox("Always save to disk", this);
  CheckBox_SaveDirectlyOnNewEntry->setObjectName("CheckBox_SaveDirectlyOnNewEntry");
  CheckBox_SaveDirectlyOnNewEntry->setToolTip(
      "Save on every new entry (if unchecked log is only saved on program exit)");
  CheckBox_SaveDirectlyOnNewEntry->setChecked(true);
  auto* label = new QLabel("max. number of entries (0 = unlimited)", this);
  SpinEdit_MaxEntrys = new QSpinBox(this);
  SpinEdit_MaxEntrys->setObjectName("SpinEdit_MaxEntrys");
  SpinEdit_MaxEntrys->setRange(0, kProgramLogMaxEntriesLimit);
  SpinEdit_MaxEntrys->setSingleStep(1000);
  SpinEdit_MaxEntrys->setValue(kProgramLogDefaultMaxEntries);
  SpinEdit_MaxEntrys->setToolTip(
      "Set the maximum number of entries stored in the list (double-click resets to default values)");
  SpinEdit_MaxEntrys->installEventFilter(this);
  // A double-click on the number lands on the spin box's inner line edit and not on the spin box,
  // so both are filtered.
  if (QLineEdit* edit = SpinEdit_MaxEntrys->findChild<QLineEdit*>()) edit->installEventFilter(this);
  Panel_UpdateInfo = new QLabel("0", this);
  Panel_UpdateInfo->setObjectName("Panel_UpdateInfo");
  Panel_UpdateInfo->setFrameShape(QFrame::StyledPanel);
  Panel_UpdateInfo->setFrameShadow(QFrame::Sunken);
  Panel_UpdateInfo->setMinimumWidth(60);
  Panel_UpdateInfo->setAlignment(Qt::AlignCenter);
  top->addWidget(CheckBox_SaveDirectlyOnNewEntry);
  top->addSpacing(12);
  top->addWidget(label);
  top->addWidget(SpinEdit_MaxEntrys);
  top->addStretch(1);
  top->addWidget(Panel_UpdateInfo);
  layout->addLayout(top);

  Memo_Log = new QPlainTextEdit(this);
  Memo_Log->setObjectName("Memo_Log");
  Memo_Log->setReadOnly(true);
  Memo_Log->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo_Log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_Log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(Memo_Log, 1);

  PopupMenu1 = new TMOXPopupMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Clearmessages1 = PopupMenu1->addAction("Clear messages");
  Clearmessages1->setObjectName("Clearmessages1");
  connect(Clearmessages1, &QAction::triggered, this, [this] { Clearmessages1Click(); });
  SetPopupMenu(PopupMenu1);
  // Replaces the memo's built-in context menu with the window's own. The signal gives the point in
  // the memo's coordinates, hence mapToGlobal.
  Memo_Log->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo_Log, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(Memo_Log->mapToGlobal(p)); });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

  // FormCreate: the stored settings, with the controls' design values as defaults.
  Memo_Log->clear();
  InitProgramLog();
  CheckBox_SaveDirectlyOnNewEntry->setChecked(
      ReadGlobalBool(kSection, "SaveItemsDirectlyToDisk", CheckBox_SaveDirectlyOnNewEntry->isChecked()));
  // The spin box limits the stored number to its range, so the log gets the limited value below.
  SpinEdit_MaxEntrys->setValue(ReadGlobalInteger(kSection, "NumMaxEntrys", SpinEdit_MaxEntrys->value()));
  // Passed on by hand because the signals are not connected yet, and a setter that changes nothing
  // would emit none anyway.
  SetProgramLogSaveDirectly(CheckBox_SaveDirectlyOnNewEntry->isChecked());
  SetProgramLogMaxEntries(SpinEdit_MaxEntrys->value());
  connect(CheckBox_SaveDirectlyOnNewEntry, &QCheckBox::toggled, this,
          [](bool checked) { SetProgramLogSaveDirectly(checked); });
  connect(SpinEdit_MaxEntrys, &QSpinBox::valueChanged, this,
          [](int value) { SetProgramLogMaxEntries(value); });
  resize(560, 300);
  // Comes last, when the memo, the counter and the settings are ready for ProgramLogChanged.
  AttachProgramLogView(this);
}

TFormInfos::~TFormInfos() {
  // The log is closed while this view is still attached, so a change it reports at that point
  // still finds a living memo. The controls are freed after this body, so their values can be read
  // below.
  CloseProgramLog();
  DetachProgramLogView(this);
  WriteGlobalBool(kSection, "SaveItemsDirectlyToDisk", CheckBox_SaveDirectlyOnNewEntry->isChecked());
  WriteGlobalInteger(kSection, "NumMaxEntrys", SpinEdit_MaxEntrys->value());
}

void TFormInfos::FlushPendingEntries() { FlushProgramLog(); }

void TFormInfos::IdleUpdate(QObject* sender, uint32_t nowMs) {
  TFormMOXToolsWindow::IdleUpdate(sender, nowMs);
  ProgramLogIdleUpdate();
}

// The connected signals carry the values to the log; they reach the stored settings only in the
// destructor.
void TFormInfos::SetDefaultValues() {
  SpinEdit_MaxEntrys->setValue(kProgramLogDefaultMaxEntries);
  CheckBox_SaveDirectlyOnNewEntry->setChecked(true);
}

void TFormInfos::Clearmessages1Click() {
  ClearProgramLogLines();
  Memo_Log->clear();
  // Must be reset together with the memo, or the next change would insert before an empty line and
  // cut by a wrong count.
  memoLines_ = 0;
  Panel_UpdateInfo->setText("0");
}

bool TFormInfos::FormMouseWheel(QObject*, Qt::KeyboardModifiers, int, QPoint) { return true; }

// The memo is changed only where the log changed: new lines on top, the oldest cut at the
// bottom, so a flush costs the same with ten lines as with a hundred thousand.
void TFormInfos::ProgramLogChanged(const std::vector<std::string>& added, size_t removed, size_t lineCount) {
  // Keeps the memo from painting the state between inserting and cutting; switched on again at the
  // end.
  Memo_Log->setUpdatesEnabled(false);
  QTextDocument* doc = Memo_Log->document();
  if (!added.empty()) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(added.size()));
    // Each string has to be a single line, since memoLines_ grows by the number of strings. They
    // go in in the given order, so the first one becomes the top line.
    for (const std::string& line : added) lines.append(QString::fromStdString(line));
    const QString block = lines.join('\n');
    QTextCursor cursor(doc);
    // An empty document still holds one empty block. Inserting with a trailing line break would
    // leave that block as an extra line at the bottom, so the text is set whole.
    if (memoLines_ == 0) {
      doc->setPlainText(block);
    } else {
      cursor.movePosition(QTextCursor::Start);
      cursor.insertText(block + '\n');
    }
    memoLines_ += added.size();
  }
  if (removed > 0) {
    // The cut counts against the total after the insertion, so it can also reach lines added in
    // this same call.
    if (removed >= memoLines_) {
      doc->clear();
      memoLines_ = 0;
    } else {
      // Block numbers start at 0. With 10 lines, 2 added and 2 removed, 12 - 2 = 10 lines stay and
      // the last kept block is number 9.
      const QTextBlock lastKept = doc->findBlockByNumber(static_cast<int>(memoLines_ - removed) - 1);
      QTextCursor cut(doc);
      // A block's length includes its separator, so this is the end of its text. The selection
      // then takes the separator along, and no empty line remains at the bottom.
      cut.setPosition(lastKept.position() + lastKept.length() - 1);
      cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      cut.removeSelectedText();
      memoLines_ -= removed;
    }
  }
  // Scrolls back to the top, where the newest lines are.
  Memo_Log->moveCursor(QTextCursor::Start);
  Panel_UpdateInfo->setText(QString::number(lineCount));
  Memo_Log->setUpdatesEnabled(true);
}

bool TFormInfos::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == SpinEdit_MaxEntrys || watched == SpinEdit_MaxEntrys->findChild<QLineEdit*>())) {
    // Resets the check box as well as the number. Returning true keeps the line edit from
    // selecting the text under the mouse.
    SetDefaultValues();
    return true;
  }
  return TFormMOXToolsWindow::eventFilter(watched, event);
}
