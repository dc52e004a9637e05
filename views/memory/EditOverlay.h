#pragma once
// The hex editor's in-place editor: a line edit over one item that takes its
// hexadecimal digits. It closes on Return or Enter (committed), on Escape, Up,
// Down or loss of focus, and when a digit is typed after the item is complete,
// which the editor then carries over to the next item.

#include <QLineEdit>
#include <QString>

#include "base/Types.h"

class CEditOverlay : public QLineEdit {
  Q_OBJECT
public:
  explicit CEditOverlay(QWidget* pParent);

  bool IsCommitted() const { return m_IsCommitted; }
  bool IsComplete() const { return m_IsComplete; }
  bool IsClosed() const { return m_IsClosed; }
  const QString& GetNextText() const { return m_sNextText; }
  U64 GetItemAddress() const { return m_ItemAddr; }
  // Clears the commit and complete flags, the next text and the item address.
  void Prepare();
  void SetItemAddress(U64 Addr) { m_ItemAddr = Addr; }
  // Closes without committing an incomplete item.
  void Cancel();

signals:
  void Closed();

public slots:
  bool eventFilter(QObject* pSource, QEvent* pEvent) override;
  void OnEditingFinished();
  void OnCursorPosChanged(int OldPos, int NewPos);
  void OnTextChanged(QString Text);
  void OnKeyPressed(QKeyEvent* pEvent);

protected:
  void showEvent(QShowEvent* pEvent) override;
  void hideEvent(QHideEvent* pEvent) override;

private:
  bool m_IsCommitted = false;
  bool m_IsComplete = false;
  bool m_IsClosed = true;
  QString m_sCompleteText;
  QString m_sNextText;
  U64 m_ItemAddr = 0;
};
