// The Watched Data window's part of the session file: one "WatchedExpression" line per
// watched expression with its refresh rate, display format and memory zone, written when
// the session closes and applied when a project has been opened.
#include "gui/GuiUtil.h"
#include "project/UserFile.h"
#include "views/symbols/WatchWindow.h"

namespace {

const QString& LineKind() {
  static const QString s_Kind = QStringLiteral("WatchedExpression");
  return s_Kind;
}

}  // namespace

QStringList CWatchWindow::BuildWatchLines() {
  QStringList Lines;
  for (int r = 0;; ++r) {
    const QModelIndex Row = WatchModel->index(r, 0);
    if (!Row.isValid()) break;
    USERFILE_EXPRESSION Expr;
    Expr.Expression = WatchModel->data(Row, Qt::DisplayRole).toString();
    if (Expr.Expression.isEmpty()) continue;
    Expr.DisplayFormat = WatchModel->data(Row, ITEM_ROLE_DISPLAY_FORMAT).toInt();
    Expr.MemoryZone = WatchModel->data(Row, ITEM_ROLE_MEM_ZONE).toString();
    Expr.RefreshRate = WatchModel->data(Row, ITEM_ROLE_REFRESH_RATE).toUInt();
    Lines << USERFILE_FormatExpression(LineKind(), Expr);
  }
  return Lines;
}

QList<USERFILE_EXPRESSION> CWatchWindow::ParseWatchLines(const USER_FILE_LINES& UserFile) {
  QList<USERFILE_EXPRESSION> Records;
  for (const QString& sLine : USERFILE_FindLines(UserFile, QString())) {
    USERFILE_EXPRESSION Expr;
    if (sLine.startsWith(LineKind() + QLatin1Char('='))) {
      USERFILE_ParseExpression(LineKind(), sLine, &Expr);
      Records << Expr;
    }
  }
  return Records;
}

QString CWatchWindow::GetUserSettingsLine(USER_FILE_LINES& OldUserFile) {
  QStringList Lines;
  const QString sWindow = CSymbolsWindow::GetUserSettingsLine(OldUserFile);
  if (!sWindow.isEmpty()) Lines << sWindow;
  // Excluded from saving: the file keeps the expressions it had.
  Lines << (GUI_TestSessionSaveFlag(DISABLE_SAVE_EXPRESSIONS) ? USERFILE_FindLines(OldUserFile, LineKind())
                                                               : BuildWatchLines());
  return Lines.join(QLatin1Char('\n'));
}

void CWatchWindow::RestoreUserSettings(USER_FILE_LINES& UserFile) {
  const QList<USERFILE_EXPRESSION> Records = ParseWatchLines(UserFile);
  const QStringList Held = GetExpressionTexts();
  WarnWhenNotWatchable = false;
  for (const USERFILE_EXPRESSION& Rec : Records) {
    if (Rec.Expression.isEmpty()) continue;
    if (!Held.contains(Rec.Expression)) AddSymbol(Rec.Expression);
    int Row = -1;
    for (int r = 0; r < WatchModel->Expressions.size(); ++r) {
      if (WatchModel->Expressions[r].GetText() == Rec.Expression) Row = r;
    }
    const QModelIndex Item = WatchModel->index(Row, 0);
    if (Row < 0 || !Item.isValid()) continue;
    // Settings the row already has of its own win over the file's.
    const I32 Rate = static_cast<I32>(Rec.RefreshRate);  // a value that is no frequency reads as -1
    if (Rate > 0 && !WatchModel->data(Item, ITEM_ROLE_REFRESH_RATE).isValid()) SetItemRefreshRate(Item, Rate);
    if (Rec.DisplayFormat > 0 && !WatchModel->data(Item, ITEM_ROLE_DISPLAY_FORMAT).isValid()) {
      WatchModel->setData(Item, Rec.DisplayFormat, ITEM_ROLE_DISPLAY_FORMAT);
    }
    if (!Rec.MemoryZone.isEmpty() && !WatchModel->data(Item, ITEM_ROLE_MEM_ZONE).isValid()) {
      WatchModel->setData(Item, Rec.MemoryZone, ITEM_ROLE_MEM_ZONE);
    }
  }
  WarnWhenNotWatchable = true;
  RepaintView();
  CSymbolsWindow::RestoreUserSettings(UserFile);
}
