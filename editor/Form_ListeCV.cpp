/*
 * Builds and runs a modal dialog that shows lines of text as a striped list and turns the user's
 * pick into a number. Form_ListeCV_Choisit fills the rows, runs the dialog and reads Choix, the
 * field through which the handlers hand back their answer. Each showing first resets Choix and the
 * selection. After that the button, a double-click or Enter writes Choix and accepts, while any
 * other way of closing leaves the reset value.
 */
#include "Form_ListeCV.h"

#include "Apparence.h"
#include "Dialogues.h"
#include "TAVCerfa1.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

namespace cerfa {

namespace {

const QString Titre_Liste = QStringLiteral("Liste des Ayants Droits");
const QString Titre_Groupe = QStringLiteral("Ayants Droits");
const QString Texte_Valider = QStringLiteral("Valider");
constexpr int Hauteur_Ligne = 16;

// Rows drawn as the system draws them: white and light orange in turn, the
// selected one orange with its text in bold.
class Dessin_Ligne : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), Hauteur_Ligne);
    }

    // The base paint is never called, so whatever a row shows must be drawn here. Row 0 is white,
    // row 1 light orange, row 2 white again.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const QString texte = index.data(Qt::DisplayRole).toString();
        p->save();
        QFont f = option.font;
        p->setFont(f);
        p->setPen(Qt::black);
        p->fillRect(r, index.row() % 2 == 1 ? commun::Orange_Clair() : QColor(Qt::white));
        const QFontMetrics fm(f);
        p->drawText(QPoint(r.left() + 5, r.top() + 2 + fm.ascent()), texte);
        if (option.state & QStyle::State_Selected) {
            // This fill covers the plain text already drawn, so the bold text does not land on top
            // of it.
            p->fillRect(r, commun::Orange());
            f.setBold(true);
            // The painter keeps its own copy of the font, so the change to f counts only once it
            // is set again.
            p->setFont(f);
            p->drawText(QPoint(r.left() + 5, r.top() + 2 + QFontMetrics(f).ascent()), texte);
        }
        p->restore();
    }
};

} // namespace

TForm_ListeCV::TForm_ListeCV(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_ListeCV"));
    setWindowTitle(Titre_Liste);
    // CustomizeWindowHint drops the default title bar buttons, leaving only the hints named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(370, 346);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, commun::Orange());
    setPalette(pal);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 353, 329);
    commun::Cadre_Releve(Panel1);

    GroupBox1 = new QGroupBox(Titre_Groupe, Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 337, 273);
    QFont fg = GroupBox1->font();
    fg.setBold(true);
    fg.setUnderline(true);
    GroupBox1->setFont(fg);
    QPalette bleu = GroupBox1->palette();
    bleu.setColor(QPalette::WindowText, Qt::blue);
    GroupBox1->setPalette(bleu);

    ListBox_CV = new QListWidget(GroupBox1);
    ListBox_CV->setObjectName(QStringLiteral("ListBox_CV"));
    // The rows keep the face of their own, not the group's underline.
    QFont fl = Police_Champ(11);
    fl.setUnderline(false);
    ListBox_CV->setFont(fl);
    QPalette noir = ListBox_CV->palette();
    noir.setColor(QPalette::Text, Qt::black);
    ListBox_CV->setPalette(noir);
    // The view does not take ownership of its delegate; having the list as parent is what gets it
    // deleted.
    ListBox_CV->setItemDelegate(new Dessin_Ligne(ListBox_CV));
    ListBox_CV->setUniformItemSizes(true);
    ListBox_CV->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox_CV->installEventFilter(this);
    const QRect interieur = GroupBox1->contentsRect();
    ListBox_CV->setGeometry(interieur.adjusted(2, 18, -2, -2));
    connect(ListBox_CV, &QListWidget::itemDoubleClicked, this, [this] { ListBox_CVDblClick(); });

    Button1 = new QPushButton(Texte_Valider, Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(136, 288, 75, 25);
    QFont fb = Button1->font();
    fb.setBold(true);
    Button1->setFont(fb);
    // Enter in the list is the list's own: the button is never pressed by it.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

// Row order is the order of lignes, so a Choix of 3 stands for lignes[2].
void TForm_ListeCV::Lignes_Fixe(const QStringList& lignes)
{
    ListBox_CV->clear();
    ListBox_CV->addItems(lignes);
}

int TForm_ListeCV::Selection() const
{
    const QModelIndexList choisis = ListBox_CV->selectionModel()->selectedIndexes();
    return choisis.isEmpty() ? -1 : choisis.first().row();
}

void TForm_ListeCV::FormActivate()
{
    Choix = 0;
}

void TForm_ListeCV::Button1Click()
{
    const int i = Selection();
    // Row 0 and no selection (-1) both give 0; row 2 gives 3.
    Choix = i <= 0 ? 0 : i + 1;
    accept();
}

void TForm_ListeCV::ListBox_CVDblClick()
{
    const int i = Selection();
    // Only -1 gives 0 here, so row 0 gives 1. Enter with nothing selected therefore closes the
    // dialog with 0.
    Choix = i < 0 ? 0 : i + 1;
    accept();
}

void TForm_ListeCV::showEvent(QShowEvent* ev)
{
    FormActivate();
    // No row current: the first Down selects the first row.
    ListBox_CV->clearSelection();
    // Clearing the selection does not clear the current row, which is kept separately and steers
    // the arrow keys.
    ListBox_CV->setCurrentIndex(QModelIndex());
    QDialog::showEvent(ev);
    if (QScreen* ecran = screen())
        move(ecran->availableGeometry().center() - rect().center());
    activateWindow();
    raise();
    // The key filter handles only events sent to the list, so Enter and End depend on this focus.
    ListBox_CV->setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm_ListeCV::eventFilter(QObject* objet, QEvent* ev)
{
    if (objet == ListBox_CV && ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            ListBox_CVDblClick();
            // Returning true keeps the key from the list and from the dialog, which has just been
            // accepted.
            return true;
        }
        // With no row current the list would move to the first row.
        if (k == Qt::Key_End && !ListBox_CV->currentIndex().isValid() && ListBox_CV->count() > 0) {
            // ClearAndSelect also selects the row, which Selection needs: with four rows, End then
            // Enter gives 4.
            ListBox_CV->setCurrentRow(ListBox_CV->count() - 1, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return QDialog::eventFilter(objet, ev);
}

int Form_ListeCV_Choisit(QWidget* parent, const QStringList& lignes)
{
    TForm_ListeCV dialogue(parent);
    dialogue.Lignes_Fixe(lignes);
    // The close box and Esc leave Choix at 0.
    commun::Dialogue_Execute(dialogue);
    // Choix is read while the local dialog still exists, and the result of accept or reject is not
    // needed.
    return dialogue.Choix;
}

} // namespace cerfa
