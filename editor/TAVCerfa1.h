// The CERFA editor's main window: the page picture with its field
// overlays, the menus, the editor state, start-up, scrolling, drops and the
// document commands. The document formats themselves live in TAVStream.
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QLockFile>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QValidator>

#include "Champs.h"
#include "Bureau.h"
#include "Extensions.h"
#include "TAVStream.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QDate;
class QLabel;
class QLineEdit;
class QLocale;
class QMenu;
class QScrollBar;
class QTimer;

namespace commun {
class Activation;
}

namespace cerfa {

class TForm1;
class THookTimer;

// The input file that a driving program leaves in the program folder.
inline constexpr char Fichier_CerfaIn[] = "CERFA-In.txt";

// The status panel's caption of a page walk, before the page number.
QString Texte_Traitement_Page();

// ------------------------------------------------------------ editor state

// The process-wide state every editor unit reads and writes. Texts are
// kept as QString; they become Windows-1252 bytes only in the files.
struct Editeur_Etat {
    quint16 Page_Courante = 0;
    quint16 Nb_Champs = 0;
    double Ratio_Image = 0.0;
    double Echelle_X = 1.0;
    double Echelle_Y = 1.0;
    QString CPS_Nom, CPS_Prenom, CPS_Adeli;
    QString Assure_Nom, Assure_Prenom, Assure_Immat, Assure_Cle, Assure_Naissance;
    QString Benef_Nom, Benef_Prenom, Benef_Immat, Benef_Cle, Benef_Naissance;
    bool CerfaIn_Fait = false;
    bool CPS_Lu = false;
    bool Vitale_Lu = false;
    bool Deplacement_Actif = false;
    bool Redimension_Actif = false;
    qint32 Decalage_X = 0;
    qint32 Decalage_Y = 0;
    quint8 Taille_Matrice = 0;
    QString Fichier_Sortie;
    QString Fichier_Donnees;
};
// The one instance.
Editeur_Etat& Etat();


// ------------------------------------------------------- plain operations

// The documents' filter of the file dialogs: "Fichier CRF (*.crf)".
QString Filtre_Documents();

// The mouse wheel: the new scroll position for one notch, from the
// position and the maximum (the scroll bar clamps values below 0).
int Molette_Haut(int position);
int Molette_Bas(int position, int maximum);

// ---------------------------------------------------- the .crf registration

// The desktop files that register .crf documents with the editor.
using commun::Enregistrement;
using commun::Enregistrement_Ecrit;
using commun::Exec_Cite;
Enregistrement Enregistrement_Textes(const QString& programme, const QString& icone);
// mimeapps.list with the editor as the default for .crf documents; other
// lines kept.
QByteArray Defaut_Applique(const QByteArray& mimeapps);

// -------------------------------------------------------------- the window

// The page picture: drawn at its own size from the top-left corner.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    QImage Picture;
    void Picture_Change(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line after the program's name.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // Components, under the system's names.
    QWidget* Client = nullptr;  // the client area below the menu bar
    QFrame* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    QImage Image2;  // the logo
    QImage Image3;  // the work bitmap of a "Data" page
    QFrame* Panel3 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QList<QByteArray> PEdit_ListBox;
    QLabel* Panel2 = nullptr;
    THookTimer* HookTimer1 = nullptr;  // stopped but while fields are placed

    QMenu* Fichiers1 = nullptr;
    QAction* ChargerCERFA2 = nullptr;
    QAction* N7 = nullptr;
    QAction* EnregistrerCERFA2 = nullptr;
    QAction* EnregistrerCERFADonnes2 = nullptr;
    QAction* N6 = nullptr;
    QAction* ImprimerCERFA2 = nullptr;
    QMenu* Cration1 = nullptr;
    QAction* CrerCERFA1 = nullptr;
    QAction* CrerCERFAFichier1 = nullptr;
    QAction* CrerCERFAMultiPage1 = nullptr;
    QMenu* SignatureEnvoi1 = nullptr;
    QAction* Signature1 = nullptr;
    QAction* Chiffrement1 = nullptr;
    QAction* SignatureCryptage1 = nullptr;
    QAction* N3 = nullptr;
    QAction* Page1 = nullptr;
    QAction* Page2 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copierdanspressepapier1 = nullptr;
    QAction* N1 = nullptr;
    QAction* InscrirelesDonnes1 = nullptr;
    QAction* N2 = nullptr;
    QAction* Effacerlemasque1 = nullptr;

    // The overlays PEdit1 .. PEdit<Nb_Champs>, in order, in step with
    // PEdit_ListBox and Nb_Champs.
    Champs_Page Champs{PEdit_ListBox, Etat().Nb_Champs};
    QLineEdit* PEdit(int numero) const;  // 1-based; nullptr when missing

    // Multi-page mode: the page items are shown.
    bool Multi_Page() const;
    void Pages_Affiche(bool visibles);

    // Folders and files of the program folder.
    QString Repertoire() const;          // the program folder, with "/"
    QString Page_Store() const;          // this editor's page store, with "/"
    QString Page_Fichier(int numero) const;
    QString Dossier_Cerfa() const;       // @Cerfa/, with "/"
    QString CerfaIn_Chemin() const;      // the input file's place

    // Start-up and the window's events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool Active_Fait() const;
    // False when the window stays open: the output document could not be
    // written (the message shown).
    bool FormClose();
    void FormResize();
    void ScrollBar1Change();
    void FormMouseWheelUp();
    void FormMouseWheelDown();
    // The names dropped on the page area, in order.
    void Fichiers_Deposes(const QStringList& noms);

    // Picture opening (command line, drops): loads, then resamples to 900.
    void Image_Ouvre(const QString& chemin);

    // Field overlays.
    void Edit_Creer(qint32 Left, qint32 Top, qint32 Width, const QString& Kind, const QString& Text);
    void PEdit_Erase();
    void PEdit_Inscrire();
    // The overlays' texts drawn into a picture of the page (the burn's
    // drawing; a palette picture becomes 24-bit).
    void Champs_Dessine(QImage& image) const;

    // Documents. A page of the store is written and read in the store's
    // link-safe ways (Magasin_Pages), any other file as it stands.
    void CRF_Sauve(const QString& chemin, const QString& mode);
    // The same through that write of the file's bytes.
    void CRF_Sauve(const QString& chemin, const QString& mode, const Ecriture& ecrit);
    void CRF_Charge(const QString& chemin);
    void CERFA_Charge(const QString& chemin);
    // Shows a page read whole: the section is analysed already, so nothing
    // is half built. The page is painted before the card lookups and the
    // input file run, and the window takes no user input until the opening
    // ends. A close asked while the overlays are made stops the making and
    // ends the handler (the fields not made still go into a save).
    void CERFA_Charge(const Page_Lue& page);
    // A page of the store filled without overlays (the input file's walk):
    // read in the store's ways, its card lookups run as its opening would run them, each field
    // given the text its overlay would start with, then remplit, and the
    // page written back as "Data".
    void Page_Remplit(const QString& fichier, const std::function<void(std::vector<Champ_Lu>&)>& remplit);
    // Joins the listed single pages (one path a line); the saved path, or
    // "" when nothing was written.
    QString MultiCerfa_Sauve(const QString& liste);
    void Page_Store_Vide();
    // How the pages of the store, and any other file, are read.
    Lecture Lecture_Magasin();

    // Opens a document afresh (command line, drop, "Charger CERFA"):
    // single-page mode, the page store emptied, the card lookups and the
    // input file to run again for it. masque hides the page area while it
    // loads; a drop leaves it shown.
    void Document_Ouvre(const QString& chemin, bool masque = true);

    // The status panel: shown centred, top at (height - 113) div diviseur.
    void Panel2_Affiche(const QString& texte, int diviseur = 3);
    void Panel2_Cache();
    // The page walk: for n = 1, 2, ... while page file n exists, etape (when
    // given) on page n and its file; the files walked, in order. With a
    // caption, the status panel shows it followed by n before each page
    // (see Panel2_Affiche), hidden again when the walk ends or fails.
    QStringList Page_Parcours(const QString& legende = QString(), int diviseur = 3,
                              const std::function<void(int, const QString&)>& etape = {});
    // The walk that flattens the store: each page opened, its fields burnt
    // in, etape (when given) run on the burnt page, and the page written
    // back as its picture alone.
    QStringList Pages_Aplatit(const QString& legende, int diviseur = 3, const std::function<void(int)>& etape = {});
    // True while a page walk runs: the input file then waits for its end.
    bool Parcours_Actif() const { return m_parcours > 0; }

    // The pending output document (Fichier_Sortie): the page shown written
    // there as "Data", once; nothing when there is none.
    void Sortie_Ecrit();

    // Menu commands.
    void ChargerCERFA2Click();
    void EnregistrerCERFA2Click();
    void EnregistrerCERFADonnes2Click();
    // The same with a last word before anything is written: avant gets the
    // path that becomes Fichier_Donnees and may refuse it (nothing written).
    void EnregistrerCERFADonnes(const std::function<bool(const QString&)>& avant);
    void ImprimerCERFA2Click();
    void CrerCERFA1Click();
    void CrerCERFAFichier1Click();
    void CrerCERFAMultiPage1Click();
    void Signature1Click();
    void Chiffrement1Click();
    void SignatureCryptage1Click();
    void Page1Click();
    void Page2Click();
    void Copierdanspressepapier1Click();
    void InscrirelesDonnes1Click();
    void Effacerlemasque1Click();

    // The document save dialog ("Sauvegarde Fichier CERFA ...", @Cerfa/,
    // default extension crf); "" when cancelled.
    QString SaveDialog1_Document();

    // Every handler runs through here (errors end it in the error box).
    void Action(const std::function<void()>& action);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    void construit();
    void Page_Va(int numero, const QString& fichier);
    void Page_Peint();
    // The card lookups a page asks for, each once a document; avant runs
    // before the first that runs.
    void Recherches_Page(const Page_Lue& page, const std::function<void()>& avant);
    void Champs_Cree(const std::vector<Champ_Lu>& champs);
    void menus();
    bool pageAvecChamps(int numero);

    QStringList m_arguments;
    bool m_montre = false;
    commun::Activation* m_activation = nullptr;
    int m_moletteReste = 0;
    int m_occupe = 0;  // handlers running
    int m_parcours = 0;  // page walks running
    bool m_fermeture = false;  // a close asked while a handler ran
    Magasin_Pages m_store;  // this editor's own
};

} // namespace cerfa
