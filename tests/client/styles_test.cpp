// The named looks: the list the client offers, applying each one to the whole application,
// legibility of every look measured on what was applied, and the way back to the plain look.
#include <QtTest>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "client/styles/style_designs.h"
#include "client/styles/styles.h"

using vx::client::ApplyStyle;
using vx::client::kSystemStyle;
using vx::client::StyleNames;

namespace {

// WCAG 2 relative luminance and contrast ratio.
double Linear(int channel) {
  // Scales an 8-bit channel to 0..1 and then applies the WCAG curve: 0 maps to 0 and 255 maps to
  // 1.0, with the linear part used only for very dark values.
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(const QColor& c) {
  // Green carries the most weight and blue the least; white sums to 1.0 and black to 0.
  return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
}
double Contrast(const QColor& a, const QColor& b) {
  // Putting the brighter colour on top makes the ratio independent of argument order and never
  // below 1: black on white gives (1+0.05)/(0+0.05) = 21, and two equal colours give 1.
  const double hi = std::max(Luminance(a), Luminance(b));
  const double lo = std::min(Luminance(a), Luminance(b));
  return (hi + 0.05) / (lo + 0.05);
}

// QString form of the plain look's name, so it compares directly with the entries of StyleNames.
const QString kSystem = QString::fromLatin1(kSystemStyle);

// The name of the style under the application's wrappers.
QString BaseStyleName() {
  // Walks down the proxy chain, so a look installed through a QProxyStyle still compares by the
  // name of the style underneath.
  QStyle* style = QApplication::style();
  while (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
  return style->name();
}

// Compares every colour of every group and role; any single difference is enough to make the
// palettes count as different.
bool SamePalette(const QPalette& a, const QPalette& b) {
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = static_cast<QPalette::ColorGroup>(g);
      const auto role = static_cast<QPalette::ColorRole>(r);
      if (a.color(group, role) != b.color(group, role)) return false;
    }
  }
  return true;
}

}  // namespace

// QtTest runs these private slots in declaration order against one shared QApplication, and each
// test applies a look to the whole application, so a test starts from whatever look the one before
// it left behind.
class StylesTest : public QObject {
  Q_OBJECT

  QPalette platformPalette_;
  // Name of the platform style under any proxies, taken before any look is applied; the plain look
  // must bring back exactly this style.
  QString platformStyle_;

  // QTEST_MAIN with QApplication included creates a QApplication, so the cast of the core instance
  // yields the widget application that ApplyStyle needs.
  static QApplication& App() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

 private slots:
  void initTestCase() {
    // initTestCase runs before every other slot, so these are the platform's own defaults, not a
    // look's.
    platformPalette_ = QApplication::palette();
    platformStyle_ = BaseStyleName();
  }

  // Thirty names are expected, and the plain look is one of them; the other 29 are the designs
  // counted in accentStandsApartFromWindowAndFrames.
  void namesAreThirtySortedUniqueWithDefaultAndPlainLook() {
    const QStringList names = StyleNames();
    QCOMPARE(names.size(), 30);
    for (qsizetype i = 1; i < names.size(); ++i) {
      // Strictly ascending by code unit, so also free of duplicates.
      QVERIFY2(QString::compare(names[i - 1], names[i], Qt::CaseSensitive) < 0,
               qPrintable(names[i - 1] + QStringLiteral(" / ") + names[i]));
    }
    // One specific named look must be offered, and the plain look must appear in the list
    // alongside the named ones.
    QVERIFY(names.contains(QStringLiteral("Iceberg Classico")));
    QVERIFY(names.contains(kSystem));
  }

  // One row per named look, with the row tag set to that name so a failure shows which look broke;
  // the plain look is left out because it sets no stylesheet of its own.
  void everyLookIsLegible_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : StyleNames()) {
      if (name != kSystem) QTest::newRow(qPrintable(name)) << name;
    }
  }

  void everyLookIsLegible() {
    QFETCH(QString, name);
    // Every named look must be accepted and must install a stylesheet, not only a palette.
    QVERIFY(ApplyStyle(App(), name));
    QVERIFY(!App().styleSheet().isEmpty());
    const QPalette p = QApplication::palette();
    const struct {
      QPalette::ColorRole fg, bg;
    } pairs[] = {{QPalette::WindowText, QPalette::Window},
                 {QPalette::Text, QPalette::Base},
                 {QPalette::Text, QPalette::AlternateBase},
                 {QPalette::ButtonText, QPalette::Button},
                 {QPalette::HighlightedText, QPalette::Highlight},
                 {QPalette::ToolTipText, QPalette::ToolTipBase},
                 {QPalette::Link, QPalette::Base},
                 {QPalette::PlaceholderText, QPalette::Base}};
    // Each pair must reach the WCAG threshold of 4.5 for normal text, in both the active and the
    // inactive group; for example white on black, at 21, passes easily.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
      for (const auto& pair : pairs) {
        const double ratio = Contrast(p.color(group, pair.fg), p.color(group, pair.bg));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: roles %2/%3 contrast %4")
                                              .arg(name)
                                              .arg(pair.fg)
                                              .arg(pair.bg)
                                              .arg(ratio, 0, 'f', 2)));
      }
    }
    // A disabled text is quieter but still there.
    QVERIFY(Contrast(p.color(QPalette::Disabled, QPalette::Text),
                     p.color(QPalette::Disabled, QPalette::Base)) >= 2.0);
  }

  // An unchecked box must show its edge against both the window around it and its own fill,
  // dark looks included (where darkening the window colour gives no visible edge).
  void uncheckedBoxShowsItsEdge_data() { everyLookIsLegible_data(); }

  void uncheckedBoxShowsItsEdge() {
    QFETCH(QString, name);
    QVERIFY(ApplyStyle(App(), name));
    QCheckBox box;
    // Polishing before sizeHint lets the look's stylesheet set the size; grab then renders the
    // widget without showing it.
    box.ensurePolished();
    box.resize(box.sizeHint());
    const QImage image = box.grab().toImage();
    const QColor window = box.palette().color(QPalette::Window);
    const QColor fill = box.palette().color(QPalette::Base);
    int edge = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor px = image.pixelColor(x, y);
        // A pixel counts only if it differs by at least 1.3 from both the window and the fill
        // colour, so a pixel equal to either one (ratio 1) never counts. The box has no text, so
        // only its indicator can supply such pixels.
        if (Contrast(px, window) >= 1.3 && Contrast(px, fill) >= 1.3) ++edge;
      }
    }
    // At least 16 qualifying pixels must be found for the edge to count as visible.
    QVERIFY2(edge >= 16, qPrintable(QStringLiteral("%1: %2 edge pixels").arg(name).arg(edge)));
  }

  // A context menu opens over a list of the same darkness in dark looks: its outer edge must
  // stand apart from the list's fill.
  void menuShowsItsEdge_data() { everyLookIsLegible_data(); }

  void menuShowsItsEdge() {
    QFETCH(QString, name);
    QVERIFY(ApplyStyle(App(), name));
    QMenu menu;
    // A single action gives the menu a non-empty size hint to render.
    menu.addAction(QStringLiteral("neu"));
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    const QImage image = menu.grab().toImage();
    const QColor list = menu.palette().color(QPalette::Base);
    // The leftmost pixel at half height is taken as the menu's outer edge and compared with the
    // list fill colour.
    const QColor edge = image.pixelColor(0, image.height() / 2);
    QVERIFY2(Contrast(edge, list) >= 1.3,
             qPrintable(QStringLiteral("%1: edge %2 on %3").arg(name, edge.name(), list.name())));
  }

  // Enter's target must be told apart from its neighbours in every look.
  void defaultButtonStandsOut_data() { everyLookIsLegible_data(); }

  void defaultButtonStandsOut() {
    QFETCH(QString, name);
    QVERIFY(ApplyStyle(App(), name));
    // Both buttons carry the same text, so setDefault is the only difference between the two
    // images.
    QPushButton plain(QStringLiteral("Abbruch"));
    QPushButton marked(QStringLiteral("Abbruch"));
    marked.setDefault(true);
    for (QPushButton* button : {&plain, &marked}) {
      button->ensurePolished();
      // A fixed 120×32 size keeps both grabs the same size, which the pixel-by-pixel comparison
      // below depends on.
      button->resize(120, 32);
    }
    const QImage a = plain.grab().toImage();
    const QImage b = marked.grab().toImage();
    QCOMPARE(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
      for (int x = 0; x < a.width(); ++x) {
        // A pixel differs when the same position in the two images reaches a contrast of at least
        // 1.5.
        if (Contrast(a.pixelColor(x, y), b.pixelColor(x, y)) >= 1.5) ++differing;
      }
    }
    // At least one full ring around the button.
    QVERIFY2(differing >= 2 * (a.width() + a.height()),
             qPrintable(QStringLiteral("%1: %2 pixels differ").arg(name).arg(differing)));
  }

  // The accent marks the focused field and the default button: it must stand out from the
  // window and from the ordinary frames.
  void accentStandsApartFromWindowAndFrames() {
    // There are 29 designs, one fewer than the 30 names, because the plain look has no design
    // entry.
    QCOMPARE(vx::client::StyleDesigns().size(), size_t{29});
    for (const vx::client::StyleDesign& d : vx::client::StyleDesigns()) {
      // The accent must reach 3.0 against the window and 1.4 against the border; the design's name
      // serves as the failure message.
      QVERIFY2(Contrast(QColor(d.accent), QColor(d.window)) >= 3.0, d.name);
      QVERIFY2(Contrast(QColor(d.accent), QColor(d.border)) >= 1.4, d.name);
    }
  }

  void looksAreDistinct() {
    QSet<QString> seen;
    for (const QString& name : StyleNames()) {
      if (name == kSystem) continue;
      QVERIFY(ApplyStyle(App(), name));
      const QPalette p = QApplication::palette();
      // The key joins three #rrggbb names, so two looks collide only when window, base and
      // highlight all match.
      const QString key = p.color(QPalette::Window).name() + p.color(QPalette::Base).name() +
                          p.color(QPalette::Highlight).name();
      QVERIFY2(!seen.contains(key), qPrintable(name));
      seen.insert(key);
    }
  }

  // The carried column is the value ApplyStyle must return. Only the exact plain name is accepted;
  // a different case, a trailing blank, an empty name and other unknown names must return false
  // and still end in the plain look.
  void plainLookRestoresThePlatformDefaults_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("carried");
    QTest::newRow("plain look") << kSystem << true;
    QTest::newRow("unknown") << QStringLiteral("Mondstein Spezial") << false;
    QTest::newRow("other case") << QStringLiteral("iceberg classico") << false;
    QTest::newRow("stray blank") << QStringLiteral("Iceberg Classico ") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("missing-key marker") << QStringLiteral("error") << false;
  }

  void plainLookRestoresThePlatformDefaults() {
    QFETCH(QString, name);
    QFETCH(bool, carried);
    // First moves away from the platform state; the next line proves that this look really changes
    // the palette.
    QVERIFY(ApplyStyle(App(), QStringLiteral("Tiefsee")));
    QVERIFY(!SamePalette(QApplication::palette(), platformPalette_));
    // After a false return, the checks below still require the platform stylesheet, palette and
    // style to be back in place.
    QCOMPARE(ApplyStyle(App(), name), carried);
    QVERIFY(App().styleSheet().isEmpty());
    QVERIFY(SamePalette(QApplication::palette(), platformPalette_));
    QCOMPARE(BaseStyleName(), platformStyle_);
    // Widgets made afterwards take the platform's colours as well.
    QCheckBox box;
    // A widget created after the restore inherits the restored application palette.
    QCOMPARE(box.palette().color(QPalette::Window), platformPalette_.color(QPalette::Window));
  }

  void passwordsAreMaskedWithStars_data() {
    QTest::addColumn<QString>("name");
    // Unlike the other row sets, this one includes the plain look.
    for (const QString& name : StyleNames()) QTest::newRow(qPrintable(name)) << name;
  }

  void passwordsAreMaskedWithStars() {
    QFETCH(QString, name);
    QVERIFY(ApplyStyle(App(), name));
    QLineEdit edit;
    edit.setEchoMode(QLineEdit::Password);
    edit.setText(QStringLiteral("geheim"));
    // Six characters must show as six stars in every look, so no stylesheet may change the mask
    // character.
    QCOMPARE(edit.displayText(), QStringLiteral("******"));
  }

  void lookReachesExistingWidgets() {
    QCheckBox box(QStringLiteral("aktiv"));
    // The box exists and is shown before the look changes, so this checks that the change reaches
    // existing widgets, not only new ones.
    box.show();
    QVERIFY(ApplyStyle(App(), QStringLiteral("Leuchtturm")));
    QCOMPARE(box.palette().color(QPalette::WindowText), QColor(Qt::white));
    QVERIFY(ApplyStyle(App(), QStringLiteral("Iceberg Classico")));
    // Switching to a second look must replace the first one's colours on the same widget: a light
    // window (luminance above 0.5) with legible text.
    QVERIFY(Luminance(box.palette().color(QPalette::Window)) > 0.5);
    QVERIFY(Contrast(box.palette().color(QPalette::WindowText),
                     box.palette().color(QPalette::Window)) >= 4.5);
  }
};

QTEST_MAIN(StylesTest)
#include "styles_test.moc"
