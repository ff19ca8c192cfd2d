#pragma once
// The about window: product name, version and the two links. Its texts are
// English in both languages, so it has no caption operations.

#include <QDialog>

class QLabel;
class QPushButton;

namespace zelmora {

class TFormAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    void sButton1Click();   // "Ok"
    void sWebLabel1Click(); // home page link
    void sWebLabel2Click(); // mail link

    QLabel* Image1 = nullptr;
    QLabel* sLabel1 = nullptr; // product name
    QLabel* sLabel2 = nullptr;
    QLabel* sLabel3 = nullptr;
    QLabel* sWebLabel1 = nullptr;
    QLabel* sWebLabel2 = nullptr;
    QPushButton* sButton1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_centred = false;
};

} // namespace zelmora
