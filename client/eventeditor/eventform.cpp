/*
 * Builds the modal event dialog and runs one edit through EditRecord: the first lambda refills
 * both time lists, loads the stored event or prepares a new one and runs the dialog, and the
 * second builds the result with WriteInto. While the dialog is open, the sensor part and the mail
 * target live in the context (arbeits_event, mail_ziel), where the sensor and recipients dialogs
 * change them in place. Italic text marks an untouched default, which is cleared on first focus.
 */
#include "client/eventeditor/eventform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/catalogue/zeitliste.h"
#include "client/common/ansi.h"
#include "client/eventeditor/eventeditor.h"
#include "client/eventeditor/mailzieltext.h"
#include "client/mailtexts/mailzieldialog.h"
#include "client/sensordialog/sensordialog.h"
#include "client/ui/messages.h"
#include "client/ui/recordeditor.h"
#include "client/ui/windowset.h"

namespace vx::client {
namespace {

// A new event starts with mail switched off; this address only shows in the recipients
// dialog until the administrator writes the real one there.
constexpr char kBeispielEmpfaenger[] = "empfaenger@example.org;";

// An italic font is the only marker of a default the user has not yet touched; Edit27Enter reads
// it through IsItalic.
void SetItalic(QWidget* w, bool italic) {
  QFont f = w->font();
  f.setItalic(italic);
  w->setFont(f);
}

bool IsItalic(const QWidget* w) {
  return w->font().italic();
}

template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QPushButton* DotsButton(const char* name, const QString& accessible) {
  auto* b = Named(new QPushButton(QStringLiteral("...")), name);
  b->setAutoDefault(false);
  // As narrow as its three dots, like the picker buttons beside fields elsewhere.
  b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  b->setAccessibleName(accessible);
  b->setToolTip(accessible);
  return b;
}

}  // namespace

EventForm::EventForm(ClientContext& ctx) : ctx_(ctx) {
  setObjectName(QStringLiteral("Form19"));
  setWindowTitle(QStringLiteral("Event"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);

  name_ = Named(new QLineEdit, "Edit27");
  ausfallzeit_ = Named(new QComboBox, "ComboBox1");
  wiederholung_ = Named(new QComboBox, "ComboBox2");
  aktiv_ = Named(new QCheckBox, "CheckBox1");
  mail_an_ = Named(new QLineEdit, "Edit28");
  // Only the recipients dialog behind "..." changes the target. Being disabled, the field never
  // takes focus and gets no event filter.
  mail_an_->setReadOnly(true);
  mail_an_->setEnabled(false);
  mail_an_button_ = DotsButton("Button19", QStringLiteral("Mail-An wählen"));
  logfile_ = Named(new QLineEdit, "Edit29");
  logfile_button_ = DotsButton("Button20", QStringLiteral("Extra-Logfile wählen"));
  // Not editable, so with items filled the current index always names a list entry, and WriteInto
  // maps that index.
  for (QComboBox* list : {ausfallzeit_, wiederholung_}) {
    list->setEditable(false);
    list->setMaxVisibleItems(16);
  }

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  int row = 0;
  // Each label gets its field as buddy. Without a widget beside it, the field spans columns 1 and
  // 2.
  auto add_row = [&](const QString& text, const char* label_name, QWidget* field, QWidget* beside) {
    auto* label = Named(new QLabel(text), label_name);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    if (beside == nullptr) {
      grid->addWidget(field, row, 1, 1, 2);
    } else {
      grid->addWidget(field, row, 1);
      grid->addWidget(beside, row, 2);
    }
    ++row;
  };
  add_row(QStringLiteral("Bezeichnung"), "Label1", name_, nullptr);
  add_row(QStringLiteral("Ausfallzeit"), "Label2", ausfallzeit_, nullptr);
  add_row(QStringLiteral("Mail-Wiederholung"), "Label3", wiederholung_, nullptr);
  add_row(QStringLiteral("aktiv"), "Label4", aktiv_, nullptr);
  // The check box has no text of its own; its caption is the label in column 0.
  aktiv_->setAccessibleName(QStringLiteral("aktiv"));
  add_row(QStringLiteral("Mail-An"), "Label5", mail_an_, mail_an_button_);
  add_row(QStringLiteral("Extra-Logfile"), "Label6", logfile_, logfile_button_);

  auto* group = Named(new QGroupBox(QStringLiteral("Sensor")), "GroupBox1");
  auto* group_row = new QHBoxLayout(group);
  sensor_ = Named(new QLabel, "Label7");
  sensor_->setWordWrap(true);
  sensor_->setTextFormat(Qt::PlainText);
  // Long sensor lines wrap or are cut rather than widening the window; the tooltip has all.
  sensor_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  sensor_->setMinimumHeight(sensor_->fontMetrics().lineSpacing() * 2);
  sensor_button_ = Named(new QPushButton(QStringLiteral("ändern")), "Button18");
  sensor_button_->setAutoDefault(false);
  sensor_->setBuddy(sensor_button_);
  group_row->addWidget(sensor_, 1);
  group_row->addWidget(sensor_button_, 0, Qt::AlignTop);

  ok_ = Named(new QPushButton(QStringLiteral("Hinzufügen")), "Button10");
  cancel_ = Named(new QPushButton(QStringLiteral("Abbruch")), "Button1");
  ok_->setDefault(true);
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* top = new QVBoxLayout(this);
  top->addLayout(grid);
  top->addWidget(group);
  top->addStretch(1);
  top->addLayout(buttons);
  setMinimumWidth(460);

  setTabOrder(name_, ausfallzeit_);
  setTabOrder(ausfallzeit_, wiederholung_);
  setTabOrder(wiederholung_, aktiv_);
  setTabOrder(aktiv_, mail_an_button_);
  setTabOrder(mail_an_button_, logfile_);
  setTabOrder(logfile_, logfile_button_);
  setTabOrder(logfile_button_, sensor_button_);
  setTabOrder(sensor_button_, ok_);
  setTabOrder(ok_, cancel_);

  // Only focusable fields that can hold an italic default get the filter. The mail field and the
  // sensor label lose their italic in Button19Click and Button18Click.
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(ausfallzeit_),
                     static_cast<QWidget*>(wiederholung_), static_cast<QWidget*>(aktiv_),
                     static_cast<QWidget*>(logfile_)}) {
    w->installEventFilter(this);
  }
  connect(ok_, &QPushButton::clicked, this, &EventForm::Button10Click);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(mail_an_button_, &QPushButton::clicked, this, &EventForm::Button19Click);
  connect(logfile_button_, &QPushButton::clicked, this, &EventForm::Button20Click);
  connect(sensor_button_, &QPushButton::clicked, this, &EventForm::Button18Click);
  InstallHelpKey(this, ctx_);
}

bool EventForm::Edit(int index, bool duplicate) {
  return EditRecord(
      ctx_.konfig.Events, index, duplicate,
      [this](const TEvent* stored) {
        // Edit may run more than once on this object, so an earlier acceptance must be cleared
        // here; only Button10Click sets the flag.
        accepted_ = false;
        QStringList labels;
        // FillZeitliste and FillWiederholungsliste both empty `labels` first, so one list serves
        // both combos.
        FillZeitliste(labels);
        ausfallzeit_->clear();
        ausfallzeit_->addItems(labels);
        FillWiederholungsliste(labels);
        wiederholung_->clear();
        wiederholung_->addItems(labels);
        if (stored == nullptr) {
          PrepareNew();
        } else {
          Load(*stored);
        }
        // The result is accepted_, not exec's return value, so only an OK that passed
        // Button10Click's checks counts.
        ExecCentred(*this, ok_);
        return accepted_;
      },
      [this] {
        TEvent result;
        WriteInto(result);  // every field of the record
        return result;
      });
}

void EventForm::PrepareNew() {
  const TEvent neu;
  ok_->setText(QStringLiteral("Hinzufügen"));
  name_->setText(QStringLiteral("Name"));
  logfile_->clear();
  ausfallzeit_->setCurrentIndex(NearestZeitIndex(neu.Ausfallzeit));
  wiederholung_->setCurrentIndex(0);
  aktiv_->setChecked(neu.aktiv);
  ctx_.mail_ziel = {FromAnsi(neu.Mail_Server_Num), QString::fromLatin1(kBeispielEmpfaenger)};
  ShowMailZiel();
  // Befehl "[leer]" marks the sensor as not yet set, and Button10Click checks for that through
  // SensorText. Param1 to Param4 are not touched here.
  TEvent& arbeit = ctx_.arbeits_event;
  arbeit.Name.clear();
  arbeit.Befehl = "[leer]";
  arbeit.invertEvent_1 = false;
  arbeit.Pruefzeit.clear();
  for (std::string* text :
       {&arbeit.FehlerText_Kurz, &arbeit.FehlerText_Lang, &arbeit.WiederGutText_Kurz,
        &arbeit.WiederGutText_Lang, &arbeit.WiederholungText_Kurz, &arbeit.WiederholungText_Lang}) {
    text->clear();
  }
  ShowSensor();
  // These show defaults and turn italic, so the first focus clears the "Name" text and the mark.
  // "[keine]" and the empty log file are shown upright.
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(ausfallzeit_),
                     static_cast<QWidget*>(aktiv_), static_cast<QWidget*>(mail_an_),
                     static_cast<QWidget*>(sensor_)}) {
    SetItalic(w, true);
  }
  SetItalic(wiederholung_, false);
  SetItalic(logfile_, false);
}

void EventForm::Load(const TEvent& e) {
  ok_->setText(QStringLiteral("Übernehmen"));
  for (QWidget* w : {static_cast<QWidget*>(name_), static_cast<QWidget*>(ausfallzeit_),
                     static_cast<QWidget*>(wiederholung_), static_cast<QWidget*>(aktiv_),
                     static_cast<QWidget*>(mail_an_), static_cast<QWidget*>(logfile_),
                     static_cast<QWidget*>(sensor_)}) {
    SetItalic(w, false);
  }
  name_->setText(FromAnsi(e.Name));
  // A stored time that is not in the list shows as its nearest entry and is saved as that entry.
  // For example, 100000 ms lies 20000 from "2 Minuten" and 40000 from "1 Minute", so OK stores
  // 120000.
  ausfallzeit_->setCurrentIndex(NearestZeitIndex(e.Ausfallzeit));
  wiederholung_->setCurrentIndex(
      e.Wiederholungszeit == -1 ? 0 : 1 + NearestZeitIndex(e.Wiederholungszeit));
  aktiv_->setChecked(e.aktiv);
  ctx_.mail_ziel = {FromAnsi(e.Mail_Server_Num), FromAnsi(e.EMail_Send_An)};
  ShowMailZiel();
  logfile_->setText(FromAnsi(e.LogFile));
  // The whole record becomes the working copy, so WriteInto copies back the stored sensor fields
  // and texts unless the sensor dialog changed them.
  ctx_.arbeits_event = e;
  ShowSensor();
}

// Visible fields come from the widgets, the mail target from ctx_.mail_ziel, and the sensor and
// its texts from the working copy.
void EventForm::WriteInto(TEvent& e) const {
  const TEvent& arbeit = ctx_.arbeits_event;
  e.Name = ToAnsi(name_->text());
  e.aktiv = aktiv_->isChecked();
  e.Ausfallzeit = ZeitIndexToMs(ausfallzeit_->currentIndex());
  const int wiederholung = wiederholung_->currentIndex();
  // Index 0 ("[keine]") and -1 give -1; index i gives entry i - 1, so index 5 gives entry 4, which
  // is 300000 ms.
  e.Wiederholungszeit = wiederholung <= 0 ? -1 : ZeitIndexToMs(wiederholung - 1);
  e.Mail_Server_Num = ToAnsi(ctx_.mail_ziel.server_num);
  e.EMail_Send_An = ToAnsi(ctx_.mail_ziel.empfaenger);
  e.LogFile = ToAnsi(logfile_->text());
  e.Befehl = arbeit.Befehl;
  e.Param1 = arbeit.Param1;
  e.Param2 = arbeit.Param2;
  e.Param3 = arbeit.Param3;
  e.Param4 = arbeit.Param4;
  e.invertEvent_1 = arbeit.invertEvent_1;
  e.FehlerText_Kurz = arbeit.FehlerText_Kurz;
  e.FehlerText_Lang = arbeit.FehlerText_Lang;
  e.WiederGutText_Kurz = arbeit.WiederGutText_Kurz;
  e.WiederGutText_Lang = arbeit.WiederGutText_Lang;
  e.WiederholungText_Kurz = arbeit.WiederholungText_Kurz;
  e.WiederholungText_Lang = arbeit.WiederholungText_Lang;
  e.Pruefzeit = arbeit.Pruefzeit;
}

bool EventForm::eventFilter(QObject* watched, QEvent* event) {
  // Every focus gain of a filtered field goes to Edit27Enter, and the event still reaches the
  // field.
  if (event->type() == QEvent::FocusIn) {
    if (auto* w = qobject_cast<QWidget*>(watched)) Edit27Enter(w);
  }
  return QDialog::eventFilter(watched, event);
}

void EventForm::Edit27Enter(QWidget* field) {
  // Upright fields are left alone, so later focus keeps what the user typed.
  if (!IsItalic(field)) return;
  // Only line edits lose their text. A combo or check box keeps its default value and just loses
  // the mark.
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->clear();
  SetItalic(field, false);
}

void EventForm::Button10Click() {
  const QString name = name_->text();
  // The new-event text "Name" counts as missing, even when typed.
  if (name.trimmed().isEmpty() || name == QLatin1String("Name")) {
    Messages::Show(this, QStringLiteral("Eine Bezeichnung muss eingetragen sein!"));
    name_->setFocus();
    return;
  }
  // The check runs on the working copy, which PrepareNew starts with Befehl "[leer]".
  if (SensorText(ctx_.arbeits_event) == "[leer]") {
    Messages::Show(this, QStringLiteral("Der Sensor muss noch parametriert werden."));
    return;
  }
  accepted_ = true;
  accept();
}

void EventForm::Button19Click() {
  // Recipients need a server to send through, so the dialog does not open without one.
  if (ctx_.konfig.MailServer.empty()) {
    Messages::Show(this, QStringLiteral("Bitte zuerst einen Mailserver anlegen."));
    return;
  }
  // The mark goes as soon as the button is pressed, even if the recipients dialog is then
  // cancelled.
  SetItalic(mail_an_, false);
  if (EditMailZiel(ctx_, ctx_.mail_ziel)) ShowMailZiel();
}

void EventForm::Button20Click() {
  const QString path = Messages::PickSaveFile(
      this, QStringLiteral("Speichern unter"), logfile_->text(),
      QStringLiteral("Logfile (*.log);;Logfile (*.txt)"), QStringLiteral("log"));
  // An empty result leaves the field as it was.
  if (!path.isEmpty()) logfile_->setText(path);
}

void EventForm::Button18Click() {
  SetItalic(sensor_, false);
  // The label changes only when EditSensor reports a change; the tooltip is set from the label's
  // text in either case.
  if (EditSensor(ctx_, ctx_.arbeits_event)) {
    sensor_->setText(FromAnsi(SensorText(ctx_.arbeits_event)));
  }
  sensor_->setToolTip(sensor_->text());
}

void EventForm::ShowMailZiel() {
  mail_an_->setText(
      MailZielText(ctx_.mail_ziel, ctx_.konfig.MailServer, FromAnsi(ctx_.konfig.MailNachStandard)));
  mail_an_->setCursorPosition(0);
}

void EventForm::ShowSensor() {
  const QString text = FromAnsi(SensorText(ctx_.arbeits_event));
  sensor_->setText(text);
  sensor_->setToolTip(text);
}

// Any exception gives false, the same as a cancel.
bool EditEvent(ClientContext& ctx, int index, bool duplicate) {
  try {
    return Window<EventForm>(ctx).Edit(index, duplicate);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
