// CERFA-In.txt, the input file another program leaves in the program folder
// to fill a document's fields by their kind, and perhaps name an output
// document ("[Fichier]") into which the page shown is written when the user
// saves, prints or closes.
//
// The file is read whole, then deleted before anything is filled, so that
// it serves one document once. Kinds are matched byte for byte (the file is
// Windows-1252, as the documents are); a field that holds a text is never
// replaced.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace cerfa {

class TForm1;
struct Champ_Lu;
struct Extensions;

// An input file larger than this is not processed.
inline constexpr qint64 CerfaIn_Max = qint64(16) << 20;
// The mark of the line naming the output document.
inline constexpr char Marque_Fichier[] = "[Fichier]";

// The messages.
QString Texte_Sortie_Refusee(const QString& chemin);  // "Fichier de sortie refusé : <path>"
QString Texte_CerfaIn_Trop_Grand();
QString Texte_CerfaIn_Indelebile();

// The input file's lines (cut at CR, LF or CR LF; reading stops at a NUL).
QList<QByteArray> CerfaIn_Lignes(const QByteArray& octets);
// Field 1 of the first line holding "[Fichier]" (empty when it has no "#"),
// nothing when no line holds it.
std::optional<QByteArray> CerfaIn_Fichier(const QList<QByteArray>& lignes);
// For each kind (field 0), the value (field 1) of its first line whose value
// is not empty: what the lines give every empty field of that kind.
QHash<QByteArray, QByteArray> CerfaIn_Valeurs(const QList<QByteArray>& lignes);

// The output path of a "[Fichier]" line, checked against the program folder
// repertoire (ending "/"): "\" made "/", then an absolute path ending in
// .crf (any case), in a folder that exists, not itself a folder, a link or a
// device, and outside the page stores, @Cerfa/, @Temp/, @HTML/, @Api/ and
// @CRLCA/ (on canonical paths); each name within 255 bytes, the whole within
// PATH_MAX, and a folder where a file can be made. Nothing when refused.
std::optional<QString> CerfaIn_Sortie_Verifie(const QString& chemin, const QString& repertoire);

// The overlays of the page shown that are empty and whose kind has a value
// get it. Nothing when the page has no field line or there are no values.
void CerfaIn_Remplit(TForm1& fenetre, const QHash<QByteArray, QByteArray>& valeurs);
// The same for the fields of a page filled without overlays.
void CerfaIn_Remplit(std::vector<Champ_Lu>& champs, const QHash<QByteArray, QByteArray>& valeurs);

// Processes the program folder's CERFA-In.txt when it exists: nothing while
// a page walk runs. Reads it and deletes it (one larger than CerfaIn_Max
// is deleted unprocessed, with a message; one that stays is not processed,
// with a message), takes the output path, then fills the page shown, or, in
// a multi-page document, every page of the store, saved back as "Data",
// ending on page 01 as page 1. A page that fails ends the walk with its
// error shown.
void CerfaIn_Traite(TForm1& fenetre);

// Plugs the input file into the editor.
void CerfaIn_Branche(Extensions& extensions);

} // namespace cerfa
