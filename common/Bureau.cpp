/*
 * Turns a program's description into three desktop files and writes them under the user's XDG
 * folders. Enregistrement_Textes works out paths and texts without touching the disk;
 * Enregistrement_Ecrit then writes them. For mimeapps.list the current file is read and passed
 * through Defaut_Applique at writing time, since its other lines belong to the user. Each write
 * goes through Fichier_Ecrit_Si_Change, whose answer for the type file decides whether the MIME
 * database is refreshed.
 */
#include "Bureau.h"

#include "Plateforme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace commun {

namespace {

// An unset, empty or relative variable falls back to the home folder plus defaut, which must
// therefore start with a slash.
QString dossierXdg(const char* variable, const QString& defaut)
{
    const QString d = qEnvironmentVariable(variable);
    // The base-directory rules: a relative value is ignored.
    if (!d.isEmpty() && QDir::isAbsolutePath(d))
        return d;
    return QDir::homePath() + defaut;
}

// A file that cannot be opened reads as empty, so a user without mimeapps.list starts from no
// lines at all.
QByteArray lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// mime is the folder that holds packages, not packages itself. Without the tool on the PATH
// nothing is run and nothing is raised.
void rafraichitTypes(const QString& mime, int delai)
{
    const QString outil = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (outil.isEmpty())
        return;
    QProcess p;
    Processus_Prepare(p, outil, {mime});
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForFinished(delai))
        Processus_Arrete(p);
}

} // namespace

// The comparison is byte for byte, and a missing file counts as different even when contenu is
// empty.
bool Fichier_Ecrit_Si_Change(const QString& chemin, const QByteArray& contenu)
{
    QFile actuel(chemin);
    if (actuel.open(QIODevice::ReadOnly) && actuel.readAll() == contenu)
        return false;
    actuel.close();
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the previous file as it was.
    QSaveFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(contenu) != contenu.size() || !f.commit())
        Erreur_Creation(chemin);
    return true;
}

// For example a$b% becomes "a\$b%%", the double quotes included.
QString Exec_Guillemets(const QString& programme)
{
    QString cite = QStringLiteral("\"");
    for (const QChar c : programme) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            cite += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            cite += QLatin1Char('%');
        cite += c;
    }
    return cite + QLatin1Char('"');
}

// Works in one pass over the source characters, so the backslashes it adds are not escaped again.
QString Valeur_Bureau(const QString& valeur)
{
    QString r;
    for (const QChar c : valeur) {
        if (c == QLatin1Char('\\'))
            r += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            r += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            r += QLatin1String("\\r");
        else
            r += c;
    }
    return r;
}

// The order matters: quoting comes first, then its backslashes are escaped as part of the value. A
// $ in the path becomes \$ and then \\$ in the file.
QString Exec_Cite(const QString& programme)
{
    return Valeur_Bureau(Exec_Guillemets(programme));
}

Enregistrement Enregistrement_Textes(const Type_Bureau& t, const QString& programme, const QString& icone)
{
    Enregistrement e;
    const QString donnees = dossierXdg("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString config = dossierXdg("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    e.mimeFichier = donnees + QStringLiteral("/mime/packages/") + t.paquet;
    e.mimeTexte = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                 "  <mime-type type=\"%1\">\n"
                                 "    <comment>%2</comment>\n"
                                 "    <glob pattern=\"%3\"/>\n"
                                 "  </mime-type>\n"
                                 "</mime-info>\n")
                      .arg(t.type, t.commentaire.toHtmlEscaped(), t.motif)
                      .toUtf8();
    e.desktopFichier = donnees + QStringLiteral("/applications/") + t.entree;
    // The arguments are replaced in a single pass, so a %1 inside a path or name is not taken for
    // a marker. %f has no digit and stays for the desktop to fill in.
    e.desktopTexte = QStringLiteral("[Desktop Entry]\n"
                                    "Type=Application\n"
                                    "Name=%1\n"
                                    "Comment=%2\n"
                                    "Exec=%3 %f\n"
                                    "Icon=%4\n"
                                    "MimeType=%5;\n"
                                    "Terminal=false\n"
                                    "NoDisplay=true\n")
                         .arg(t.nom, t.description, Exec_Cite(programme), Valeur_Bureau(icone), t.type)
                         .toUtf8();
    e.defautFichier = config + QStringLiteral("/mimeapps.list");
    e.type = t.type;
    e.entree = t.entree;
    return e;
}

QByteArray Defaut_Applique(const QByteArray& mimeapps, const QString& type, const QString& entree)
{
    const QByteArray section = "[Default Applications]";
    // The equals sign belongs to the key, so that a longer type name starting with the same text
    // does not match.
    const QByteArray cle = type.toUtf8() + '=';
    const QByteArray ligneDefaut = cle + entree.toUtf8();
    // "a\nb\n" splits into a, b and an empty piece. That last piece is dropped here and the final
    // join puts the line end back.
    QList<QByteArray> lignes = mimeapps.split('\n');
    // The file's last line end; blank lines before it are the user's.
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    int debut = -1;
    for (int i = 0; i < lignes.size(); ++i) {
        if (lignes.at(i).trimmed() == section) {
            debut = i;
            break;
        }
    }
    if (debut < 0) {
        // A blank line sets the new section apart, unless the file is empty or already ends with
        // one.
        if (!lignes.isEmpty() && !lignes.last().trimmed().isEmpty())
            lignes.append(QByteArray());
        lignes.append(section);
        lignes.append(ligneDefaut);
    } else {
        bool fait = false;
        // The search stops at the next section header, so the same key under another section is
        // left alone. It goes on after a match, to replace duplicates too.
        for (int i = debut + 1; i < lignes.size() && !lignes.at(i).trimmed().startsWith('['); ++i) {
            if (lignes.at(i).trimmed().startsWith(cle)) {
                lignes[i] = ligneDefaut;
                fait = true;
            }
        }
        if (!fait)
            lignes.insert(debut + 1, ligneDefaut);
    }
    return lignes.join('\n') + '\n';
}

void Enregistrement_Ecrit(const Enregistrement& e, int delai)
{
    const bool typeChange = Fichier_Ecrit_Si_Change(e.mimeFichier, e.mimeTexte);
    Fichier_Ecrit_Si_Change(e.desktopFichier, e.desktopTexte);
    Fichier_Ecrit_Si_Change(e.defautFichier, Defaut_Applique(lit(e.defautFichier), e.type, e.entree));
    // Going up twice from mime/packages/<paquet> gives the mime folder that the tool expects. The
    // refresh runs after the writes, so it sees the new type.
    if (typeChange)
        rafraichitTypes(QFileInfo(QFileInfo(e.mimeFichier).absolutePath()).absolutePath(), delai);
}

} // namespace commun
