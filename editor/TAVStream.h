// The CERFA documents: single pages in their "Data" and "Bmp" forms,
// coordinates files, multi-page documents and the page store.
//
// Plain functions over explicit data: the window (TAVCerfa1) gathers the
// page picture and its fields, calls these to write or read, and builds
// its overlays from what they return. Every error raises commun::Erreur
// with a French text; nothing here shows a window.
//
// Documents are whole byte strings in memory; no working file is used. A
// document is read whole and checked before anything is returned, so a
// load that fails leaves the caller's page as it was. Every .crf write
// goes to a file beside its target that replaces it once complete.
#pragma once

#include "DossierPrive.h"
#include "Fichiers.h"
#include "TAVBitmap.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>


namespace cerfa {

// ---------------------------------------------------------------- formats

// The picture marker, first in a "Data" payload (22 bytes).
inline constexpr char Marqueur_Image[] = "####TAV-BMP-Ver001####";
// The field-section marker, after the picture (24 bytes).
inline constexpr char Marqueur_Champs[] = "####TAV-PEdit-Ver001####";
// What marks a multi-page document (25 bytes).
inline constexpr char Marqueur_Multi[] = "####TAV-MultiCERFA-Ver001";
// The start of a page header (26 bytes); a header is this, the page in two
// digits, "/", the count in two digits, "####" (35 bytes in all).
inline constexpr char Prefixe_Page[] = "####TAV-MultiCERFA-Ver001-";
inline constexpr int Longueur_Entete = 35;

// Inflating a document stops beyond this many bytes.
inline constexpr qint64 Plafond_Inflation = qint64(512) << 20;
// A document file larger than this is not read.
inline constexpr qint64 Plafond_Fichier = qint64(512) << 20;
// Pages of a multi-page document (two-digit header fields).
inline constexpr int Pages_Max = 99;
// Field lines of a page (Nb_Champs is 16-bit).
inline constexpr int Champs_Max = 65535;

// The page store folder's name in the program folder, and page n's file.
inline constexpr char Nom_Page_Store[] = "@CERFA-Temp";
// The prefix of the private folders that stand in for a refused store.
inline constexpr char Prefixe_Page_Store_Prive[] = "tav-cerfa";
// The templates' folder in the program folder, and the documents' icon.
inline constexpr char Nom_Dossier_Cerfa[] = "@Cerfa";
inline constexpr char Nom_Icone[] = "Cerfa.ico";

// Shown by the joiner when fewer than two pages are listed (message box).
QString Texte_Cerfa_Insuffisant();  // "    Nombre de CERFA insuffisant pour ..."

// ------------------------------------------------------------ field lines

// A field as a field line holds it.
struct Champ_Lu {
    qint32 Left = 0, Top = 0, Width = 0;
    QString Kind, Text;
};
// A field section: line 0 (the character size), then the field lines.
struct Section_Champs {
    quint8 Taille_Matrice = 12;
    bool Taille_Lue = false;  // the section had a line 0 (when read)
    std::vector<Champ_Lu> Champs;
};

// Removes what a field's kind or text cannot hold: "#" (the separator),
// CR and LF (the line ends) and NUL (where reading stops). The window's
// overlays use it on typed and pasted text, and the writer on every field.
QString Texte_Champ_Nettoye(QString texte);
// One field line "left#top#width#kind#text#" in Windows-1252, without its
// line end; kind and text go through Texte_Champ_Nettoye.
QByteArray Ligne_Champ(qint32 left, qint32 top, qint32 width, const QString& kind,
                       const QString& text);
// The platform's conversion of a decimal integer (optional "-", 32 bits).
// Raises "'x' n'est pas une valeur entière correcte".
qint32 Entier_Lit(const QByteArray& texte);
// A field section read whole (line 0 and every field line), before any
// overlay is made. Raises the conversion error naming the line, or a
// refusal for more than Champs_Max field lines.
Section_Champs Section_Analyse(const QList<QByteArray>& lignes);
// The field section's bytes: "size#" then one field line per field, each
// line ended by CR LF.
QByteArray Section_Texte(const Section_Champs& section);

// ------------------------------------------------------------------ files

// Fichier_VersChaine: the whole file (Fichier_Lit); "" when nothing stands
// at the path.
QByteArray Fichier_VersChaine(const QString& chemin);
// Fichier_Lignes: the file's text lines, each ended by CR LF; "" when it
// does not exist.
QByteArray Fichier_Lignes(const QString& chemin);
// The whole file, for a document, a picture or a coordinates file:
// raises "Impossible d'ouvrir le fichier %s" when it cannot be read,
// refuses a pipe, a device or a socket before reading anything, and stops
// beyond Plafond_Fichier bytes, whatever size the file states.
QByteArray Fichier_Lit(const QString& chemin);
// Stream_FileSauve: creates or replaces the file with exactly these bytes,
// written beside it first and renamed once complete.
void Stream_FileSauve(const QString& chemin, const QByteArray& octets);
// How a file is read and written: Fichier_Lit and Stream_FileSauve, or
// the page store's link-safe ways.
using Lecture = std::function<QByteArray(const QString&)>;
using Ecriture = std::function<void(const QString&, const QByteArray&)>;

// One zlib stream at level 1 (78 01 ...), as Fichier_Compresse writes it.
using commun::Zlib_Compresse;
// Inflates one zlib stream. A stream cut short or damaged raises zlib's
// text ("data error"); beyond plafond bytes it stops and raises. *lus, when
// given, receives the count of input bytes the stream took.
QByteArray Zlib_Decompresse(const QByteArray& flux, qint64 plafond = Plafond_Inflation,
                            qint64* lus = nullptr);

// ------------------------------------------------------------ single page

enum class Forme { Donnees, Bmp };  // "Data", "Bmp"

// CRF_Sauve's bytes: the page as a .crf file. "Data": the picture marker,
// the picture's BMP file, the field-section marker and the section, all
// deflated; positions are those the caller gives (the values each field
// was created with, so that pages not 900 wide do not drift). "Bmp": the
// picture's BMP file alone, deflated. Refuses (Data) a picture whose BMP
// bytes hold the field-section marker, since no reader could find its end.
QByteArray Page_Code(Forme forme, const QImage& image, const Section_Champs& section = {});
// CRF_Sauve: writes Page_Code(...) to the file, replacing it once complete.
void CRF_Ecrit(const QString& chemin, Forme forme, const QImage& image,
               const Section_Champs& section = {});

// A single page read whole.
struct Page_Lue {
    Forme forme = Forme::Bmp;
    QImage image;            // the page picture (Bmp_Lit)
    QByteArray texte;        // "Data": the field section's bytes as read
    Section_Champs section;  // "Data": the section, analysed
};

// Whether a file's bytes are a multi-page document: they start with a page
// header; or they hold Marqueur_Multi and are not a zlib stream (a single
// page always is one, whatever its compressed bytes happen to hold).
bool Est_Multi(const QByteArray& fichier);
// A single page's .crf bytes read whole: inflated (with the cap), the form
// told (a payload starting "BM" is "Bmp"; one holding the field-section
// marker is "Data"), the picture decoded and checked, the field section
// analysed. In "Data" the picture ends where its own BMP header says when
// the field-section marker stands exactly there, else at the first marker.
// Raises for anything unreadable; nothing is half returned.
Page_Lue Page_Decode(const QByteArray& fichier);
// Reads the file (lire) then Page_Decode (for a multi-page file, raises).
Page_Lue Page_Charge(const QString& chemin, const Lecture& lire = Fichier_Lit);

// CERFA_Charge's scales: 1.0 and 1.0 for a picture exactly 900 wide,
// otherwise width / 900 and height / 1273.
void Echelles_Page(const QImage& image, double& echelleX, double& echelleY);

// Overlay positions stay within this many pixels either way once scaled,
// whatever a document stores (the largest size a widget takes).
inline constexpr qint32 Position_Max = 16777215;
// The rectangle of a field's overlay on the page (its top as a position on
// the page): left, top and width scaled, truncated and kept within
// Position_Max; the width at least 0.
QRect Champ_Rectangle(qint32 left, qint32 top, qint32 width, int hauteur, double echelleX, double echelleY);

// The frame that field lines are written in for a picture of this size:
// 900 by its height when it is 900 wide, otherwise the reference page's
// 900 by 1273 (the reader stretches those positions).
QSize Cadre_Page(const QSize& image);
// Whether a field lies in the frame: left and top inside it, a width of 0
// to its width.
bool Champ_Dans_Cadre(qint32 left, qint32 top, qint32 width, const QSize& cadre);
// A coordinates file checked as CRF_Construit stores it (its text lines),
// before anything is written: refuses, naming the line, what
// Section_Analyse refuses, an empty file, a character size outside 1 .. 255
// and a field outside the frame (Champ_Dans_Cadre). Returns the section.
Section_Champs Coordonnees_Analyse(const QByteArray& octets, const QSize& cadre);

// CRF_Construit: writes a "Data" document made of the BMP file's bytes
// unchanged and the coordinates file's lines (each ended by CR LF; none
// when it is missing). Refuses, before writing, a BMP file that is missing
// or invalid, or whose bytes hold the field-section marker.
void CRF_Construit(const QString& cible, const QString& bmp, const QString& coordonnees);

// ------------------------------------------------------------- multi-page

// The header of page k of n: "####TAV-MultiCERFA-Ver001-kk/nn####".
QByteArray Entete_Page(int k, int n);
// MultiCerfa_Sauve's order: whole paths, ascending, without regard to case
// (French collation); duplicates stay.
QStringList Multi_Trie(QStringList chemins);
// Whether these bytes are a single-page document the joiner takes: one
// complete zlib stream whose payload is a "Data" or "Bmp" page, with no
// page header inside, and none made by its end and the header that follows
// it in a document.
bool Est_Page_Simple(const QByteArray& fichier);
// The multi-page document made of these pages, in this order. Refuses more
// than Pages_Max pages and any page that Est_Page_Simple refuses (the text
// names the page's position). The caller checks for fewer than two.
QByteArray Multi_Assemble(const QList<QByteArray>& pages);
// Reads every listed file (lire, in the given order), then Multi_Assemble; a
// file that cannot be read or is not a single page raises, naming it.
QByteArray Multi_Joint(const QStringList& chemins, const Lecture& lire = Fichier_Lit);
// MultiCerfa_Decoupe: the pages of a multi-page document, read once. Page p
// (p = 1 .. Pages_Max) starts after the first full header of number p and
// ends at the next full header (any number) or the end; the split stops at
// the first p with no header or no bytes.
QList<QByteArray> Multi_Decoupe(const QByteArray& document);

// ------------------------------------------------------------- page store

// A page store taken for this editor, held for as long as it lives.
//
// Its pages are written, read and removed relative to the store folder
// opened without following a link at its place, and never through a link
// planted at a page's name: a write replaces the link, a read refuses it.
// Each page's bytes as last written stay in memory, so that a page whose
// file a link has replaced is written again from them rather than lost.
struct Magasin_Pages {
    QString chemin;  // ending with "/"; empty when no store could be had
    // The message for the user when the program folder's store was refused.
    QString refus;
    std::unique_ptr<QLockFile> verrou;
    std::unique_ptr<commun::Dossier_Prive> prive;

    // Whether the file is one of the store's own (directly in it).
    bool Contient(const QString& fichier) const;
    // A file of the store written in those ways; any other file as
    // Stream_FileSauve writes it.
    void Ecrit(const QString& fichier, const QByteArray& octets);
    // A file of the store read in those ways (a link at its name: the page
    // written again first, when its bytes are known); any other file as
    // Fichier_Lit reads it.
    QByteArray Lit(const QString& fichier);
    // Whether a page stands at that file of the store: a plain file, or a
    // link planted in place of a page whose bytes are known (written again).
    bool Presente(const QString& fichier);
    // Page_Store_Vide, and the pages' bytes forgotten.
    void Vide();

private:
    void retablit(const QString& fichier);
    std::map<QString, QByteArray> m_pages;
};
// Takes a page store for this editor in the program folder (ending "/"):
// @CERFA-Temp/ when no other editor holds it, otherwise @CERFA-Temp-2/,
// -3/, ... Each is held through the lock file "<folder>.lock", so a second
// editor never empties the first one's. The folder is made when missing.
// When the one taken is a link or not a folder (refused: neither emptied
// nor used, refus says so), or none is free, the store is a private folder
// of this run, gone with it. The private stores of dead runs are removed
// first.
Magasin_Pages Page_Store_Prend(const QString& repertoire);
// Page n's file: store + "CERFA-Temp-" + n in two digits (or more) + ".crf";
// empty when there is no store.
QString Page_Fichier(const QString& store, int numero);
// Creates the store when missing and deletes every file directly in it;
// nothing when there is no store.
void Page_Store_Vide(const QString& store);
// The pages of the open document: 01 up to the first missing (at most
// Pages_Max).
int Page_Store_Nombre(const QString& store);
// MultiCerfa_Charge: splits the document (Multi_Decoupe) and, when it has a
// page 01, empties the store and writes the page files 01 .. n; returns n.
// Without a page 01 it raises "document multi-pages illisible" and leaves
// the store untouched; without a store it raises.
int Multi_Charge(const QByteArray& document, Magasin_Pages& store);
// The same in the store folder at that path.
int Multi_Charge(const QByteArray& document, const QString& store);

} // namespace cerfa
