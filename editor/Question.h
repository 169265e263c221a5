// The editor's question dialog: one question, one line of text to type,
// "Accepter" (or Enter) and "Annuler" (or Escape). Template creation asks
// the fields' character size and each field's name with it. A real window
// of the program, not a message box of the dialog seam: tests under X
// type into it.
#pragma once

#include <QDialog>
#include <QPointer>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QValidator;

namespace cerfa {

class TQuestion_Form : public QDialog {
    Q_OBJECT
public:
    explicit TQuestion_Form(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Question_Label = nullptr;
    QLineEdit* Question_Edit = nullptr;
    QPushButton* Button1 = nullptr;  // "Accepter"
    QPushButton* Button2 = nullptr;  // "Annuler"

    // Sets the question, its whole text within the group box above the
    // edit box: one line at its own place, a longer question wrapped at
    // the edit box's width and centred above it, in a smaller face only
    // when its lines would not fit otherwise.
    void Question_Fixe(const QString& question);

    void FormActivate();
    void Button1Click();
    void Button2Click();
    void Question_EditKeyPress();

    // What the dialog gave: the text typed and whether "Accepter" (or
    // Enter) closed it; "Annuler", Escape or a close cancel.
    struct Reponse {
        QString texte;
        bool accepte = false;
    };
    // Shows the question modally with this text to start from; validateur
    // (may be null) filters what is typed and pasted.
    Reponse Pose(const QString& question, const QString& texte, QValidator* validateur = nullptr);

protected:
    bool event(QEvent* event) override;
};

// The one instance, made hidden by the main window's creation.
extern QPointer<TQuestion_Form> Question_Form;

} // namespace cerfa
