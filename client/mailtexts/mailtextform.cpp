/*
 * Runs the mail text editor modally: three flat checkable buttons act as tabs over a stacked
 * widget whose pages each hold a subject line and a body field. Edit converts the six stored texts
 * to their shown form, fills the pages through Fuellen, runs exec and, only on accept, reads all
 * six back in stored form through Gelesen. befehl_ keeps Edit's command so "Standardtexte laden"
 * can load that command's defaults while the dialog runs. Button handlers run inside Guarded, and
 * EditMailTexte turns any exception into a plain false.
 */
#include "client/mailtexts/mailtextform.h"

#include <QButtonGroup>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "client/mailtexts/mailtextconv.h"
#include "client/mailtexts/mailtexteditor.h"
#include "client/ui/windowset.h"

namespace vx::client {

namespace {

// A handler that throws must not unwind through Qt's event loop.
template <class F>
void Guarded(F&& f) {
  // Any exception is dropped without a message; the dialog keeps whatever state the handler had
  // reached.
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

MailTextForm::MailTextForm(ClientContext& ctx)
    : ctx_(ctx),
      reiter_(new QButtonGroup(this)),
      seiten_(new QStackedWidget(this)),
      uebernehmen_(new QPushButton(QStringLiteral("Übernehmen"), this)),
      abbruch_(new QPushButton(QStringLiteral("Abbruch"), this)),
      platzhalter_(new QPushButton(QStringLiteral("Platzhalter"), this)),
      standard_(new QPushButton(QStringLiteral("Standardtexte laden"), this)) {
  setObjectName(QStringLiteral("Form7"));
  setWindowTitle(QStringLiteral("Mailtexte"));
  setModal(true);
  setSizeGripEnabled(true);

  const QString titel[] = {QStringLiteral("Fehlertexte"), QStringLiteral("Erledigttexte"),
                           QStringLiteral("Wiederholungstexte")};
  // The bodies are HTML typed by hand: a fixed proportional size keeps long lines readable
  // whatever the look's font. Only the size is set, so the family still follows the look.
  QFont body_font;
  body_font.setPixelSize(13);

  auto* reiter_zeile = new QHBoxLayout;
  reiter_zeile->setSpacing(2);
  seiten_->setObjectName(QStringLiteral("PageControl1"));
  seiten_->setFrameShape(QFrame::StyledPanel);
  reiter_->setExclusive(true);
  // Button ids 0 to 2 are added in the same order as the pages, so the id that idClicked reports
  // is also the page index ZeigeSeite shows.
  for (int i = 0; i < 3; ++i) {
    const QString nr = QString::number(i + 1);
    Seite& s = seite_[static_cast<size_t>(i)];
    // The tabs are flat buttons; the pressed one is the tab shown.
    s.reiter = new QPushButton(titel[i], this);
    s.reiter->setObjectName(QStringLiteral("Tab") + nr);
    s.reiter->setFlat(true);
    s.reiter->setCheckable(true);
    s.reiter->setAutoDefault(false);
    reiter_->addButton(s.reiter, i);
    reiter_zeile->addWidget(s.reiter);

    auto* seite = new QWidget(seiten_);
    seite->setObjectName(QStringLiteral("TabSheet") + nr);
    s.kurz = new QLineEdit(seite);
    s.kurz->setObjectName(QStringLiteral("Edit") + nr);
    s.lang = new QPlainTextEdit(seite);
    s.lang->setObjectName(QStringLiteral("Memo") + nr);
    s.lang->setFont(body_font);
    s.lang->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab character into the body.
    s.lang->setTabChangesFocus(true);
    auto* kurz_label = new QLabel(QStringLiteral("Kurztext (Mail-Betreff)"), seite);
    // Labels are numbered per page: page 0 gets Label1 and Label2, page 2 gets Label5 and Label6.
    kurz_label->setObjectName(QStringLiteral("Label") + QString::number(2 * i + 1));
    kurz_label->setBuddy(s.kurz);
    auto* lang_label = new QLabel(QStringLiteral("Langtext (Mail-Body)"), seite);
    lang_label->setObjectName(QStringLiteral("Label") + QString::number(2 * i + 2));
    lang_label->setBuddy(s.lang);
    auto* spalte = new QVBoxLayout(seite);
    spalte->addWidget(kurz_label);
    spalte->addWidget(s.kurz);
    spalte->addSpacing(6);
    spalte->addWidget(lang_label);
    spalte->addWidget(s.lang, 1);
    seiten_->addWidget(seite);
  }
  reiter_zeile->addStretch();

  uebernehmen_->setObjectName(QStringLiteral("Button2"));
  // Only the accept button is a default: Enter in a subject line accepts, while the other buttons
  // never take Enter over.
  uebernehmen_->setDefault(true);
  abbruch_->setObjectName(QStringLiteral("Button1"));
  abbruch_->setAutoDefault(false);
  platzhalter_->setObjectName(QStringLiteral("Button4"));
  platzhalter_->setAutoDefault(false);
  standard_->setObjectName(QStringLiteral("Button3"));
  standard_->setAutoDefault(false);

  auto* knoepfe = new QHBoxLayout;
  knoepfe->addWidget(uebernehmen_);
  knoepfe->addWidget(abbruch_);
  knoepfe->addStretch();
  knoepfe->addWidget(platzhalter_);
  knoepfe->addWidget(standard_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(reiter_zeile);
  layout->addWidget(seiten_, 1);
  layout->addLayout(knoepfe);
  resize(640, 460);

  // Tab walks the three tab buttons, then each page's subject and body in page order, then the
  // four buttons; each neighbouring pair is chained by setTabOrder.
  QWidget* reihenfolge[] = {seite_[0].reiter, seite_[1].reiter, seite_[2].reiter, seite_[0].kurz,
                            seite_[0].lang,   seite_[1].kurz,   seite_[1].lang,   seite_[2].kurz,
                            seite_[2].lang,   uebernehmen_,     abbruch_,         platzhalter_,
                            standard_};
  for (size_t i = 1; i < std::size(reihenfolge); ++i) {
    setTabOrder(reihenfolge[i - 1], reihenfolge[i]);
  }

  connect(reiter_, &QButtonGroup::idClicked, this,
          [this](int id) { Guarded([&] { ZeigeSeite(id); }); });
  connect(uebernehmen_, &QPushButton::clicked, this, &QDialog::accept);
  connect(abbruch_, &QPushButton::clicked, this, &QDialog::reject);
  connect(platzhalter_, &QPushButton::clicked, this,
          [this] { Guarded([&] { ShowPlatzhalter(ctx_); }); });
  connect(standard_, &QPushButton::clicked, this,
          [this] { Guarded([&] { StandardtexteLaden(); }); });
  InstallHelpKey(this, ctx_);
}

// Expects an index from 0 to 2. Checking the button as well keeps the tab row in step when the
// page is chosen from code, as Edit does.
void MailTextForm::ZeigeSeite(int index) {
  seite_[static_cast<size_t>(index)].reiter->setChecked(true);
  seiten_->setCurrentIndex(index);
}

// Takes texts already in shown form; page i gets pair i, so the order of the pairs must match the
// order of the page titles.
void MailTextForm::Fuellen(const TMailTexte& t) {
  const std::array<std::pair<const QString*, const QString*>, 3> paare = {{
      {&t.FehlerText_Kurz, &t.FehlerText_Lang},
      {&t.WiederGutText_Kurz, &t.WiederGutText_Lang},
      {&t.WiederholungText_Kurz, &t.WiederholungText_Lang},
  }};
  for (size_t i = 0; i < paare.size(); ++i) {
    seite_[i].kurz->setText(*paare[i].first);
    seite_[i].lang->setPlainText(*paare[i].second);
  }
}

void MailTextForm::StandardtexteLaden() {
  // Taken as they are: the catalogue holds them in stored form already.
  Fuellen(GetSensorTexte(befehl_));
}

// Reads the fields back in stored form. A body with the lines "Hallo", "" and "Gruß" becomes
// "Hallo;;Gruß;": every line ends in ";" and the empty one stays.
TMailTexte MailTextForm::Gelesen() const {
  TMailTexte t;
  QString* ziel[3][2] = {{&t.FehlerText_Kurz, &t.FehlerText_Lang},
                         {&t.WiederGutText_Kurz, &t.WiederGutText_Lang},
                         {&t.WiederholungText_Kurz, &t.WiederholungText_Lang}};
  for (size_t i = 0; i < 3; ++i) {
    *ziel[i][0] = GespeicherteForm(seite_[i].kurz->text());
    *ziel[i][1] = MailTextAusMemo(seite_[i].lang->toPlainText());
  }
  return t;
}

bool MailTextForm::Edit(const QString& befehl, TMailTexte& texte) {
  // Starts from Rejected, so exec counts as accepted only after accept has been called.
  setResult(QDialog::Rejected);
  // Stored before exec so the defaults button loads the texts of this command while the dialog
  // runs.
  befehl_ = befehl;
  ZeigeSeite(0);
  TMailTexte anzeige;
  // Each stored text goes through MailTextAnzeige, so "a;b;" shows as "a", CR LF, "b", CR LF.
  anzeige.FehlerText_Kurz = MailTextAnzeige(texte.FehlerText_Kurz);
  anzeige.FehlerText_Lang = MailTextAnzeige(texte.FehlerText_Lang);
  anzeige.WiederGutText_Kurz = MailTextAnzeige(texte.WiederGutText_Kurz);
  anzeige.WiederGutText_Lang = MailTextAnzeige(texte.WiederGutText_Lang);
  anzeige.WiederholungText_Kurz = MailTextAnzeige(texte.WiederholungText_Kurz);
  anzeige.WiederholungText_Lang = MailTextAnzeige(texte.WiederholungText_Lang);
  Fuellen(anzeige);
  seite_[0].kurz->setFocus();
  // On cancel `texte` is left untouched; on accept all six are built first and then assigned at
  // once.
  if (exec() != QDialog::Accepted) return false;
  texte = Gelesen();
  return true;
}

bool EditMailTexte(ClientContext& ctx, const QString& befehl, TMailTexte& texte) {
  try {
    // An exception from building or running the window reports false with `texte` unchanged.
    return Window<MailTextForm>(ctx).Edit(befehl, texte);
  } catch (...) {
    return false;
  }
}

}  // namespace vx::client
