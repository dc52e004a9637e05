#pragma once
// A hex editor on a small memory of the test's own, served through the
// editor's callbacks, shown offscreen at a chosen number of columns and rows.

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QPlainTextEdit>
#include <QTest>

#include <cstring>
#include <ostream>
#include <memory>
#include <vector>

#include "base/SettingsStore.h"
#include "gui/Theme.h"
#include "support/QtPrinters.h"
#include "views/memory/HexEditor.h"

namespace HexTest {

// The memory behind the callbacks: 64 KiB from Base; other addresses are
// unreadable. Reads and writes are recorded.
struct FAKE_TARGET {
  U64 Base = 0;
  std::vector<U8> Bytes = std::vector<U8>(0x10000, 0);
  std::vector<HEXEDIT_REQUEST> Reads;
  std::vector<HEXEDIT_REQUEST> AsyncReads;
  std::vector<std::pair<U64, std::vector<U8>>> Writes;
  std::vector<QString> LogTexts;
  bool RefuseWrites = false;
};

inline FAKE_TARGET& Fake() {
  static FAKE_TARGET s_Fake;
  return s_Fake;
}

inline void FillRequest(const HEXEDIT_REQUEST* pReq, U8* paValues, U8* paStatus) {
  for (U64 i = 0; i < pReq->NumBytes; ++i) {
    const U64 a = pReq->Addr + i;
    const bool In = a >= Fake().Base && a - Fake().Base < Fake().Bytes.size();
    paValues[i] = In ? Fake().Bytes[a - Fake().Base] : 0;
    paStatus[i] = In ? 0 : 1;
  }
}

inline I32 FakeRead(const HEXEDIT_REQUEST* pReq, U8* paValues, U8* paStatus) {
  Fake().Reads.push_back(*pReq);
  FillRequest(pReq, paValues, paStatus);
  return static_cast<I32>(pReq->NumBytes);
}

inline I32 FakeWrite(const HEXEDIT_REQUEST* pReq, const U8* paValues) {
  if (Fake().RefuseWrites) return -1;
  Fake().Writes.push_back({pReq->Addr, std::vector<U8>(paValues, paValues + pReq->NumBytes)});
  for (U64 i = 0; i < pReq->NumBytes; ++i) {
    const U64 a = pReq->Addr + i;
    if (a >= Fake().Base && a - Fake().Base < Fake().Bytes.size()) Fake().Bytes[a - Fake().Base] = paValues[i];
  }
  return 0;
}

inline void FakeLog(const QString& sText, I32) { Fake().LogTexts.push_back(sText); }

// Asynchronous reads are recorded and answered by the test.
inline void FakeReadAsync(CHexEditor*, const HEXEDIT_REQUEST* pReq) { Fake().AsyncReads.push_back(*pReq); }

inline HEXEDIT_CALLBACKS SyncCallbacks() {
  HEXEDIT_CALLBACKS c;
  std::memset(&c, 0, sizeof(c));
  c.ReadMemory = FakeRead;
  c.WriteMemory = FakeWrite;
  c.Log = FakeLog;
  return c;
}

inline HEXEDIT_CALLBACKS AsyncCallbacks() {
  HEXEDIT_CALLBACKS c = SyncCallbacks();
  c.ReadMemoryAsync = FakeReadAsync;
  return c;
}

// Shows the editor with a viewport of exactly Columns x Rows character cells
// (the last row whole) and waits until it is active.
inline void ShowAt(CHexEditor& e, int Columns, int Rows) {
  e.EnableView(true);
  e.show();
  QApplication::processEvents();
  QWidget* v = e.GetViewport();
  const int ExtraW = e.width() - v->width();
  const int ExtraH = e.height() - v->height();
  e.resize(Columns * e.GetCharWidth() + ExtraW, Rows * e.GetRowHeight() + ExtraH);
  QApplication::processEvents();
  e.activateWindow();
  (void)QTest::qWaitForWindowActive(&e, 1000);
  e.RefreshView();
  QApplication::processEvents();
}

inline std::unique_ptr<CHexEditor> MakeEditor(const HEXEDIT_CALLBACKS& c, const char* sName = "HexTest") {
  CHexEditor::SetAddressWidth(4);
  auto p = std::make_unique<CHexEditor>(nullptr, Qt::Window, QString::fromLatin1(sName), c);
  p->SetFont(GUI_GetFont(FONT_APP_MONO));
  return p;
}

// Drops what earlier editors of that name stored.
inline void ForgetSettings(const char* sName) {
  for (const char* sKey :
       {"Base Address", "Bytes Per Item", "Access Width", "Show Toolbar", "Address Box Items", "Last Input Text"}) {
    RemoveSettings(JoinSettingKey({QStringLiteral("AppData"), QString::fromLatin1(sName)}, QString::fromLatin1(sKey)));
  }
}

// Saves the screen area of a window (with its pop-ups) as a picture when
// TAVRO_SCREENSHOT_DIR names a folder (run under Xvfb with the xcb platform).
inline void SaveScreenshot(QWidget* pWindow, const char* sName) {
  const QByteArray Dir = qgetenv("TAVRO_SCREENSHOT_DIR");
  if (Dir.isEmpty()) return;
  QApplication::processEvents();
  QTest::qWait(200);
  const QRect r = pWindow->frameGeometry().adjusted(-4, -4, 4, 200);
  const QPixmap Shot = pWindow->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  Shot.save(QString::fromLocal8Bit(Dir) + QLatin1Char('/') + QLatin1String(sName));
}

inline void ResetFake(U64 Base = 0) {
  ForgetSettings("HexTest");
  ForgetSettings("Memory");
  Fake() = FAKE_TARGET{};
  Fake().Base = Base;
  for (size_t i = 0; i < Fake().Bytes.size(); ++i) Fake().Bytes[i] = static_cast<U8>(i * 7 + 3);
}

}  // namespace HexTest
