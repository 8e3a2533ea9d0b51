/*
 * Shows a VM110 board's live state as value fields laid over the BoardBild picture. Show() stores
 * the target, starts a new run and enters exec(); showEvent starts the first poll. Abfragen hands
 * a copied request to worker_ on thread_, which sends the four board commands and queues the
 * parsed BoardStand back to Ergebnis on the window's thread. Ergebnis shows only results of the
 * current run. While the auto-refresh box is checked and the window is visible, it arms the
 * single-shot timer, so the next poll starts kPauseMs after the last result.
 */
#include "client/relaishub/boardform.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <string>

#include "client/common/ansi.h"
#include "client/relaishub/boardbild.h"
#include "client/relaishub/relaishub.h"
#include "client/ui/windowset.h"
#include "shared/usbio.h"

namespace vx::client {

using namespace Qt::StringLiterals;

namespace {

// A value field over a terminal: white, bold, read only, and not in the tab chain.
QLineEdit* WertFeld(QWidget* bild, const QRect& wo, const QString& name) {
  auto* feld = new QLineEdit(bild);
  feld->setObjectName(name);
  feld->setReadOnly(true);
  feld->setFocusPolicy(Qt::NoFocus);
  feld->setAlignment(Qt::AlignCenter);
  feld->setGeometry(wo);
  feld->setProperty("an", false);
  feld->setStyleSheet(
      u"QLineEdit { background: white; color: black; font-weight: bold; "
      u"border: 1px solid #303030; border-radius: 2px; padding: 0px; }"_s);
  return feld;
}

// Red for a set input, output or power, white otherwise; "an" tells tests and screen readers.
void Lampe(QWidget* feld, bool an) {
  feld->setProperty("an", an);
  // Line edits keep their field look with only the background changed; the power QLabel is drawn
  // round, its 11 px radius being half of the 22 px Power() rectangle.
  const QString farbe = an ? u"#e02020"_s : u"white"_s;
  if (auto* edit = qobject_cast<QLineEdit*>(feld)) {
    edit->setStyleSheet(u"QLineEdit { background: "_s + farbe +
                        u"; color: black; font-weight: bold; border: 1px solid #303030; "
                        u"border-radius: 2px; padding: 0px; }"_s);
  } else {
    feld->setStyleSheet(u"background: "_s + farbe +
                        u"; border: 1px solid #303030; border-radius: 11px;"_s);
  }
  feld->setAccessibleDescription(an ? u"an"_s : u"aus"_s);
}

}  // namespace

BoardForm::BoardForm(ClientContext& ctx)
    : ctx_(ctx),
      bild_(new BoardBild(this)),
      power_(new QLabel(bild_)),
      automatisch_(new QCheckBox(u" automatisch aktualisieren"_s, this)),
      schliessen_(new QPushButton(u"Schließen"_s, this)),
      status_(new QLabel(this)),
      zaehler_(new QLabel(u"0"_s, this)),
      worker_(std::make_unique<QObject>()) {
  setObjectName(u"Form24"_s);
  setModal(true);

  for (int i = 0; i < 2; ++i) {
    // Names carry the 1-based terminal number, e.g. index 0 becomes AnalogEin1, and the geometry
    // comes from the same number.
    analog_ein_[i] = WertFeld(bild_, BoardBild::AnalogEin(i + 1), u"AnalogEin%1"_s.arg(i + 1));
    counter_[i] = WertFeld(bild_, BoardBild::Counter(i + 1), u"Counter%1"_s.arg(i + 1));
    analog_aus_[i] = WertFeld(bild_, BoardBild::AnalogAus(i + 1), u"AnalogAus%1"_s.arg(i + 1));
  }
  for (int i = 0; i < 5; ++i) {
    digital_ein_[i] = WertFeld(bild_, BoardBild::DigitalEin(i + 1), u"DigitalEin%1"_s.arg(i + 1));
  }
  for (int i = 0; i < 8; ++i) {
    digital_aus_[i] = WertFeld(bild_, BoardBild::DigitalAus(i + 1), u"DigitalAus%1"_s.arg(i + 1));
  }
  power_->setObjectName(u"Power"_s);
  power_->setGeometry(BoardBild::Power());
  power_->setAccessibleName(u"Power"_s);
  Lampe(power_, false);

  automatisch_->setObjectName(u"CheckBox1"_s);
  schliessen_->setObjectName(u"Button1"_s);
  schliessen_->setDefault(true);
  auto* status_label = new QLabel(u"Status:"_s, this);
  status_label->setObjectName(u"Label1"_s);
  status_label->setBuddy(status_);
  status_->setObjectName(u"Label2"_s);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  zaehler_->setObjectName(u"Label3"_s);
  // Wide enough for seven digits, so the row does not shift as the poll count grows.
  zaehler_->setMinimumWidth(zaehler_->fontMetrics().horizontalAdvance(u"0000000"_s));

  auto* zeile1 = new QHBoxLayout;
  zeile1->addWidget(automatisch_);
  zeile1->addStretch();
  zeile1->addWidget(schliessen_);
  auto* zeile2 = new QHBoxLayout;
  zeile2->addWidget(zaehler_);
  zeile2->addSpacing(12);
  zeile2->addWidget(status_label);
  zeile2->addWidget(status_, 1);
  auto* layout = new QVBoxLayout(this);
  // The fields sit on fixed points of the picture: the window keeps the picture's size.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(bild_);
  layout->addLayout(zeile1);
  layout->addLayout(zeile2);
  setTabOrder(automatisch_, schliessen_);

  // Single shot: each arming starts one poll, and only Ergebnis or the checkbox arms it again, so
  // polls never overlap.
  timer_.setSingleShot(true);
  timer_.setInterval(kPauseMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    try {
      // Checked again because the box may have been cleared or the window hidden while the pause
      // ran.
      if (isVisible() && automatisch_->isChecked()) Abfragen();
    } catch (...) {
    }
  });
  connect(automatisch_, &QCheckBox::toggled, this, [this] {
    try {
      AutomatischUmgeschaltet();
    } catch (...) {
    }
  });
  connect(schliessen_, &QPushButton::clicked, this, &QDialog::reject);
  connect(this, &QDialog::finished, this, [this] {
    timer_.stop();
    ++lauf_;  // what is still on its way belongs to a closed window
  });

  // worker_ has no parent, which lets it move to thread_; lambdas queued to it then run on that
  // thread.
  worker_->moveToThread(&thread_);
  thread_.setObjectName(u"Board poll"_s);
  thread_.start();
  InstallHelpKey(this, ctx_);
}

BoardForm::~BoardForm() {
  // A poll on its way ends within its time limit; the worker goes only after it.
  thread_.quit();
  thread_.wait();
}

void BoardForm::Show(const QString& host_text, int karte, const QString& kennwort) {
  host_text_ = host_text;
  karte_ = karte;
  kennwort_ = kennwort;
  // Any result still coming from an earlier opening now carries an older run number and is dropped
  // by Ergebnis.
  ++lauf_;
  setWindowTitle(u"VM110."_s + QString::number(karte) + u" ["_s + host_text + u']');
  {
    // Blocked so that checking the box does not call AutomatischUmgeschaltet; the first poll comes
    // from showEvent instead.
    const QSignalBlocker still(automatisch_);
    automatisch_->setChecked(true);
  }
  polls_ = 0;
  zaehler_->setText(u"0"_s);
  status_->clear();
  CenterOnScreen(this);
  // Blocks until the window closes; the finished handler then stops the timer.
  exec();
}

void BoardForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  try {
    // Each showing polls at once instead of waiting a pause.
    Abfragen();
  } catch (...) {
  }
}

void BoardForm::AutomatischUmgeschaltet() {
  if (!automatisch_->isChecked()) {
    timer_.stop();
  } else if (isVisible() && !laeuft_ && !timer_.isActive()) {
    timer_.start();
  }
}

void BoardForm::Abfragen() {
  if (laeuft_) return;  // the result of the running poll times the next one
  timer_.stop();
  laeuft_ = true;
  // Everything the worker needs is copied now, so a later Show() cannot change a poll already on
  // its way.
  const uint64_t lauf = lauf_;
  const RelaisZiel ziel = ZielAus(host_text_);
  const std::string kennwort = ToAnsi(kennwort_);
  const int karte = karte_;
  QMetaObject::invokeMethod(
      worker_.get(),
      [this, lauf, ziel, kennwort, karte] {
        BoardStand stand;
        try {
          TUSBIOBefehlListe liste = BoardBefehle(karte, kennwort);
          std::string fehler;
          // A transport failure fills fehler, which BoardAuswerten turns into the status text;
          // kRelaisLimitMs is passed as the time limit.
          SendBefehl(liste, ziel.host, ziel.port, fehler, kRelaisLimitMs, WireSide::kClient);
          stand = BoardAuswerten(liste, fehler);
        } catch (const std::exception& ex) {
          stand = BoardStand{};
          // The result then carries only the exception text, and Anzeigen shows it like any failed
          // evaluation.
          stand.status = FromAnsi(ex.what());
        } catch (...) {
          stand = BoardStand{};
          stand.status = u"Fehler unbekannt"_s;
        }
        // Queued to the window's thread; the window outlives this thread (its destructor waits).
        QMetaObject::invokeMethod(
            this,
            [this, lauf, stand] {
              try {
                Ergebnis(lauf, stand);
              } catch (...) {
              }
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void BoardForm::Ergebnis(uint64_t lauf, const BoardStand& stand) {
  // Cleared for stale results too, otherwise Abfragen would refuse every later poll.
  laeuft_ = false;
  // Example: a poll of run 3 still on its way when the window closes and opens again (run 4) comes
  // back with 3; it is not shown and the counter stays.
  if (lauf == lauf_) {
    Anzeigen(stand);
    zaehler_->setText(QString::number(++polls_));
  }
  // Also after a failure, and after a stale result when the window was opened again.
  if (isVisible() && automatisch_->isChecked()) timer_.start();
}

void BoardForm::Anzeigen(const BoardStand& stand) {
  const auto alle = [this](auto&& tun) {
    for (QLineEdit* f : analog_ein_) tun(f);
    for (QLineEdit* f : digital_ein_) tun(f);
    for (QLineEdit* f : counter_) tun(f);
    for (QLineEdit* f : analog_aus_) tun(f);
    for (QLineEdit* f : digital_aus_) tun(f);
  };
  // On failure all value fields are hidden so no outdated numbers remain; only the status text and
  // a white power lamp stay.
  if (!stand.ok) {
    status_->setText(stand.status);
    alle([](QLineEdit* f) { f->setVisible(false); });
    Lampe(power_, false);
    return;
  }
  alle([](QLineEdit* f) { f->setVisible(true); });
  Lampe(power_, true);
  status_->clear();
  analog_ein_[0]->setText(QString::number(stand.analog1));
  analog_ein_[1]->setText(QString::number(stand.analog2));
  // Inputs and outputs are shown as lamps; index 0 is IN1 or OUT1.
  for (int i = 0; i < 5; ++i) Lampe(digital_ein_[i], stand.eingaenge[i]);
  counter_[0]->setText(QString::number(stand.counter1));
  counter_[1]->setText(QString::number(stand.counter2));
  analog_aus_[0]->setText(QString::number(stand.analog_out1));
  analog_aus_[1]->setText(QString::number(stand.analog_out2));
  for (int i = 0; i < 8; ++i) Lampe(digital_aus_[i], stand.ausgaenge[i]);
  status_->setText(u"verbunden"_s);
}

void ShowVM110Status(ClientContext& ctx, const QString& host_text, const QString& karte,
                     const QString& kennwort) {
  try {
    // toInt() gives 0 for text that is not a number, so such text shows board 0.
    Window<BoardForm>(ctx).Show(host_text, karte.toInt(), kennwort);
  } catch (...) {
  }
}

}  // namespace vx::client
