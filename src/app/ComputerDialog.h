#pragma once
// The computer dialog: adds a computer to the list or edits one. The mode is
// told by the caption ("Computer" adds, anything else edits row LabelNumZ).

#include "records/ComputerDialogRules.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zelmora {

class TFormAdd : public QDialog {
    Q_OBJECT
public:
    explicit TFormAdd(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void sRadioIPClick();
    void sRadioNameClick();
    void BoxPasserClick();
    // True when the key must be discarded.
    bool sEditIPKeyPress(const QKeyEvent* key) const;
    bool sEditPortKeyPress(const QKeyEvent* key) const;
    void sBitBtn1Click(); // Apply
    void sBitBtn2Click(); // Cancel
    void F_Clear();
    static bool TestIP(const QString& text);
    void TestFont();
    void EnglishLang_FormAdd();
    void RussianLang_FormAdd();

    // What the list file's writers take from the dialog.
    bool passwordOption() const;
    QString passwordText() const;
    // The fields as the shared rules judge them (records/ComputerDialogRules.h).
    ComputerEntry enteredComputer() const;
    // Used by the main window's Edit: the mode (checks the radio button and
    // runs its click handler), and the stored password with its option state.
    void setIpMode(bool ip);
    void setStoredPassword(const QString& password);
    // Edit of a record that holds a name beside its address: the dialog shows
    // the address only, and keeps the name unless the user switches to the
    // name (which then shows it) or away from the address.
    void setHiddenName(const QString& name);

    QGroupBox* sGroupBox1 = nullptr;
    QRadioButton* sRadioIP = nullptr;
    QRadioButton* sRadioName = nullptr;
    QLineEdit* sEditIP = nullptr;
    QLineEdit* sEditName = nullptr;
    QLabel* sLabel1 = nullptr;
    QLineEdit* sEditPort = nullptr;
    QLabel* sLabel2 = nullptr;
    QLineEdit* sEditCom = nullptr;
    QGroupBox* sGroupBox2 = nullptr;
    QCheckBox* BoxPasser = nullptr;
    QLabel* sLps1 = nullptr;
    QLineEdit* sEditPS = nullptr;
    QLabel* sLps2 = nullptr;
    QLineEdit* sEditCon = nullptr;
    QPushButton* sBitBtn1 = nullptr;
    QPushButton* sBitBtn2 = nullptr;
    QLabel* LabelNumZ = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void setPasswordControlsEnabled(bool enabled);
    bool m_centred = false;
    QString m_hiddenName;
};

} // namespace zelmora
