#pragma once
// Keeps a line edit's rule for every way text can enter it, not only for typed
// keys: pasting (Ctrl+V, Shift+Insert, the context menu, the middle button),
// dropping and the input method. Incoming text keeps only the characters the
// rule admits, as typing them one by one would. The length limit applies to
// what comes in; a text the program puts there with setText() stays whole
// (a line edit's own maxLength would cut it).

#include <QObject>

#include <functional>

class QLineEdit;

namespace zelmora {

class FieldInputFilter : public QObject {
    Q_OBJECT
public:
    using Admits = std::function<bool(QChar)>;

    // Installs itself on edit, which owns it.
    FieldInputFilter(QLineEdit* edit, Admits admits, int maxLength);

    // The characters of text the rule admits, cut to what still fits.
    QString admitted(const QString& text) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int room() const;
    void insertAdmitted(const QString& text);
    void showContextMenu(const QPoint& globalPos);

    QLineEdit* m_edit;
    Admits m_admits;
    int m_maxLength;
    bool m_forwarding = false;
};

} // namespace zelmora
