#include "client/ui/messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vx::client {

std::optional<Messages::Script>& Messages::ActiveScript() {
  static std::optional<Script> script;
  return script;
}

void Messages::BeginScript() {
  ActiveScript().emplace();
}

void Messages::EndScript() {
  ActiveScript().reset();
}

void Messages::ScriptAnswer(bool ja) {
  if (ActiveScript()) ActiveScript()->answers.push_back(ja);
}

void Messages::ScriptPick(const QString& path) {
  if (ActiveScript()) ActiveScript()->picks.push_back(path);
}

QStringList Messages::Shown() {
  return ActiveScript() ? ActiveScript()->shown : QStringList();
}

QString Messages::TakeScriptedPick(const QString& title) {
  Script& s = *ActiveScript();
  s.shown << title;
  if (s.picks.empty()) return QString();
  QString pick = s.picks.front();
  s.picks.pop_front();
  return pick;
}

void Messages::Show(QWidget* parent, const QString& text) {
  if (auto& s = ActiveScript()) {
    s->shown << text;
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

bool Messages::AskJaNein(QWidget* parent, const QString& text) {
  if (auto& s = ActiveScript()) {
    s->shown << text;
    if (s->answers.empty()) return false;
    const bool ja = s->answers.front();
    s->answers.pop_front();
    return ja;
  }
  QMessageBox box(QMessageBox::Information, QApplication::applicationName(), text,
                  QMessageBox::NoButton, parent);
  QPushButton* ja = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
  box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
  box.setDefaultButton(ja);
  box.exec();
  return box.clickedButton() == ja;
}

QString Messages::PickFolder(QWidget* parent, const QString& title, const QString& start) {
  if (ActiveScript()) return TakeScriptedPick(title);
  return QFileDialog::getExistingDirectory(parent, title, start);
}

QString Messages::PickOpenFile(QWidget* parent, const QString& title, const QString& start,
                               const QString& filter) {
  if (ActiveScript()) return TakeScriptedPick(title);
  return QFileDialog::getOpenFileName(parent, title, start, filter);
}

}  // namespace vx::client
