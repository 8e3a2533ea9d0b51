// A small dialog that must keep the size its content asks for in every look, also after a
// switch of the look, however a user drags it.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QtTest>
#include <functional>

#include "client/styles/styles.h"

namespace vx::test {

// `also` checks more in each look.
inline void CheckFixedSizeInLooks(QWidget& dialog, const std::function<void()>& also = {}) {
  dialog.show();
  for (const char* look : {"Windows", "Tiefsee", "Iceberg Classico"}) {
    QVERIFY(vx::client::ApplyStyle(*qApp, QString::fromLatin1(look)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), dialog.sizeHint());
    if (also) also();
    dialog.resize(dialog.width() + 300, dialog.height() + 200);
    QCOMPARE(dialog.size(), dialog.sizeHint());
  }
  vx::client::ApplyStyle(*qApp, QString::fromLatin1(vx::client::kSystemStyle));
}

}  // namespace vx::test
