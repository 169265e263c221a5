#include "Question.h"

#include "Apparence.h"
#include "Dialogues.h"
#include "Plateforme.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace signature {

// Null until the program entry creates the dialog; Cps_Signer tests for that and then goes on as
// if no code had been entered.
TQuestion_Form* Question_Form = nullptr;

namespace {
QFont policeSysteme()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    return f;
}

QFont gras(QFont f)
{
    f.setBold(true);
    return f;
}

// Sets three roles because the widgets read different ones: labels and group boxes WindowText,
// line edits Text, push buttons ButtonText.
void couleurTexte(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}
} // namespace

Panneau::Panneau(QWidget* parent)
    : QFrame(parent)
{
}

void Panneau::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clique();
    QFrame::mousePressEvent(event);
}

TQuestion_Form::TQuestion_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("TAV-Signature - Question"));
    setFixedSize(264, 169);
    setFont(policeSysteme());
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 264, 169);
    Panel1->setAutoFillBackground(true);
    QPalette fond = Panel1->palette();
    fond.setColor(QPalette::Window, commun::Orange());
    Panel1->setPalette(fond);
    commun::Cadre_Releve(Panel1, 1);

    Panel2 = new Panneau(Panel1);
    Panel2->setGeometry(8, 8, 249, 153);
    commun::Cadre_Releve(Panel2, 1);
    connect(Panel2, &Panneau::clique, this, [this] { commun::Protege(this, [this] { Panel2Click(); }); });

    GroupBox1 = new QGroupBox(Panel2);
    GroupBox1->setGeometry(8, 8, 233, 137);
    QFont bleu = gras(policeSysteme());
    bleu.setUnderline(true);
    GroupBox1->setFont(bleu);
    // Only the margin of Panel2 takes the click.
    GroupBox1->setAttribute(Qt::WA_NoMousePropagation);
    couleurTexte(GroupBox1, Qt::blue);

    Question_Label = new QLabel(QStringLiteral("Votre code porteur CPS :"), GroupBox1);
    Question_Label->move(16, 24);
    Question_Label->adjustSize();

    Question_Edit = new QLineEdit(GroupBox1);
    Question_Edit->setGeometry(16, 56, 201, 21);
    Question_Edit->setFont(gras(policeSysteme()));
    couleurTexte(Question_Edit, Qt::red);
    // The mask character is "#" (code 35).
    Question_Edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 35; }"));
    Question_Edit->setEchoMode(QLineEdit::Password);
    Question_Edit->setContextMenuPolicy(Qt::NoContextMenu);
    connect(Question_Edit, &QLineEdit::returnPressed, this, [this] { Question_EditKeyPress(); });

    auto bouton = [this](const QString& texte, int x) {
        auto* b = new QPushButton(texte, GroupBox1);
        b->setGeometry(x, 96, 65, 25);
        QFont f = gras(policeSysteme());
        b->setFont(f);
        couleurTexte(b, Qt::black);
        // Enter in the code box closes the dialog once, through the box.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    Button1 = bouton(QStringLiteral("&Accepter"), 16);
    Button2 = bouton(QStringLiteral("Ann&uler"), 88);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    CheckBox1 = new QCheckBox(QStringLiteral("Visu"), GroupBox1);
    CheckBox1->setGeometry(168, 100, 57, 17);
    CheckBox1->setChecked(false);
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });

    setTabOrder(Question_Edit, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, CheckBox1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

bool TQuestion_Form::event(QEvent* e)
{
    const bool r = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return r;
}

void TQuestion_Form::FormActivate()
{
    Question_Edit->setFocus();
    if (const QScreen* ecran = screen()) {
        // Centres the frame, title bar included, on the whole screen: a 264 pixel wide frame on a
        // 1920 pixel screen starting at 0 goes to x = (1920 - 264) / 2 = 828.
        const QRect zone = ecran->geometry();
        const QSize exterieur = frameGeometry().size();
        move(zone.x() + (zone.width() - exterieur.width()) / 2,
             zone.y() + (zone.height() - exterieur.height()) / 2);
    }
    Question_Edit->setFocus();
    CheckBox1Click();
    Timer1->start();
}

void TQuestion_Form::Question_EditKeyPress()
{
    accept();
}

void TQuestion_Form::Button1Click()
{
    accept();
}

void TQuestion_Form::Button2Click()
{
    Question_Edit->setText(QString());
    // Called with its class name, because this class's reject() calls Button2Click and a plain
    // call would recurse without end.
    QDialog::reject();
}

void TQuestion_Form::CheckBox1Click()
{
    Question_Edit->setEchoMode(CheckBox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TQuestion_Form::Timer1Timer()
{
    // A box of this program opened over the dialog (the margin's message)
    // is answered first: it keeps the front and the keyboard.
    if (QApplication::activeModalWidget() != this)
        return;
    raise();
    activateWindow();
    Question_Edit->setFocus();
}

void TQuestion_Form::FormClose()
{
    Timer1->stop();
}

void TQuestion_Form::Panel2Click()
{
    if (Panel2Click_Action)
        Panel2Click_Action();
}

// accept() and QDialog::reject() both end here, so neither way out leaves the timer running.
void TQuestion_Form::done(int resultat)
{
    FormClose();
    QDialog::done(resultat);
}

void TQuestion_Form::reject()
{
    Button2Click();
}

} // namespace signature
