// Qt's messages while its platform starts, and a clear end when no display can be opened.
#include "platform/os/PlatformStart.h"

#include <QByteArray>
#include <QList>
#include <QMessageLogContext>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// One message kept back, with copies of its context's texts.
struct KEPT_MESSAGE {
  QtMsgType Type;
  QByteArray File;
  int Line;
  QByteArray Function;
  QByteArray Category;
  QString sText;
};

// A platform plug-in that Qt tried: found, it could not start (its display could not be
// opened); not found, it is not installed.
struct PLATFORM_TRIED {
  QString sName;
  bool IsFound;
};

std::mutex s_StartMutex;
QtMessageHandler s_pfHandlerBeforeStart = nullptr;
QList<KEPT_MESSAGE> s_aKeptStartMessages;

QList<PLATFORM_TRIED> PlatformsTried() {
  static const QRegularExpression s_Tried(QStringLiteral("Could not (find|load) the Qt platform plugin \"([^\"]+)\""));
  QList<PLATFORM_TRIED> aTried;
  for (const KEPT_MESSAGE& m : s_aKeptStartMessages) {
    const QRegularExpressionMatch Match = s_Tried.match(m.sText);
    if (Match.hasMatch()) aTried.append({Match.captured(2), Match.captured(1) == QLatin1String("load")});
  }
  return aTried;
}

QString StartEnvText(const char* sName) { return QString::fromLocal8Bit(qgetenv(sName)); }

// Why one platform could not open its display, naming the display.
QString DescribeUnopenedDisplay(const PLATFORM_TRIED& Tried) {
  if (!Tried.IsFound) return QStringLiteral("the platform \"%1\" is not installed").arg(Tried.sName);
  if (Tried.sName == QLatin1String("xcb")) {
    const QString sDisplay = StartEnvText("DISPLAY");
    return sDisplay.isEmpty() ? QStringLiteral("DISPLAY is not set")
                              : QStringLiteral("the X11 display \"%1\" cannot be reached").arg(sDisplay);
  }
  if (Tried.sName.startsWith(QLatin1String("wayland"))) {
    const QString sDisplay = StartEnvText("WAYLAND_DISPLAY");
    return QStringLiteral("the Wayland display \"%1\" cannot be reached")
        .arg(sDisplay.isEmpty() ? QStringLiteral("wayland-0") : sDisplay);
  }
  return QStringLiteral("the platform \"%1\" cannot start").arg(Tried.sName);
}

QString StartFailureText() {
  QList<PLATFORM_TRIED> aTried = PlatformsTried();
  if (aTried.isEmpty()) {
    const QString sAsked = StartEnvText("QT_QPA_PLATFORM").section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
    aTried.append({sAsked.isEmpty() ? QStringLiteral("xcb") : sAsked, true});
  }
  QStringList aReasons;
  for (const PLATFORM_TRIED& Tried : aTried) aReasons << DescribeUnopenedDisplay(Tried);
  return QStringLiteral("Tavro cannot open a display: %1; the graphical program needs one to start.")
      .arg(aReasons.join(QStringLiteral(", and ")));
}

void OnStartMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& sText) {
  std::lock_guard<std::mutex> Lock(s_StartMutex);
  s_aKeptStartMessages.append({Type, Context.file, Context.line, Context.function, Context.category, sText});
  if (Type == QtFatalMsg && sText.contains(QLatin1String("platform plugin"))) {
    std::fprintf(stderr, "%s\n", StartFailureText().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (Type == QtFatalMsg) {
    // Any other fatal message is a fault: the previous handler reports it and Qt aborts.
    s_pfHandlerBeforeStart(Type, Context, sText);
  }
}

}  // namespace

void OS_BeginPlatformStart() {
  std::lock_guard<std::mutex> Lock(s_StartMutex);
  s_aKeptStartMessages.clear();
  s_pfHandlerBeforeStart = qInstallMessageHandler(OnStartMessage);
}

void OS_EndPlatformStart() {
  QList<KEPT_MESSAGE> aKept;
  QtMessageHandler pfPrevious = nullptr;
  {
    std::lock_guard<std::mutex> Lock(s_StartMutex);
    pfPrevious = s_pfHandlerBeforeStart;
    aKept.swap(s_aKeptStartMessages);
    qInstallMessageHandler(pfPrevious);
  }
  for (const KEPT_MESSAGE& m : aKept) {
    const QMessageLogContext Context(m.File.constData(), m.Line, m.Function.constData(), m.Category.constData());
    pfPrevious(m.Type, Context, m.sText);
  }
}
