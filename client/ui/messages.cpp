/*
 * Shows message boxes, Ja/Nein questions and file or folder pickers through Qt, unless a script is
 * active. While scripted, each call records its text and symbol and takes the next queued answer
 * or path instead of opening a window. The script is one function-local static optional that every
 * call of the process shares. BeginScript makes a fresh, empty one and EndScript drops it, so
 * answers and picks must be queued after BeginScript and before the calls that use them. Real
 * boxes get an extra spacer row so that the caption is not cut.
 */
#include "client/ui/messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace vx::client {

namespace {

// A message box sizes itself to its text and buttons only, so a short text leaves the window
// manager too little room for the caption. The caption's font is the window manager's; a bold
// application font with room for its buttons and icon is a fair stand-in.
void MakeRoomForTitle(QMessageBox& box) {
  // The spacer goes into a new row that spans every column of the box's grid, so its width becomes
  // the box's minimum width. A box whose layout is not a grid is left as it is.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont title_font = box.font();
  title_font.setBold(true);
  // For example, a caption that is 200 pixels wide in bold gives a spacer 340 pixels wide.
  const int width = QFontMetrics(title_font).horizontalAdvance(box.windowTitle()) + 140;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// kPlain, and any value outside the enum, falls through to NoIcon.
QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kInformation:
      return QMessageBox::Information;
    case MessageKind::kWarning:
      return QMessageBox::Warning;
    case MessageKind::kError:
      return QMessageBox::Critical;
    case MessageKind::kPlain:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// Engaged means scripted mode. The optional is created on first call and lives until the process
// ends, so a script left running by one test reaches the next unless EndScript is called.
std::optional<Messages::Script>& Messages::ActiveScript() {
  static std::optional<Script> script;
  return script;
}

void Messages::BeginScript() {
  // Emplacing replaces a running script, dropping its queued answers, picks and records.
  ActiveScript().emplace();
}

void Messages::EndScript() {
  ActiveScript().reset();
}

void Messages::ScriptAnswer(bool ja) {
  // Outside a script, queued answers and picks are ignored rather than kept for a later one.
  if (ActiveScript()) ActiveScript()->answers.push_back(ja);
}

void Messages::ScriptPick(const QString& path) {
  if (ActiveScript()) ActiveScript()->picks.push_back(path);
}

// Copies, so the caller's list does not change with later calls; empty when no script runs.
QStringList Messages::Shown() {
  return ActiveScript() ? ActiveScript()->shown : QStringList();
}

QList<MessageKind> Messages::ShownKinds() {
  return ActiveScript() ? ActiveScript()->kinds : QList<MessageKind>();
}

QList<Messages::PickRequest> Messages::PickRequests() {
  return ActiveScript() ? ActiveScript()->pick_requests : QList<PickRequest>();
}

// Callers check for an active script first, since it is dereferenced unchecked here. The title is
// recorded as plain, and an empty queue yields the empty text, as a cancelled dialog would.
QString Messages::TakeScriptedPick(const QString& title) {
  Script& s = *ActiveScript();
  s.Record(title, MessageKind::kPlain);
  if (s.picks.empty()) return QString();
  QString pick = s.picks.front();
  s.picks.pop_front();
  return pick;
}

void Messages::Show(QWidget* parent, const QString& text, MessageKind kind) {
  if (auto& s = ActiveScript()) {
    s->Record(text, kind);
    return;
  }
  QMessageBox box(IconOf(kind), QApplication::applicationName(), text, QMessageBox::Ok, parent);
  MakeRoomForTitle(box);
  box.exec();
}

// Scripted answers are taken first in, first out. An empty queue answers Nein.
bool Messages::AskJaNein(QWidget* parent, const QString& text, MessageKind kind) {
  if (auto& s = ActiveScript()) {
    s->Record(text, kind);
    if (s->answers.empty()) return false;
    const bool ja = s->answers.front();
    s->answers.pop_front();
    return ja;
  }
  QMessageBox box(IconOf(kind), QApplication::applicationName(), text, QMessageBox::NoButton,
                  parent);
  QPushButton* ja = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
  box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
  // Enter then answers Ja. Closing the box any other way leaves clickedButton different from `ja`,
  // which gives false.
  box.setDefaultButton(ja);
  MakeRoomForTitle(box);
  box.exec();
  return box.clickedButton() == ja;
}

QString Messages::PickFolder(QWidget* parent, const QString& title, const QString& start) {
  // Unlike the file pickers, a folder pick adds no PickRequests entry.
  if (ActiveScript()) return TakeScriptedPick(title);
  return QFileDialog::getExistingDirectory(parent, title, start);
}

QString Messages::PickOpenFile(QWidget* parent, const QString& title, const QString& start,
                               const QString& filter) {
  if (auto& s = ActiveScript()) {
    // Recorded before the pick is taken, so PickRequests and the titles in Shown stay in the same
    // order.
    s->pick_requests.append({title, start, filter, QString()});
    return TakeScriptedPick(title);
  }
  return QFileDialog::getOpenFileName(parent, title, start, filter);
}

QString Messages::PickSaveFile(QWidget* parent, const QString& title, const QString& start,
                               const QString& filter, const QString& default_suffix) {
  if (auto& s = ActiveScript()) {
    s->pick_requests.append({title, start, filter, default_suffix});
    return TakeScriptedPick(title);
  }
  // Built by hand because the static getSaveFileName has no parameter for a default suffix.
  QFileDialog dialog(parent, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(default_suffix);
  // The file need not exist and is not written here, so no overwrite question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // `start` is split into folder and file name so that the name is preselected. An empty start
  // keeps the dialog's own directory.
  const QFileInfo info(start);
  if (!start.isEmpty()) {
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }
  // Rejected, or accepted with nothing selected: the empty text, as the header promises for a
  // cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace vx::client
