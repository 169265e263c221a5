// A program as the desktop's opener of one document type, for the user: a
// shared-mime-info type for the documents' pattern, a desktop entry that
// starts the program with the file, and that entry as the type's default
// in mimeapps.list. Every other line of the user's mimeapps.list stays as
// it is; files are written only when their content changes.
#pragma once

#include <QByteArray>
#include <QString>

namespace commun {

// What a program registers.
struct Type_Bureau {
    QString type;          // "application/x-tav-crf"
    QString motif;         // "*.crf"
    QString commentaire;   // the type's comment
    QString paquet;        // the type file, "tav-crf.xml"
    QString entree;        // the desktop entry, "tavcerfa.desktop"
    QString nom;           // its Name=
    QString description;   // its Comment=
};

// The files and their texts.
struct Enregistrement {
    QString mimeFichier;     // $XDG_DATA_HOME/mime/packages/<paquet>
    QByteArray mimeTexte;
    QString desktopFichier;  // $XDG_DATA_HOME/applications/<entree>
    QByteArray desktopTexte;
    QString defautFichier;   // $XDG_CONFIG_HOME/mimeapps.list
    QString type;            // the default set there ...
    QString entree;          // ... to this entry
};
Enregistrement Enregistrement_Textes(const Type_Bureau& t, const QString& programme, const QString& icone);

// A program path as one argument of an Exec line, by the desktop entry's
// quoting rules: between double quotes, with " ` $ \ escaped and %
// doubled.
QString Exec_Guillemets(const QString& programme);
// A value of a desktop entry's string type: backslash and line ends
// escaped, so that no value can end its line.
QString Valeur_Bureau(const QString& valeur);
// The quoted path as it stands in the file (both of the above).
QString Exec_Cite(const QString& programme);

// mimeapps.list with entree as the default for type: every line of that key
// in "[Default Applications]" replaced, or one added right below the
// section's header, or the section added at the end. Other lines kept.
QByteArray Defaut_Applique(const QByteArray& mimeapps, const QString& type, const QString& entree);

// Writes the three files (only those whose content changes) and, when the
// type changed, refreshes the user's type database, waiting delai ms at the
// most for update-mime-database (then stopped). Raises the creation error
// of the first file it cannot write.
void Enregistrement_Ecrit(const Enregistrement& e, int delai = 20000);

// Writes a file (its folders made) only when its content differs; true when
// it was written. Raises the creation error when it cannot.
bool Fichier_Ecrit_Si_Change(const QString& chemin, const QByteArray& contenu);

} // namespace commun
