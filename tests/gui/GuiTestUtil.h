#pragma once
// Helpers of the GUI tests.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "base/SettingsStore.h"
#include "base/SysVars.h"
#include "base/TextUtils.h"

namespace GuiTest {

inline void SetPref(int Index, U32 Value) { SYSVAR_SetValue(&SysVarTable[Index], Value, false); }

// Runs a function on the modal dialog that opens next (from inside its event loop).
inline void OnNextModal(std::function<void(QWidget*)> Fn) {
  QTimer::singleShot(0, [Fn] {
    QWidget* w = QApplication::activeModalWidget();
    if (w) Fn(w);
  });
}

// Runs a function on the next modal widget of class T, once it is the active
// one (from inside its event loop); polls, so that events processed before the
// loop starts do not take the turn. A wait that may find no such widget names a
// context: the wait ends with it, so that the function never outlives what it uses.
template <typename T>
void OnModal(std::function<void(T*)> Fn, QObject* pContext = nullptr) {
  auto* pTimer = new QTimer(pContext);
  pTimer->setInterval(5);
  QObject::connect(pTimer, &QTimer::timeout, [pTimer, Fn] {
    if (T* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      pTimer->stop();
      pTimer->deleteLater();
      Fn(w);
    }
  });
  pTimer->start();
}

// Clicks the standard button of the next modal dialog's button box.
inline void ClickOnNextModal(QDialogButtonBox::StandardButton Button) {
  OnNextModal([Button](QWidget* w) {
    if (auto* pBox = w->findChild<QDialogButtonBox*>()) pBox->button(Button)->click();
  });
}

}  // namespace GuiTest
