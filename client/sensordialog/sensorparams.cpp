/*
 * Converts between a stored event (TEvent, CP1252 strings) and the dialog's SensorWerte, and
 * builds the message for a sensor test answer. SensorWerteAus looks up the keyword in the
 * catalogue to decide each row's kind and fills the rows from Param1 to Param3. SensorWerteIns
 * writes the rows back once SensorWerteFehler has accepted them, with ZeilenWert turning a list
 * selection into its text. NeuerSensortyp runs SensorWerteAus on a fresh event, so a type change
 * and the first layout follow the same rules. The file keeps no state except the default check
 * time.
 */
#include "client/sensordialog/sensorparams.h"

#include <string>
#include <vector>

#include "client/common/ansi.h"
#include "platform/germantime.h"
#include "platform/textutil.h"
#include "shared/answertext.h"

namespace vx::client {

namespace {

using namespace Qt::StringLiterals;

// 22:00:00 is used both for an unreadable Pruefzeit and as the time shown while the check time is
// off, so switching the check time on starts there.
const QTime kStandardPruefzeit(kStandardPruefStunde, 0, 0);

// Example: a stored "d:\data" gives 'D' and picks the first entry that begins with D. An empty
// value, or one that starts with a blank, looks for C.
int LaufwerkIndex(const QStringList& auswahl, const QString& gespeichert) {
  const QChar buchstabe = gespeichert.isEmpty() || gespeichert.front() == u' '
                              ? QChar(u'C')
                              : gespeichert.front().toUpper();
  for (qsizetype i = 0; i < auswahl.size(); ++i) {
    if (auswahl[i].startsWith(buchstabe)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

TMailTexte MailTexteAus(const TEvent& e) {
  return {FromAnsi(e.FehlerText_Kurz),       FromAnsi(e.FehlerText_Lang),
          FromAnsi(e.WiederGutText_Kurz),    FromAnsi(e.WiederGutText_Lang),
          FromAnsi(e.WiederholungText_Kurz), FromAnsi(e.WiederholungText_Lang)};
}

void MailTexteIns(const TMailTexte& t, TEvent& e) {
  e.FehlerText_Kurz = ToAnsi(t.FehlerText_Kurz);
  e.FehlerText_Lang = ToAnsi(t.FehlerText_Lang);
  e.WiederGutText_Kurz = ToAnsi(t.WiederGutText_Kurz);
  e.WiederGutText_Lang = ToAnsi(t.WiederGutText_Lang);
  e.WiederholungText_Kurz = ToAnsi(t.WiederholungText_Kurz);
  e.WiederholungText_Lang = ToAnsi(t.WiederholungText_Lang);
}

int AuswahlIndex(const TParam& param, const QString& gespeichert) {
  const QStringList& auswahl = param.auswahl;
  if (param.label == u"Laufwerk"_s) return LaufwerkIndex(auswahl, gespeichert);
  if (param.label == u"Schwelle"_s) {
    const qsizetype i = auswahl.indexOf(gespeichert);
    // A missing threshold falls back to the "50%" entry. If the list has neither entry, indexOf
    // gives -1.
    return static_cast<int>(i >= 0 ? i : auswahl.indexOf(u"50%"_s));
  }
  if (param.label == u"Fehler bei Nicherreichbarkeit"_s) {
    // Anything other than exactly "Ja", including an empty value, selects "Nein".
    return static_cast<int>(auswahl.indexOf(gespeichert == u"Ja"_s ? u"Ja"_s : u"Nein"_s));
  }
  return static_cast<int>(auswahl.indexOf(gespeichert));
}

QTime PruefzeitLesen(const QString& gespeichert) {
  const std::optional<int> sekunden = ParseTimeOfDay(ToAnsi(gespeichert));
  if (!sekunden) return kStandardPruefzeit;
  // addSecs counts from midnight, so 79200 seconds become 22:00:00.
  return QTime(0, 0).addSecs(*sekunden);
}

QString PruefzeitText(const QTime& zeit) {
  return zeit.toString(u"HH:mm:ss"_s);
}

SensorWerte SensorWerteAus(const TEvent& e) {
  SensorWerte w;
  w.name = FromAnsi(e.Name);
  w.befehl = FromAnsi(e.Befehl);
  w.texte = MailTexteAus(e);
  // An unknown keyword leaves every row at kKeine, so the dialog shows no parameters.
  const int i = FindSensor(w.befehl);
  if (i >= 0) {
    const TSensor& sensor = SensorListe()[static_cast<size_t>(i)];
    const std::string* gespeichert[] = {&e.Param1, &e.Param2, &e.Param3};
    for (size_t z = 0; z < sensor.params.size(); ++z) {
      const TParam& p = sensor.params[z];
      ParamZeile& zeile = w.zeilen[z];
      zeile.art = p.art;
      if (p.art == ParamArt::kKeine) continue;
      zeile.label = p.label;
      if (p.art == ParamArt::kAuswahl) {
        zeile.auswahl = p.auswahl;
        zeile.index = AuswahlIndex(p, FromAnsi(*gespeichert[z]));
      } else {
        zeile.text = FromAnsi(*gespeichert[z]);
      }
    }
  }
  w.invertiert = e.invertEvent_1;
  w.pruefzeit_aktiv = !e.Pruefzeit.empty();
  w.pruefzeit = w.pruefzeit_aktiv ? PruefzeitLesen(FromAnsi(e.Pruefzeit)) : kStandardPruefzeit;
  return w;
}

QString ZeilenWert(const ParamZeile& zeile) {
  switch (zeile.art) {
    case ParamArt::kKeine:
      return {};
    case ParamArt::kAuswahl:
      // An index of -1, or one past the end of the list, stores an empty value; SensorWerteFehler
      // rejects this case before anything is stored.
      return zeile.index >= 0 && zeile.index < zeile.auswahl.size() ? zeile.auswahl[zeile.index]
                                                                    : QString();
    case ParamArt::kText:
    case ParamArt::kZahl:
    case ParamArt::kDienstWahl:
    case ParamArt::kPortWahl:
      break;
  }
  return zeile.text;
}

QString SensorWerteFehler(const SensorWerte& w) {
  for (const ParamZeile& zeile : w.zeilen) {
    if (zeile.art == ParamArt::kAuswahl &&
        (zeile.index < 0 || zeile.index >= zeile.auswahl.size())) {
      // Only the first list row without a selection is named.
      return u"Bitte einen Wert für \"%1\" auswählen."_s.arg(zeile.label);
    }
  }
  return {};
}

void SensorWerteIns(const SensorWerte& w, TEvent& e) {
  MailTexteIns(w.texte, e);
  e.Befehl = ToAnsi(w.befehl);
  std::string* params[] = {&e.Param1, &e.Param2, &e.Param3, &e.Param4};
  // All four are cleared first, so rows the new keyword lacks lose the values of the old type.
  for (size_t z = 0; z < w.zeilen.size(); ++z) params[z]->clear();
  // The rows follow the catalogue, so a keyword it does not know has none and stores no
  // parameters, whatever the event held before.
  if (FindSensor(w.befehl) >= 0) {
    for (size_t z = 0; z < w.zeilen.size(); ++z) *params[z] = ToAnsi(ZeilenWert(w.zeilen[z]));
  }
  e.invertEvent_1 = w.invertiert;
  e.Pruefzeit = w.pruefzeit_aktiv ? ToAnsi(PruefzeitText(w.pruefzeit)) : std::string();
}

SensorWerte NeuerSensortyp(const SensorWerte& w, const QString& befehl) {
  TEvent frisch;
  frisch.Name = ToAnsi(w.name);
  frisch.Befehl = ToAnsi(befehl);
  frisch.invertEvent_1 = w.invertiert;
  frisch.Pruefzeit = w.pruefzeit_aktiv ? ToAnsi(PruefzeitText(w.pruefzeit)) : std::string();
  // Param1 to Param3 start empty here, so SensorWerteAus gives list rows their fallbacks:
  // "Schwelle" selects 50%, "Laufwerk" selects C, and the Ja/Nein row selects "Nein".
  GetStandardTexte(befehl, frisch);
  return SensorWerteAus(frisch);
}

QString TestMeldung(std::string_view antwort) {
  if (antwort.find('\r') == std::string_view::npos) return FromAnsi(antwort);
  const std::vector<std::string_view> zeilen = SplitLines(antwort);
  // An empty split, or a first line that does not start with TRUE, counts as triggered. Line two
  // is the value and line three the info text, each unescaped.
  const bool ausgeloest = zeilen.empty() || !zeilen[0].starts_with("TRUE");
  const std::string wert = zeilen.size() > 1 ? UnescapeAntwort(zeilen[1]) : std::string();
  const std::string info = zeilen.size() > 2 ? UnescapeAntwort(zeilen[2]) : std::string();
  QString meldung =
      ausgeloest ? u"Sensor ausgelöst. (Fehlerfall)"_s : u"Sensor nicht ausgelöst. (Alles OK)"_s;
  if (!wert.empty()) meldung += u"\rWert=\""_s + FromAnsi(wert) + u'"';
  if (!info.empty()) meldung += u"\rInfoText="_s + FromAnsi(info);
  return meldung;
}

QString AlsZeilen(const QString& text) {
  QString zeilen = text;
  // CR LF is replaced first, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
  zeilen.replace(u"\r\n"_s, u"\n"_s);
  zeilen.replace(u'\r', u'\n');
  return zeilen;
}

}  // namespace vx::client
