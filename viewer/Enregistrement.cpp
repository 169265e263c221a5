/*
 * Registers a program as the user's default opener for *.tvs files, through the freedesktop
 * configuration files. Tvs_Enregistre writes the type definition, then a desktop entry holding the
 * command, then the line of mimeapps.list that ties the two together. Each file is written only
 * when its content differs, so a repeated call with the same values rewrites nothing. The type
 * database is refreshed only after the definition itself was written.
 */
#include "Enregistrement.h"

#include "Plateforme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace visualiseur {

namespace {

// The default is appended as it stands and must begin with "/": with the variable unset and home
// /home/u, "/.config" gives /home/u/.config.
QString dossierXdg(const char* variable, const QString& defaut)
{
    const QString d = qEnvironmentVariable(variable);
    // The base-directory rules: a relative value is ignored.
    if (!d.isEmpty() && QDir::isAbsolutePath(d))
        return d;
    return QDir::homePath() + defaut;
}

// Writes the file only when its content differs; true when it was written.
bool ecrit(const QString& chemin, const QByteArray& contenu)
{
    // A file that is missing or cannot be read counts as different.
    QFile actuel(chemin);
    if (actuel.open(QIODevice::ReadOnly) && actuel.readAll() == contenu)
        return false;
    actuel.close();
    // QSaveFile does not create folders, so the parents must exist before it opens.
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    // QSaveFile replaces the target only at commit, so a failed write leaves the previous file
    // whole.
    QSaveFile f(chemin);
    if (!f.open(QIODevice::WriteOnly) || f.write(contenu) != contenu.size() || !f.commit())
        commun::Erreur_Creation(chemin);
    return true;
}

// A value of the string type: backslash and the line ends escaped.
QString valeurBureau(const QString& v)
{
    // This escaping comes on top of the quoting of Commande_Bureau: a backslash in the program's
    // path is doubled there and doubled again here, giving four in the Exec line.
    QString r;
    for (const QChar c : v) {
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

// A missing tool or a failed run is passed over in silence. The call can block for about 21
// seconds at worst.
void rafraichitTypes(const QString& mime)
{
    const QString outil = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (outil.isEmpty())
        return;
    QProcess p;
    commun::Processus_Prepare(p, outil, {mime});
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForFinished(20000))
        p.kill();
    // Gives a killed process time to end before its QProcess is destroyed.
    p.waitForFinished(1000);
}

} // namespace

// For example, /opt/a$b 5% becomes "/opt/a\$b 5%%" %f. The %f stays outside the quotes, where the
// desktop puts the file's path.
QString Commande_Bureau(const QString& programme)
{
    // Inside the quotes, " ` $ and \ take a backslash; % is doubled.
    QString cite = QStringLiteral("\"");
    for (const QChar c : programme) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            cite += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            cite += QLatin1Char('%');
        cite += c;
    }
    cite += QLatin1String("\" %f");
    return cite;
}

void Tvs_Enregistre(const QString& programme, const QString& icone)
{
    const QString donnees = dossierXdg("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString config = dossierXdg("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    const QString type = QString::fromLatin1(kTypeTvs);

    // 1. The type: *.tvs in any case (globs ignore case unless told otherwise).
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                           "  <mime-type type=\"" + type.toUtf8() + "\">\n"
                           "    <comment>Fichier TAV-Signature</comment>\n"
                           "    <glob pattern=\"*.tvs\"/>\n"
                           "  </mime-type>\n"
                           "</mime-info>\n";
    const QString mime = donnees + QStringLiteral("/mime");
    const bool nouveau = ecrit(mime + QStringLiteral("/packages/tav-signature.xml"), xml);

    // 2. The command that opens it.
    const QString entree = QStringLiteral("[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=TAV-Visualiseur\n"
                                          "Comment=Vérification d'un fichier TAV-Signature\n"
                                          "Exec=%1\n"
                                          "Icon=%2\n"
                                          "MimeType=%3;\n"
                                          "NoDisplay=true\n"
                                          "Terminal=false\n")
                               .arg(valeurBureau(Commande_Bureau(programme)), valeurBureau(icone), type);
    ecrit(donnees + QStringLiteral("/applications/") + QLatin1String(kEntreeBureau), entree.toUtf8());

    // 3. That command as the type's default; the rest of the list stays.
    const QString liste = config + QStringLiteral("/mimeapps.list");
    QFile f(liste);
    QList<QByteArray> lignes;
    if (f.open(QIODevice::ReadOnly))
        lignes = f.readAll().split('\n');
    f.close();
    // The final line end gives an empty last item; dropping it lets the join below restore exactly
    // one, so an unchanged list compares equal.
    while (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    // The "=" keeps a longer type name that starts the same way from matching.
    const QByteArray cle = type.toUtf8() + '=';
    const QByteArray valeur = cle + kEntreeBureau;
    // The section, and the key in it.
    qsizetype debut = -1, fin = lignes.size();
    // debut becomes the index of the first such section's heading, and fin that of the next
    // heading, or the end of the list.
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const QByteArray l = lignes.at(i).trimmed();
        if (l == "[Default Applications]" && debut < 0) {
            debut = i;
            continue;
        }
        if (debut >= 0 && l.startsWith('[')) {
            fin = i;
            break;
        }
    }
    if (debut < 0) {
        if (!lignes.isEmpty())
            lignes << QByteArray();
        lignes << "[Default Applications]" << valeur;
    } else {
        qsizetype trouve = -1;
        for (qsizetype i = debut + 1; i < fin; ++i) {
            if (lignes.at(i).trimmed().startsWith(cle))
                trouve = i;
        }
        if (trouve >= 0) {
            // The whole line is replaced, including other entries it named for this type.
            lignes[trouve] = valeur;
        } else {
            // Steps back over blank lines so that the key joins the section's entries: heading at
            // 0, entries at 1 and 2, a blank at 3 and the next heading at 4 give an insertion at
            // 3.
            qsizetype apres = fin;
            while (apres > debut + 1 && lignes.at(apres - 1).trimmed().isEmpty())
                --apres;
            lignes.insert(apres, valeur);
        }
    }
    ecrit(liste, lignes.join('\n') + '\n');

    if (nouveau)
        rafraichitTypes(mime);
}

} // namespace visualiseur
