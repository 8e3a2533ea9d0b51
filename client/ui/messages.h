// Every message box, question and file or folder picker of the client goes through here, so
// that a test can answer them in advance and read what would have been shown.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <optional>

namespace vx::client {

// The symbol a message box shows beside its text.
enum class MessageKind { kPlain, kInformation, kWarning, kError };

class Messages {
 public:
  // A message with an OK button.
  static void Show(QWidget* parent, const QString& text, MessageKind kind = MessageKind::kPlain);
  // A question with the buttons "Ja" and "Nein" and the symbol of `kind`; true for Ja.
  static bool AskJaNein(QWidget* parent, const QString& text,
                        MessageKind kind = MessageKind::kInformation);
  // A folder picker; the empty text when cancelled.
  static QString PickFolder(QWidget* parent, const QString& title, const QString& start);
  // A file picker for opening; the empty text when cancelled.
  static QString PickOpenFile(QWidget* parent, const QString& title, const QString& start,
                              const QString& filter);
  // A file picker for saving under a new or existing name, adding `default_suffix` (without
  // the dot) to a name typed without one; the empty text when cancelled. Nothing is created.
  static QString PickSaveFile(QWidget* parent, const QString& title, const QString& start,
                              const QString& filter, const QString& default_suffix);

  // --- For tests ---------------------------------------------------------------------
  // While scripted, nothing is shown: each call takes the next scripted answer (a question
  // without one answers Nein, a picker without one is cancelled) and its text is recorded.
  static void BeginScript();
  static void EndScript();
  static void ScriptAnswer(bool ja);
  static void ScriptPick(const QString& path);
  // The texts of every message, question and picker title since BeginScript, in order.
  static QStringList Shown();
  // The symbol of each entry of Shown(): a question's own, pickers as plain.
  static QList<MessageKind> ShownKinds();
  // What each file picker since BeginScript was opened with.
  struct PickRequest {
    QString title, start, filter, default_suffix;
  };
  static QList<PickRequest> PickRequests();

 private:
  struct Script {
    std::deque<bool> answers;
    std::deque<QString> picks;
    QStringList shown;
    QList<MessageKind> kinds;
    QList<PickRequest> pick_requests;
    void Record(const QString& text, MessageKind kind) {
      shown << text;
      kinds << kind;
    }
  };
  static std::optional<Script>& ActiveScript();
  static QString TakeScriptedPick(const QString& title);
};

}  // namespace vx::client
