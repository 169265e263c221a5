// The Vitale card: its library api_lec.dll, loaded by full path for each
// reading and freed on every way out, and the card's XML text read into the
// persons it holds. No widgets: the lookup that shows the list lives in
// Recherches, the list itself in Form_ListeCV.
//
// The card's text is Windows-1252 bytes, searched as bytes; values become
// QString only once they are in their final form.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace cerfa {

// The library's folder in the program folder, and its file.
inline constexpr char Nom_Dossier_Api[] = "@Api";
inline constexpr char Nom_Api_Lec[] = "api_lec.dll";
// The card's text as earlier versions left it in the program folder; the
// card is now read in memory only.
inline constexpr char Fichier_CV_Xml[] = "CV_Xml.txt";
// The buffer handed to Hn_LectureVitale.
inline constexpr std::int32_t Taille_Tampon_Vitale = 102400;
// What Hn_LectureVitale returns when the card's data are in the buffer.
inline constexpr std::int32_t Lecture_Faite = 104;
// Persons listed at most.
inline constexpr int Idents_Max = 20;

// The library's three entry points.
using Hn_Init_t = std::int32_t (*)(const char* dossier, std::int32_t* variable, std::int32_t* erreur);
using Hn_LectureVitale_t = std::int32_t (*)(std::int32_t zero, std::uint8_t* tampon, std::int32_t* taille,
                                            std::int32_t* variable, std::int32_t* erreur);
using Hn_Finir_t = std::int32_t (*)(std::int32_t* erreur);

// The loaded library; freed when it goes.
struct Api_Vitale {
    void* handle = nullptr;
    Hn_Init_t Hn_Init = nullptr;
    Hn_LectureVitale_t Hn_LectureVitale = nullptr;
    Hn_Finir_t Hn_Finir = nullptr;
    ~Api_Vitale();
    bool complete() const { return handle && Hn_Init && Hn_LectureVitale && Hn_Finir; }
};

// Loads the library by its full path and looks up the three entry points by
// name; nullptr when it does not load.
std::unique_ptr<Api_Vitale> Vitale_ChargeApi(const QString& chemin);

// Reads the card through the library of the folder (ending "/"): the bytes
// Hn_LectureVitale returned, or nothing when the library or an entry point
// is missing, Hn_Init fails, the reading does not return 104, or the size it
// reports is below 0 or above the buffer. Hn_Finir is called once Hn_Init
// succeeded; the library is freed on every way out.
std::optional<QByteArray> Vitale_Lecture(const QString& dossierApi);

// The card's bytes as the system reads its text: lines (cut at CR, LF or
// CR LF, stopping at a NUL) joined with CR LF.
QByteArray Vitale_Texte(const QByteArray& octets);

// The text between the first "<Tag>" of S and the first "</Tag>" of S
// (empty when the closing tag is missing or comes first). With Mode "0" the
// element, both tags included, is also removed from S. No entities, no
// attributes, no nesting of one name.
QByteArray XML_Balise(QByteArray& S, const QByteArray& Tag, const QByteArray& Mode);

// The persons of the card, in order, at most Idents_Max: the "ident"
// elements, each followed by the removal of one "amo" element; an empty
// ident ends the list. Rows are the dialog's: surname and first name as
// they stand, each cut or padded to 20 characters.
struct Vitale_Liste {
    QList<QByteArray> idents;
    QList<QByteArray> lignes;
};
Vitale_Liste Vitale_Idents(QByteArray texte);

// The value forms.
// First name: A to Z lowered, then a first letter a to z raised.
QByteArray Vitale_Prenom(QByteArray prenom);
// Birth date: YYMMDD gives DD/MM/ccYY, the century "20" when YY is at most
// annee's last two digits, else "19", and an empty date when YY is not two
// digits; DDMMYYYY gives DD/MM/YYYY; any other length an empty date.
QByteArray Vitale_Naissance(const QByteArray& date, int annee);
// Registration number: characters 1 to 13 of the nir; key: 15 and 16
// (empty when the nir is shorter than 15).
QByteArray Vitale_Immat(const QByteArray& nir);
QByteArray Vitale_Cle(const QByteArray& nir);

// One person's values, from an ident element's text.
struct Vitale_Personne {
    QString Nom, Prenom, Naissance, Immat, Cle;
};
Vitale_Personne Vitale_Lit(const QByteArray& ident, int annee);

} // namespace cerfa
