// The Project commands that choose the target device and describe the connection to
// it, and the Exec commands that run the probe's own routines. The settings go to the
// device thread as connection configuration parameters, which the next connection uses.

#include <QAction>
#include <QFile>
#include <QFileInfo>

#include "base/FilesAndPaths.h"
#include "base/Log.h"
#include "base/MessageCatalog.h"
#include "base/SysVars.h"
#include "commands/ActionRegistry.h"
#include "commands/ScriptConstants.h"
#include "dialogs/connection/DeviceSelectionDialog.h"
#include "gui/GuiUtil.h"
#include "mainwindow/CommandSlotArgs.h"
#include "mainwindow/MainWindow.h"
#include "target/ConnectionConfig.h"
#include "target/Device.h"
#include "target/ProbeInfo.h"
#include "views/source/FileFinder.h"

namespace {

enum DEVICE_ACTION_IDS : int {
  ID_PROJECT_SET_DEVICE = 123,
  ID_PROJECT_SET_TRILO_SCRIPT = 124,
  ID_PROJECT_SET_TRILO_LOG_FILE = 125,
  ID_PROJECT_SET_HOST_IF = 127,
  ID_PROJECT_SET_TARGET_IF = 128,
  ID_PROJECT_SET_TIF_SPEED = 129,
  ID_PROJECT_SET_JTAG_CONFIG = 130,
  ID_PROJECT_SET_BP_TYPE = 144,
  ID_EXEC_CONNECT = 221,
  ID_EXEC_RESET = 222,
  ID_EXEC_DOWNLOAD = 223,
  ID_EXEC_COMMAND = 224,
};

enum HOST_INTERFACES : I64 { HOST_IF_USB = 1, HOST_IF_IP = 2 };

// "Target device %s is unknown".
constexpr int MSG_UNKNOWN_TARGET_DEVICE = 80;

// The permitted breakpoint types of the variable: Any, Hardware, Software.
constexpr I64 MAX_PERMITTED_BP_TYPE = 2;

QString StripQuotes(const QString& sText) {
  if (sText.size() >= 2 && sText.startsWith(QLatin1Char('"')) && sText.endsWith(QLatin1Char('"'))) {
    return sText.mid(1, sText.size() - 2);
  }
  return sText;
}

void SetConfigText(I32 Param, const QString& sText) {
  CDevice::GetInstance()->SetConfigParamStrAsync(Param, sText.toLocal8Bit().constData());
}

}  // namespace

// A speed in Hz rounded to whole kHz: 0 (automatic) and 0xFFFF (adaptive) stay, below
// 1 kHz becomes 1 kHz, a remainder above 500 Hz rounds up.
I64 MAINWIN_RoundTIFSpeed(I64 Hz) {
  if (Hz == CONST_SPEED_AUTO || Hz == CONST_SPEED_ADAPTIVE) {
    return Hz;
  }
  if (Hz < 1000) {
    return 1000;
  }
  const I64 Rest = Hz % 1000;
  return Hz - Rest + (Rest > 500 ? 1000 : 0);
}

void CMainWindow::OnActionSetDeviceTriggered() {
  const int Id = ID_PROJECT_SET_DEVICE;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  QString sDevice = ACTION_GetArgs(Id).value(0);
  if (sDevice.isEmpty()) {
    QString sSelection;
    const DEVICE_SELECTION_RESULT Result =
        SelectTargetDevice(sSelection, CDevice::GetInstance()->GetDataEndian() == 1, QString());
    if (!Result.IsAccepted || Result.DeviceName.isEmpty()) {
      return;
    }
    sDevice = Result.DeviceName;
  }
  // The device keeps a name of at most 255 bytes: a longer one is refused, not cut.
  const QByteArray Name = sDevice.toLocal8Bit();
  if (Name.size() >= static_cast<qsizetype>(sizeof(DEV_CONFIG::acDeviceName))) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM);
    return;
  }
  // A name the probe library does not know is kept (the project's warnings name it after
  // loading), and said at once.
  if (GetDeviceInfo(Name.constData(), nullptr) < 0) {
    char acText[MSG_TEXT_SIZE];
    LogWarning(QString::fromUtf8(MSG_Format(MSG_UNKNOWN_TARGET_DEVICE, acText, sizeof(acText), Name.constData())));
  }
  SetConfigText(DCP_DEVICE_NAME, sDevice);
}

void CMainWindow::OnActionSetTriloScriptTriggered() {
  const int Id = ID_PROJECT_SET_TRILO_SCRIPT;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QString sPath = CFileFinder::GetInstance()->ResolvePath(ACTION_GetArgs(Id).value(0));
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) {
    ACTION_ReportError(Id, MAINWIN_MsgText(CMDMSG_FILE_NOT_FOUND) + QLatin1Char(' ') + sPath);
    return;
  }
  SetConfigText(DCP_SCRIPT_FILE, sPath);
}

// The log file must be one that can be written: a missing file is created and removed
// again to find out.
void CMainWindow::OnActionSetTriloLogFileTriggered() {
  const int Id = ID_PROJECT_SET_TRILO_LOG_FILE;
  if (!ACTION_CheckArgCount(Id, 0)) {
    return;
  }
  const QString sPath = CFileFinder::GetInstance()->ExpandPath(ACTION_GetArgs(Id).value(0));
  if (!QFileInfo::exists(sPath)) {
    QFile File(sPath);
    if (sPath.isEmpty() || !File.open(QIODevice::WriteOnly)) {
      ACTION_ReportError(Id, MAINWIN_MsgText(CMDMSG_INVALID_FILENAME) + QLatin1Char(' ') + sPath);
      return;
    }
    File.close();
    File.remove();
  }
  SetConfigText(DCP_LOG_FILE, sPath);
}

// The arguments are read and stored back as they were given.
void CMainWindow::OnActionSetHostIFTriggered() {
  const int Id = ID_PROJECT_SET_HOST_IF;
  if (!ACTION_CheckArgCount(Id, 1)) {
    return;
  }
  const QAction* pAction = ACTION_GetQAction(Id);
  const QStringList Raw = pAction ? pAction->data().toStringList() : QStringList();
  const QString sHostIF = Raw.value(0);
  const QString sIdent = StripQuotes(Raw.value(1));
  const I64 HostIF = CONST_ParseValue(sHostIF);
  if (HostIF == -1) {
    MAINWIN_ReportMsg(Id, CMDMSG_UNKNOWN_HOST_IF, sHostIF);
    return;
  }
  CDevice* pDevice = CDevice::GetInstance();
  pDevice->SetConfigParamAsync(DCP_HOST_IF, HostIF);
  if (HostIF == HOST_IF_USB) {
    U32 SerialNo = 0;
    const bool HasSerialNo = !sIdent.isEmpty() && MAINWIN_ParseValueText32(sIdent, &SerialNo);
    pDevice->SetConfigParamAsync(DCP_USB_SERIAL_NO, HasSerialNo ? SerialNo : 0);
    pDevice->SetConfigParamAsync(DCP_USE_SERIAL_NO, HasSerialNo ? 1 : 0);
    if (!sIdent.isEmpty() && !HasSerialNo) {
      MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sIdent);
    }
  } else if (HostIF == HOST_IF_IP) {
    SetConfigText(DCP_HOST_NAME, sIdent);
  }
  ACTION_SetArgs(Id, Raw);
}

void CMainWindow::OnActionSetTargetIFTriggered() {
  const int Id = ID_PROJECT_SET_TARGET_IF;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  const I64 TargetIF = CONST_ParseValue(sArg);
  if (TargetIF == -1) {
    MAINWIN_ReportMsg(Id, CMDMSG_UNKNOWN_TARGET_IF, sArg);
    return;
  }
  CDevice::GetInstance()->SetConfigParamAsync(DCP_TARGET_IF, TargetIF);
}

// A plain number counts in kHz; else a speed text ("Automatic", "Adaptive", a number
// with a frequency unit).
void CMainWindow::OnActionSetTIFSpeedTriggered() {
  const int Id = ID_PROJECT_SET_TIF_SPEED;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  U64 kHz = 0;
  I64 Hz = 0;
  if (MAINWIN_ParseValueText(sArg, &kHz) && kHz <= 0xFFFFFFFFull / 1000) {
    Hz = static_cast<I64>(kHz * 1000);
  } else {
    Hz = CONST_ParseSpeed(sArg.toLocal8Bit().constData());
    if (Hz == -1) {
      MAINWIN_ReportMsg(Id, CMDMSG_INVALID_NUMBER, sArg);
      return;
    }
  }
  CDevice::GetInstance()->SetConfigParamAsync(DCP_SPEED, MAINWIN_RoundTIFSpeed(Hz));
}

void CMainWindow::OnActionSetJTAGConfigTriggered() {
  const int Id = ID_PROJECT_SET_JTAG_CONFIG;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QStringList Args = ACTION_GetArgs(Id);
  CDevice* pDevice = CDevice::GetInstance();
  SYSVAR* pPos = &SysVarTable[VAR_TIF_SCAN_CHAIN_POS];
  SYSVAR* pLen = &SysVarTable[VAR_TIF_SCAN_CHAIN_LEN];
  const bool IsPosOk = SYSVAR_SetFromText(pPos, Args.value(0).toLocal8Bit().constData(), false) >= 0;
  if (IsPosOk) {
    pDevice->SetConfigParamAsync(DCP_DR_PRE, static_cast<I64>(SYSVAR_GetValue(pPos)));
  } else {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(0));
  }
  const bool IsLenOk = SYSVAR_SetFromText(pLen, Args.value(1).toLocal8Bit().constData(), false) >= 0;
  if (IsLenOk) {
    pDevice->SetConfigParamAsync(DCP_IR_PRE, static_cast<I64>(SYSVAR_GetValue(pLen)));
  } else {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, Args.value(1));
  }
  const bool IsMultiple =
      IsLenOk ? SYSVAR_GetValue(pLen) != 0 : (IsPosOk && SYSVAR_GetValue(pPos) != 0);
  pDevice->SetConfigParamAsync(DCP_MULTIPLE_TARGETS, IsMultiple ? 1 : 0);
}

// The permitted type of new breakpoints: Any 0, Hardware 1, Software 2; other values
// are refused, as the variable has no others.
void CMainWindow::OnActionProjectSetBPTypeTriggered() {
  const int Id = ID_PROJECT_SET_BP_TYPE;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sArg = ACTION_GetArgs(Id).value(0);
  const I64 Type = CONST_ParseValue(sArg);
  if (Type < 0 || Type > MAX_PERMITTED_BP_TYPE) {
    MAINWIN_ReportMsg(Id, CMDMSG_INVALID_PARAM, sArg);
    return;
  }
  SYSVAR_SetValue(&SysVarTable[VAR_BREAKPOINT_TYPE], static_cast<U64>(Type), false);
}

// ---------------------------------------------------------------------------------------
// Exec commands

void CMainWindow::OnActionExecConnectTriggered() {
  const int Id = ID_EXEC_CONNECT;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  CDevice* pDevice = CDevice::GetInstance();
  if (pDevice->IsConnected()) {
    MAINWIN_ReportMsg(Id, CMDMSG_ALREADY_CONNECTED);
    return;
  }
  pDevice->ConnectAsync(CM_PROBE_ONLY);
}

void CMainWindow::OnActionExecResetTriggered() {
  const int Id = ID_EXEC_RESET;
  if (!ACTION_CheckArgCount(Id, -1) || !MAINWIN_CheckConnected(Id, false)) {
    return;
  }
  CDevice::GetInstance()->ResetAsync(RM_HARDWARE_ONLY);
}

// The file's content goes to the target as it stands: no download hooks, no program
// restart. From the menu, without a file, a file dialog asks for one.
void CMainWindow::OnActionExecDownloadTriggered() {
  const int Id = ID_EXEC_DOWNLOAD;
  if (!ACTION_CheckArgCount(Id, 0) || !MAINWIN_CheckConnected(Id, true)) {
    return;
  }
  QString sFile = ACTION_GetArgs(Id).value(0);
  if (sFile.isEmpty() && sender() == ACTION_GetQAction(Id)) {
    sFile = AskDataFile(QStringLiteral("Download Program File"));
    if (sFile.isEmpty()) {
      ACTION_SuppressEcho(Id);
      return;
    }
  }
  const QString sPath = ResolveExistingFile(Id, sFile);
  if (sPath.isEmpty()) {
    return;
  }
  DownloadProgramFile(sPath, QString(), DL_FILE_NO_HOOKS);
  ACTION_SetArgValues(Id, sPath);  // the echo names the file written
}

QString CMainWindow::ResolveExistingFile(int ActionId, const QString& sFile) {
  const QString sPath = CFileFinder::GetInstance()->ResolvePath(sFile);
  if (sPath.isEmpty() || !QFileInfo(sPath).isFile()) {
    MAINWIN_ReportMsg(ActionId, CMDMSG_FILE_NOT_FOUND, sFile);
    return QString();
  }
  return sPath;
}

QString CMainWindow::AskDataFile(const QString& sCaption) {
  const QString sFilter = FILE_GetProgramFileFilter(true) + QStringLiteral(";;") + FILE_GetAllFilesFilter();
  const QString sFile = GUI_GetOpenFileName(this, this, sCaption, m_sDefaultOpenDir, sFilter);
  if (!sFile.isEmpty()) {
    m_sDefaultOpenDir = QFileInfo(sFile).absolutePath();
  }
  return sFile;
}

void CMainWindow::OnActionExecCmdTriggered() {
  const int Id = ID_EXEC_COMMAND;
  if (!ACTION_CheckArgCount(Id, -1)) {
    return;
  }
  const QString sCommand = CFileFinder::GetInstance()->ExpandPath(ACTION_GetArgs(Id).value(0));
  CDevice::GetInstance()->ExecProbeCmdAsync(sCommand.toLocal8Bit().constData());
}
