// The print preview and printing: "Imprimer CERFA" shows the preview
// window, whose "Impression" prints the shown page, or every page of the
// page store, each with its fields burnt in and fitted to the printable
// area of the page.
//
// The geometry is plain integer arithmetic over explicit sizes, so that it
// can be checked without a printer.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSlider;
class QWidget;

namespace cerfa {

class TForm1;

// ---------------------------------------------------------------- geometry

// num / den rounded to the nearest integer, a half to the even neighbour
// (den > 0; num may be negative). Integer arithmetic only.
qint64 Arrondi_Pair(qint64 num, qint64 den);

// A rectangle by its edges, right and bottom excluded, in printer pixels
// from the printable area's top-left corner.
struct Cadre {
    qint64 gauche = 0, haut = 0, droite = 0, bas = 0;
    bool operator==(const Cadre&) const = default;
};

// Where a W x H page picture goes on a PageWidth x PageHeight printable
// area: the printable width with the height in proportion, or, when that
// runs below the area, the printable height with the width in proportion,
// centred. Marge then moves every edge that many pixels outward.
Cadre Cadre_Impression(qint64 W, qint64 H, qint64 PageWidth, qint64 PageHeight, qint64 Marge);

// The preview box: 361 pixels wide, the printable area's proportions,
// centred in the scroll box (its top never above the scroll box's).
inline constexpr int Apercu_Largeur = 361;
inline constexpr int Defilement_Largeur = 573;
inline constexpr int Defilement_Hauteur = 562;
struct Boite {
    int gauche = 0, haut = 0, largeur = 0, hauteur = 0;
    bool operator==(const Boite&) const = default;
};
Boite Boite_Apercu(qint64 PageWidth, qint64 PageHeight);

// The preview's picture: the print rectangle scaled to the box, drawn on
// white from the given page (its fields already drawn in).
QImage Apercu_Image(const QImage& page, qint64 PageWidth, qint64 PageHeight, qint64 Marge);

// ------------------------------------------------------------------ texts

inline constexpr char Texte_Aucune_Imprimante[] = "    Aucune imprimante n'est disponible ...    ";
inline constexpr char Texte_Imprimante_Partie[] = "    L'imprimante choisie n'est plus disponible ...    ";
inline constexpr char Texte_Impression_Page[] = "Impression de la page N°";
inline constexpr char Titre_Travail[] = "TAV-Cerfa";

// ------------------------------------------------------------- the window

class TForm_Impression : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Impression(TForm1& form1);
    ~TForm_Impression() override;

    // Components, under the system's names.
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QSlider* TrackBar2 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QLabel* Image1 = nullptr;

    int Marge = 0;

    // The run's printer: the one last chosen, else the default printer.
    QPrinter& Imprimante();
    // Points the printer at the current default unless the user chose one;
    // false when no printer is available.
    bool Imprimante_Prepare();
    // The printable area in printer pixels at 600 dpi.
    QSize Page() const;

    void FormActivate();
    void Apercu();
    void TrackBar1Change();
    void TrackBar2Change();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void imprimante_Change(const QString& nom);
    void imprime();
    void page_Imprime(QPainter& p);

    TForm1& m_form1;
    std::unique_ptr<QPrinter> m_imprimante;
    bool m_choisie = false;  // the user picked the printer in the dialog
};

// The one preview window of the run, made after the main window.
TForm_Impression& Impression_Cree(TForm1& form1);
TForm_Impression* Form_Impression();

// "Imprimer CERFA".
void ImprimerCERFA(TForm1& form1);

// Fills the editor's print slot.
void Impression_Installe();

} // namespace cerfa
