/*
 * Keeps one progress window for service actions. Instance creates it on first use, and a post
 * routine deletes it when the application shuts down. Callers set the caption with SetAction, then
 * Begin shows the window centred and application-modal. SetText and SetProgress update it during
 * the action, and End hides it again; the empty reject keeps the user from closing it in between.
 */
#include "client/servicecontrol/progresswindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vx::client {
namespace {

ProgressWindow* g_window = nullptr;

// QApplication runs its post routines before it takes its own widgets down, so the one
// window never outlives the application.
void DeleteWindow() {
  delete g_window;
  g_window = nullptr;
}

}  // namespace

ProgressWindow& ProgressWindow::Instance() {
  if (g_window == nullptr) {
    g_window = new ProgressWindow();
    // The routine is registered once, together with the single creation.
    qAddPostRoutine(DeleteWindow);
  }
  return *g_window;
}

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),  // no title-bar buttons
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("Form3"));
  label_->setObjectName(QStringLiteral("Label1"));
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  QFont bold = label_->font();
  bold.setBold(true);
  label_->setFont(bold);
  // The range is in milliseconds, so SetProgress can pass elapsed time directly; a value of 7300
  // is clamped to 5000, the full bar.
  bar_->setRange(0, 5000);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  setFixedSize(360, 90);
  SetAction(QStringLiteral("start"));
}

void ProgressWindow::SetAction(const QString& action) {
  if (action == QLatin1String("start")) {
    setWindowTitle(QStringLiteral("Start Dienst \"Vigilantix\"..."));
  } else if (action == QLatin1String("stop")) {
    setWindowTitle(QStringLiteral("Stop Dienst \"Vigilantix\"..."));
  } else if (action == QLatin1String("restart")) {
    setWindowTitle(QStringLiteral("Neustart Dienst \"Vigilantix\"..."));
  }
}

void ProgressWindow::SetText(const QString& text) {
  label_->setText(text);
  // repaint draws at once, so the new text shows even while the caller blocks between runs of the
  // event loop.
  if (isVisible()) label_->repaint();
}

void ProgressWindow::SetProgress(int ms) {
  bar_->setValue(qBound(0, ms, 5000));
}

void ProgressWindow::Begin() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // Qt applies a modality change only on the next show, so modality is set before show() here and
  // reset after hide() in End.
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  QCoreApplication::processEvents();
}

void ProgressWindow::End() {
  hide();
  setWindowModality(Qt::NonModal);
}

void ProgressWindow::reject() {}

}  // namespace vx::client
