// vigilantix-style-gallery OUTDIR [NAME...]: shows the controls the client uses in each named
// look (all looks when no name is given) and writes OUTDIR/<name>.png for each, blanks in the
// name replaced by "_". Run it under a real X server, e.g. `xvfb-run -a`.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "client/styles/styles.h"

namespace {

// Builds a settings page with one example of each control kind. Each widget is owned by the page
// through its layout, and the page passes to the tab widget in addTab.
QWidget* SettingsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* syslog = new QGroupBox(QStringLiteral("SYSLOG Server"));
  auto* syslogLayout = new QHBoxLayout(syslog);
  auto* syslogOn = new QCheckBox(QStringLiteral("aktiv"));
  syslogOn->setChecked(true);
  syslogLayout->addWidget(syslogOn);
  syslogLayout->addWidget(new QLabel(QStringLiteral("Pfad")));
  // A stretch factor of 1 lets the path field take the spare width in the row.
  syslogLayout->addWidget(new QLineEdit(QStringLiteral("/opt/vigilantix/Syslogs/")), 1);
  syslogLayout->addWidget(new QPushButton(QStringLiteral("...")));
  layout->addWidget(syslog);

  auto* http =
      new QGroupBox(QStringLiteral("HTTP Server (auch erforderlich f\u00FCr App-Schnittstelle)"));
  auto* httpLayout = new QFormLayout(http);
  httpLayout->addRow(new QCheckBox(QStringLiteral("aktiv")));
  auto* port = new QSpinBox;
  // The range ends at 65500, the same upper limit the sample configuration tool accepts for
  // HTTP_PORT.
  port->setRange(0, 65500);
  port->setValue(9999);
  httpLayout->addRow(QStringLiteral("Port"), port);
  auto* url = new QLineEdit(QStringLiteral("Status live anschauen"));
  // Disabled on purpose, so that each look's disabled line edit appears in the screenshot.
  url->setEnabled(false);
  httpLayout->addRow(QStringLiteral("HTTP-URL (gesperrt)"), url);
  auto* mode = new QHBoxLayout;
  auto* plain = new QRadioButton(QStringLiteral("SMTP"));
  plain->setChecked(true);
  mode->addWidget(plain);
  mode->addWidget(new QRadioButton(QStringLiteral("SMTPTLS")));
  auto* off = new QCheckBox(QStringLiteral("Debug Loglevel aktivieren (gesperrt)"));
  off->setEnabled(false);
  mode->addWidget(off);
  httpLayout->addRow(QStringLiteral("Protokoll"), mode);
  layout->addWidget(http);

  auto* search = new QLineEdit;
  // The object name lets main find this field and give it focus, so the focus frame is drawn in
  // each screenshot.
  search->setObjectName(QStringLiteral("gallerySearch"));
  search->setPlaceholderText(QStringLiteral("Suchen"));
  // The italic font starts from the field's own font, so it follows whatever font the current look
  // sets.
  QFont italic = search->font();
  italic.setItalic(true);
  search->setFont(italic);
  auto* user = new QLineEdit(QStringLiteral("Benutzer"));
  user->setFont(italic);
  auto* fields = new QHBoxLayout;
  fields->addWidget(search);
  fields->addWidget(user);
  layout->addLayout(fields);

  auto* list = new QTreeWidget;
  list->setColumnCount(4);
  list->setHeaderLabels({QStringLiteral("Nr."), QStringLiteral("Name"), QStringLiteral("Sensor"),
                         QStringLiteral("Status")});
  list->setRootIsDecorated(false);
  list->setAlternatingRowColors(true);
  const char* rows[][3] = {{"Webserver", "Ping", "OK"},
                           {"Datensicherung", "Verzeichnis", "Fehler"},
                           {"Laufwerk C", "Freier Speicher", "OK"},
                           {"Mailrelais", "TCP-Port", "OK"}};
  int nr = 1;
  // nr is incremented while each item is built, so it is 3 right after the second row. That makes
  // "Datensicherung", the row with status "Fehler", the current item.
  for (const auto& row : rows) {
    auto* item =
        new QTreeWidgetItem(list, {QString::number(nr++), QString::fromLatin1(row[0]),
                                   QString::fromLatin1(row[1]), QString::fromLatin1(row[2])});
    if (nr == 3) list->setCurrentItem(item);
  }
  list->header()->setSectionResizeMode(QHeaderView::Stretch);
  layout->addWidget(list, 1);

  auto* progress = new QProgressBar;
  // A value of 60 gives a partly filled bar, showing both the filled and the empty parts.
  progress->setValue(60);
  layout->addWidget(progress);

  auto* style = new QComboBox;
  // The combo box lists the same look names that main falls back to when no name is given.
  style->addItems(vx::client::StyleNames());
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel(QStringLiteral("Darstellung")));
  buttons->addWidget(style, 1);
  auto* apply = new QPushButton(QStringLiteral("\u00DCbernehmen"));
  // Shows how each look draws a default button next to an ordinary one and a disabled one.
  apply->setDefault(true);
  buttons->addWidget(apply);
  buttons->addWidget(new QPushButton(QStringLiteral("Abbruch")));
  auto* remove = new QPushButton(QStringLiteral("L\u00F6schen"));
  remove->setEnabled(false);
  buttons->addWidget(remove);
  layout->addLayout(buttons);

  auto* history =
      new QPlainTextEdit(QStringLiteral("V1.04: Gro\u00DFe Dienststeuerung\nV1.03: Suche"));
  history->setReadOnly(true);
  // Limits the box to 48 pixels, so the two text lines do not take space from the list above.
  history->setMaximumHeight(48);
  layout->addWidget(history);
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: vigilantix-style-gallery OUTDIR [NAME...]\n");
    return 2;
  }
  const QDir out(args.at(1));
  // mkpath also creates missing parent directories, and it succeeds when the directory already
  // exists.
  if (!QDir().mkpath(out.absolutePath())) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(out.absolutePath()));
    return 1;
  }
  // Names given on the command line are used as they are. A name ApplyStyle does not accept is
  // counted as a failure below.
  const QStringList names = args.size() > 2 ? args.mid(2) : vx::client::StyleNames();

  QTabWidget window;
  window.setWindowTitle(QStringLiteral("Konfiguration und Information"));
  window.addTab(SettingsPage(), QStringLiteral("Haupteinstellungen"));
  // The tabs after the first only carry a label, so that the tab bar shows several tabs.
  for (const char* tab : {"Mailserver", "Events", "Benutzer", "Update"}) {
    window.addTab(new QLabel(QString::fromLatin1(tab)), QString::fromLatin1(tab));
  }
  window.addTab(new QLabel(QStringLiteral("Vigilantix")), QStringLiteral("\u00DCber"));
  // Index 4 is "Update" (0 Haupteinstellungen, 1 Mailserver, 2 Events, 3 Benutzer), disabled to
  // show a disabled tab.
  window.setTabEnabled(4, false);
  window.resize(760, 620);
  window.show();
  window.activateWindow();
  // Relies on SettingsPage having set this object name.
  window.findChild<QLineEdit*>(QStringLiteral("gallerySearch"))->setFocus(Qt::TabFocusReason);

  int failures = 0;
  for (const QString& name : names) {
    // The timer measures ApplyStyle alone, not the repaint that processEvents triggers afterwards.
    QElapsedTimer timer;
    timer.start();
    const bool applied = vx::client::ApplyStyle(app, name);
    const qint64 applyNs = timer.nsecsElapsed();
    // Runs the pending events so that the grab shows the window drawn in the newly applied look.
    QApplication::processEvents();
    // The name is copied before replace changes it. For example, "a b" is saved as "a_b.png".
    const QString file = out.filePath(QString(name).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                      QStringLiteral(".png"));
    const bool saved = window.grab().save(file);
    // Nanoseconds become milliseconds, e.g. 2500000 ns prints as "apply_ms=2.50". %-18s pads the
    // name so the columns line up.
    std::printf("%-18s applied=%d apply_ms=%.2f %s\n", qPrintable(name), applied ? 1 : 0,
                applyNs / 1e6, saved ? qPrintable(file) : "NOT SAVED");
    if (!applied || !saved) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
