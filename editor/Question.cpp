#include "Question.h"

#include "Apparence.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace cerfa {

QPointer<TQuestion_Form> Question_Form;

namespace {
constexpr int Haut_Question = 24;   // the question's top when it fits
constexpr int Ecart_Question = 2;   // between the question and the edit box
constexpr qreal Points_Min = 6;     // the smallest face a question takes

QFont gras(QFont f)
{
    f.setBold(true);
    return f;
}

// One step smaller; false at the floor.
bool police_reduite(QFont& f)
{
    const qreal points = QFontInfo(f).pointSizeF();
    if (points - 0.5 < Points_Min)
        return false;
    f.setPointSizeF(points - 0.5);
    return true;
}

void couleur(QWidget* w, QPalette::ColorRole role, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}
} // namespace

TQuestion_Form::TQuestion_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Question_Form"));
    setWindowTitle(QStringLiteral(" Question"));
    setFixedSize(401, 167);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(0, 0, 401, 167);
    Panel1->setAutoFillBackground(true);
    couleur(Panel1, QPalette::Window, commun::Orange());
    commun::Cadre_Releve(Panel1, 1);

    Panel2 = new QFrame(Panel1);
    Panel2->setGeometry(8, 8, 385, 153);
    Panel2->setAutoFillBackground(true);
    couleur(Panel2, QPalette::Window, palette().color(QPalette::Button));
    commun::Cadre_Releve(Panel2, 1);

    GroupBox1 = new QGroupBox(Panel2);
    GroupBox1->setGeometry(8, 8, 369, 137);
    QFont bleu = gras(font());
    bleu.setUnderline(true);
    GroupBox1->setFont(bleu);
    couleur(GroupBox1, QPalette::WindowText, Qt::blue);

    Question_Label = new QLabel(GroupBox1);
    Question_Label->setObjectName(QStringLiteral("Question_Label"));
    Question_Label->move(16, Haut_Question);
    Question_Label->setWordWrap(true);

    Question_Edit = new QLineEdit(GroupBox1);
    Question_Edit->setObjectName(QStringLiteral("Question_Edit"));
    Question_Edit->setGeometry(16, 56, 337, 21);
    Question_Edit->setFont(gras(font()));
    couleur(Question_Edit, QPalette::Text, Qt::red);
    connect(Question_Edit, &QLineEdit::returnPressed, this, [this] { Question_EditKeyPress(); });

    auto bouton = [this](const char* nom, const QString& texte, int x) {
        auto* b = new QPushButton(texte, GroupBox1);
        b->setObjectName(QLatin1String(nom));
        b->setGeometry(x, 96, 75, 25);
        QFont f = gras(font());
        f.setUnderline(false);
        b->setFont(f);
        couleur(b, QPalette::ButtonText, Qt::black);
        // Enter closes the dialog once, through the edit box.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = bouton("Button1", QStringLiteral("Accepter"), 96);
    Button2 = bouton("Button2", QStringLiteral("Annuler"), 200);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    setTabOrder(Question_Edit, Button1);
    setTabOrder(Button1, Button2);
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
        const QRect zone = ecran->geometry();
        move(zone.x() + (zone.width() - width()) / 2, zone.y() + (zone.height() - height()) / 2);
    }
}

void TQuestion_Form::Button1Click()
{
    accept();
}

void TQuestion_Form::Button2Click()
{
    reject();
}

void TQuestion_Form::Question_EditKeyPress()
{
    accept();
}

void TQuestion_Form::Question_Fixe(const QString& question)
{
    const int largeur = Question_Edit->width();
    const int haut = GroupBox1->contentsRect().top();
    const int bas = Question_Edit->y() - Ecart_Question;
    Question_Label->setText(question);
    QFont police = GroupBox1->font();
    for (;;) {
        Question_Label->setFont(police);
        if (Question_Label->heightForWidth(largeur) <= bas - haut || !police_reduite(police))
            break;
    }
    const int hauteur = Question_Label->heightForWidth(largeur);
    // One line keeps the question's own place; more are centred in the room.
    const bool uneLigne = QFontMetrics(police).horizontalAdvance(question) <= largeur;
    const int y = uneLigne && Haut_Question + hauteur <= bas ? Haut_Question
                                                             : std::max(haut, haut + (bas - haut - hauteur) / 2);
    Question_Label->setGeometry(Question_Edit->x(), y, largeur, hauteur);
}

TQuestion_Form::Reponse TQuestion_Form::Pose(const QString& question, const QString& texte, QValidator* validateur)
{
    Question_Fixe(question);
    Question_Edit->setValidator(validateur);
    Question_Edit->setText(texte);
    Question_Edit->setFocus();
    Reponse r;
    r.accepte = exec() == QDialog::Accepted;
    r.texte = Question_Edit->text();
    Question_Edit->clear();
    Question_Edit->setValidator(nullptr);
    return r;
}

} // namespace cerfa
