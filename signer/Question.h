// The card-holder code dialog: the code masked with "#" unless "Visu" is
// checked, closed by Enter, "&Accepter" or "Ann&uler" (which empties the
// code first), kept in front and focused every 500 ms while it is open.
// An empty code after the modal showing means that the signing is cancelled.
#pragma once

#include <QDialog>
#include <QFrame>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace signature {

// A panel whose click runs a handler; only its uncovered margin takes clicks.
class Panneau : public QFrame {
    Q_OBJECT
public:
    explicit Panneau(QWidget* parent = nullptr);
signals:
    void clique();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TQuestion_Form : public QDialog {
    Q_OBJECT
public:
    explicit TQuestion_Form(QWidget* parent = nullptr);

    QFrame* Panel1;
    Panneau* Panel2;
    QGroupBox* GroupBox1;
    QLabel* Question_Label;
    QLineEdit* Question_Edit;
    QPushButton* Button1;
    QPushButton* Button2;
    QCheckBox* CheckBox1;
    QTimer* Timer1;

    // What a click on the margin runs: the main window's removal of the
    // support libraries.
    std::function<void()> Panel2Click_Action;

    void FormActivate();
    void Question_EditKeyPress();
    void Button1Click();
    void Button2Click();
    void CheckBox1Click();
    void Timer1Timer();
    void FormClose();
    void Panel2Click();

    void done(int resultat) override;
    // Escape and the window's close cancel, like "Ann&uler".
    void reject() override;

protected:
    bool event(QEvent* event) override;
};

// Created by the program entry after the main window.
extern TQuestion_Form* Question_Form;

} // namespace signature
