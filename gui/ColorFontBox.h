#pragma once
// The two group boxes with which the user edits the colour and font roles of the theme:
// a combo box of roles, the selected role's value, a button that opens the colour or font
// dialog and one that resets the role to its default. A change takes effect at once: the
// role is set (and kept for the settings store at exit), then Edit.Color or Edit.Font is
// performed with the role's name and the new value so that every debug window follows.
// The preferences dialog places the boxes and gives each the roles of its page.

#include <QGroupBox>
#include <QList>

class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

// The form and state both boxes share: the role combo box beside a sunken frame that
// holds the value field and the select and reset buttons. Each combo item carries its
// role index as user data.
class CRoleBox : public QGroupBox {
  Q_OBJECT

public:
  // The role of the current item; -1 when there is none or its data is no integer.
  int GetSelectedRole() const;

protected:
  // sKind names the widgets: "Color" gives comboBoxColor, frameColorChooser, ...
  CRoleBox(QWidget* pParent, const QString& sKind);
  // The outer frame as high as a line of the application font or the combo box.
  void FixOuterHeight();
  // Enables the combo box and the chooser frame exactly when there are items.
  bool EnableForItems();

  QFrame* m_pFrameOuter = nullptr;
  QComboBox* m_pCombo = nullptr;
  QFrame* m_pFrameChooser = nullptr;
  QLineEdit* m_pEdit = nullptr;
  QToolButton* m_pButtonSelect = nullptr;
  QToolButton* m_pButtonReset = nullptr;
};

class CColorBox : public CRoleBox {
  Q_OBJECT

public:
  explicit CColorBox(QWidget* pParent = nullptr);

  // Lists the roles by label, one item per distinct label, in code-unit order.
  void FillColorRoles(const QList<int>& Roles);

public slots:
  void OnButtonSelectColorClicked();
  void OnButtonResetColorClicked();
  void OnCurrentColorChanged();

private:
  void ApplyColor(int Role, const QColor& Color);
};

class CFontBox : public CRoleBox {
  Q_OBJECT

public:
  explicit CFontBox(QWidget* pParent = nullptr);

  // Lists the roles in the given order, each as a blank and its label.
  void FillFontRoles(const QList<int>& Roles);

public slots:
  void OnButtonSelectFontClicked();
  void OnButtonResetFontClicked();
  void OnCurrentFontChanged();

private:
  void ApplyFont(int Role, const QFont& Font);
};
