/*
 * Carries out one run of handing a document to the desktop's mail program. Execute reads the
 * settings, turns the given path into an absolute one and settles on a single Issue, which then
 * drives the journal line, the message shown and the exit code. The sending path looks for the
 * mail program, obtains a path it can be given, runs the command and translates its end back into
 * an Issue. The journal is written before any message is displayed.
 */
#include "AutoMail.h"

#include "Dialogues.h"
#include "PieceJointe.h"
#include "Plateforme.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <langinfo.h>

namespace automail {

// Splits each line at its first '=', so a value may itself contain that sign. Keys are compared in
// lower case, and when a key is repeated the last line wins. Trimming also removes the carriage
// return of a CRLF file.
Reglages Reglages_Lit(const QByteArray& texte, const QString& dossier)
{
    Reglages r;
    for (QByteArray ligne : texte.split('\n')) {
        ligne = ligne.trimmed();
        if (ligne.isEmpty() || ligne.startsWith(';') || ligne.startsWith('#') || ligne.startsWith('['))
            continue;
        const qsizetype egal = ligne.indexOf('=');
        if (egal < 0)
            continue;
        const QByteArray cle = ligne.left(egal).trimmed().toLower();
        const QString valeur = QString::fromUtf8(ligne.mid(egal + 1).trimmed());
        // Only "aucun", in any letter case, turns sending off; an empty or unknown value leaves it
        // on.
        if (cle == "envoi")
            r.envoi = valeur.compare(QLatin1String("aucun"), Qt::CaseInsensitive) != 0;
        else if (cle == "journal")
            r.journal = valeur.isEmpty() ? QString() : QDir(dossier).absoluteFilePath(valeur);
    }
    return r;
}

QString Issue_Nom(Issue issue)
{
    switch (issue) {
    case Issue::Remis: return QStringLiteral("remis au courrier");
    case Issue::Enregistre: return QStringLiteral("enregistré");
    case Issue::Absent: return QStringLiteral("fichier absent");
    case Issue::SansCourrier: return QStringLiteral("aucun logiciel de courrier");
    case Issue::CopieImpossible: return QStringLiteral("copie impossible");
    case Issue::Echec: return QStringLiteral("échec");
    }
    // Reached only by a value outside the enumeration, as each named case returns above.
    return QString();
}

int Issue_Code(Issue issue)
{
    return issue == Issue::Remis || issue == Issue::Enregistre ? 0 : 1;
}

QString Issue_Message(Issue issue)
{
    switch (issue) {
    case Issue::Absent: return QString::fromUtf8(Texte_Absent);
    case Issue::SansCourrier: return QString::fromUtf8(Texte_Sans_Courrier);
    case Issue::CopieImpossible: return QString::fromUtf8(Texte_Copie_Impossible);
    case Issue::Echec: return QString::fromUtf8(Texte_Echec);
    // Remis and Enregistre come here; the empty text is what tells Execute to show no dialog.
    default: return QString();
    }
}

QString Programme_Courrier()
{
    // Searches the PATH at each call and gives an empty string when nothing is found, which envoie
    // tests before sending.
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}

Commande Commande_Envoi(const QString& chemin)
{
    return {Programme_Courrier(),
            {QStringLiteral("--subject"), QString::fromUtf8(Sujet), QStringLiteral("--attach"), chemin}};
}

Issue Issue_Envoi(const commun::Fin_Programme& fin)
{
    // The exit code is looked at only for a program that ended normally, so the other two ends
    // return first.
    switch (fin.issue) {
    case commun::Fin_Programme::NonLance: return Issue::SansCourrier;
    case commun::Fin_Programme::Plante: return Issue::Echec;
    case commun::Fin_Programme::Termine: break;
    }
    // Code 3 must be tested before the general rule, which would report it as Echec.
    if (fin.code == 3)
        return Issue::SansCourrier;
    return fin.code == 0 ? Issue::Remis : Issue::Echec;
}

// The backslash is doubled so that the escapes stay unambiguous: a real tab gives \t, while a
// backslash followed by the letter t gives \\t. Another control character such as U+0007 becomes
// \x07.
QString Champ_Journal(const QString& texte)
{
    QString champ;
    for (const QChar c : texte) {
        if (c == QLatin1Char('\\'))
            champ += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\t'))
            champ += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            champ += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            champ += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            champ += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            champ += c;
    }
    return champ;
}

QByteArray Ligne_Journal(const QString& date, int arguments, const QString& chemin, Issue issue,
                         const QString& remis)
{
    QString taille = QStringLiteral("-"), empreinte = QStringLiteral("-");
    QFile f(chemin);
    // The isFile test keeps folders out. Size and digest are set together only once the whole file
    // has been read, so a failure on the way leaves "-" in both fields.
    if (QFileInfo(chemin).isFile() && f.open(QIODevice::ReadOnly)) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (h.addData(&f)) {
            taille = QString::number(f.size());
            empreinte = QString::fromLatin1(h.result().toHex());
        }
    }
    // The field order is the journal's format. Both paths are escaped before the join, since a raw
    // tab in a name would shift the fields after it.
    const QStringList champs = {date,      QString::number(arguments), Champ_Journal(chemin),
                                taille,    empreinte,                  Issue_Nom(issue),
                                remis.isEmpty() ? QStringLiteral("-") : Champ_Journal(remis)};
    return champs.join(QLatin1Char('\t')).toUtf8();
}

namespace {

// A journal that cannot be opened is passed over silently and changes neither the outcome nor the
// exit code.
void journal_Ajoute(const QString& journal, const QByteArray& ligne)
{
    if (journal.isEmpty())
        return;
    QFile f(journal);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(ligne + '\n');
}

// Hands the file over; remis receives the path handed, if any.
Issue envoie(const QString& chemin, Piece_Jointe& piece, QString* remis)
{
    // Checked before the path is prepared, so no copy is made when there is no program to receive
    // it.
    if (Programme_Courrier().isEmpty())
        return Issue::SansCourrier;
    *remis = piece.Chemin(chemin);
    // remis is then still empty, and the journal shows "-". If the command itself fails later,
    // remis keeps the path that was handed over.
    if (remis->isEmpty())
        return Issue::CopieImpossible;
    // Paths are UTF-8 here whatever the locale; the mail command
    // encodes them in its locale's character set, which must agree.
    if (QByteArray(nl_langinfo(CODESET)) != "UTF-8")
        qputenv("LC_ALL", "C.UTF-8");
    const Commande c = Commande_Envoi(*remis);
    return Issue_Envoi(commun::Programme_Attend(c.programme, c.arguments, nullptr));
}

} // namespace

int Execute(const QString& ligne, int arguments)
{
    // Built on each run, even one that sends nothing, and kept until Execute returns, so it
    // outlives the mail command started in envoie.
    Piece_Jointe piece;
    const QString dossier = commun::Repertoire_Programme();
    // The name is appended directly, so the folder must end with a separator.
    QFile ini(dossier + QString::fromLatin1(Fichier_Reglages));
    // An unreadable settings file counts as an empty one: sending stays on and there is no
    // journal.
    const Reglages reglages =
        Reglages_Lit(ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray(), dossier);
    const QString chemin = ligne.isEmpty() ? QString() : QFileInfo(ligne).absoluteFilePath();

    Issue issue;
    QString remis;
    // The file is checked before the sending setting, so a missing document is reported as Absent
    // even with Envoi=aucun.
    if (chemin.isEmpty() || !QFileInfo(chemin).isFile())
        issue = Issue::Absent;
    else if (!reglages.envoi)
        issue = Issue::Enregistre;
    else
        issue = envoie(chemin, piece, &remis);
    // Written for each outcome, failures included, and ahead of the dialog, so the line does not
    // wait for the user to close it.
    journal_Ajoute(reglages.journal, Ligne_Journal(QDateTime::currentDateTime().toString(Qt::ISODate), arguments,
                                                   chemin, issue, remis));
    const QString message = Issue_Message(issue);
    if (!message.isEmpty())
        commun::Message_Affiche(nullptr, message);
    return Issue_Code(issue);
}

} // namespace automail
