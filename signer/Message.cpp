#include "Message.h"

#include "Lignes.h"
#include "MedOutil.h"
#include "Plateforme.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace signature {

namespace {

// The boundary of the signed message; peers rely on the text as it stands.
const QByteArray kFrontiere = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
constexpr int kOctetsParLigne = 57;

void Ecrit(QIODevice& sortie, const QByteArray& octets)
{
    if (sortie.write(octets) != octets.size())
        commun::Erreur_ES(errno ? errno : EIO);
}

// The attachment's file name line, as the message writes it.
QByteArray Ligne_Nom(const QByteArray& nom)
{
    return "        filename=\"" + nom + "\"\r\n";
}

const char* const kJours[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMois[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void Ecrit_Base64(QIODevice& sortie, const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(chemin);
    constexpr qint64 kMorceau = kOctetsParLigne * 1152;
    QByteArray reste;
    QByteArray lignes;
    for (;;) {
        QByteArray lu = f.read(kMorceau);
        if (lu.isEmpty() && f.error() != QFileDevice::NoError)
            commun::Erreur_ES(EIO);
        const bool fin = lu.isEmpty();
        reste += lu;
        qsizetype i = 0;
        lignes.clear();
        for (; i + kOctetsParLigne <= reste.size(); i += kOctetsParLigne)
            lignes += reste.mid(i, kOctetsParLigne).toBase64() + "\r\n";
        if (fin && i < reste.size()) {
            lignes += reste.mid(i).toBase64() + "\r\n";
            i = reste.size();
        }
        reste.remove(0, i);
        Ecrit(sortie, lignes);
        if (fin)
            break;
    }
}

} // namespace

QByteArray Date_Mime(const QDateTime& date)
{
    const QDate d = date.date();
    const QTime t = date.time();
    const int decalage = date.offsetFromUtc() / 60;
    const int absolu = decalage < 0 ? -decalage : decalage;
    char texte[64];
    std::snprintf(texte, sizeof texte, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kJours[d.dayOfWeek() - 1], d.day(), kMois[d.month() - 1], d.year(), t.hour(),
                  t.minute(), t.second(), decalage < 0 ? '-' : '+', absolu / 60, absolu % 60);
    return QByteArray(texte);
}

QByteArray Nom_Piece(const QString& chemin)
{
    QString nom = QFileInfo(chemin).fileName();
    for (QChar& c : nom) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return commun::Texte_Ansi(nom);
}

void Message_Ecrit(QIODevice& sortie, const QString& corps, const QStringList& fichiers,
                   const QDateTime& date)
{
    const QByteArray fin = "\r\n";
    const QByteArray frontiere = "--" + kFrontiere;
    QByteArray corpsLignes;
    for (const QString& l : commun::Lignes_Liste(corps)) {
        const QByteArray octets = commun::Texte_Ansi(l);
        corpsLignes += (octets.startsWith('.') ? "." + octets : octets) + fin;
    }
    if (fichiers.isEmpty()) {
        Ecrit(sortie, "Date: " + Date_Mime(date) + fin + fin + corpsLignes + "." + fin);
        return;
    }
    Ecrit(sortie, "Content-Type: multipart/mixed; boundary=\"" + kFrontiere + "\"" + fin
                      + "MIME-Version: 1.0" + fin + "Date: " + Date_Mime(date) + fin + fin
                      + "This is a multi-part message in MIME format" + fin + fin + frontiere + fin
                      + "Content-Type: text/plain" + fin + "Content-Transfer-Encoding: 7bit" + fin
                      + fin + corpsLignes);
    for (const QString& f : fichiers) {
        const QByteArray n = Nom_Piece(f);
        Ecrit(sortie, fin + frontiere + fin + "Content-Type: application/octet-stream;" + fin
                          + "        name=\"" + n + "\"" + fin + "Content-Transfer-Encoding: base64"
                          + fin + "Content-Disposition: attachment;" + fin + Ligne_Nom(n) + fin);
        Ecrit_Base64(sortie, f);
        // Each block ends with its own empty line.
        Ecrit(sortie, fin);
    }
    Ecrit(sortie, frontiere + "--" + fin + "." + fin);
}

QByteArray Mail_Message(const QString& corps, const QString& fichiers, const QString& dossier,
                        const QDateTime& date)
{
    QStringList pieces;
    for (const QString& f : commun::Lignes_Liste(fichiers)) {
        if (!f.isEmpty() && QFileInfo(f).isFile())
            pieces << f;
    }
    const QString in = commun::Chemin(dossier, QLatin1String(kIn));
    const QString out = commun::Chemin(dossier, QLatin1String(kOut));
    commun::Nettoyage nettoyage({out, in});
    commun::Fichier_Efface(out);
    if (!commun::Fichier_Efface_Verifie(in))
        commun::Erreur_Creation(in);
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            commun::Erreur_Creation(in);
        Message_Ecrit(f, corps, pieces, date);
        if (!f.flush())
            commun::Erreur_ES(errno ? errno : EIO);
    }
    QFile f(in);
    if (!f.open(QIODevice::ReadOnly))
        commun::Erreur_Ouverture(in);
    return commun::Lignes_CRLF(f.readAll());
}

bool Piece_Presente(const QByteArray& message, const QString& chemin)
{
    return message.contains(Ligne_Nom(Nom_Piece(chemin)));
}

void Message_Sauve(const QString& chemin, const QByteArray& message)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        commun::Erreur_Creation(chemin);
    Ecrit(f, commun::Lignes_CRLF(message));
    if (!f.flush())
        commun::Erreur_ES(errno ? errno : EIO);
}

bool Fichier_Signe(const QString& chemin)
{
    QFile f(chemin);
    if (!QFileInfo(chemin).isFile() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray debut = f.read(65536);
    if (debut.isEmpty())
        return false;
    for (const QByteArray& ligne : commun::Lignes_Liste(debut)) {
        const QByteArray l = ligne.trimmed();
        if (l.isEmpty())
            break;
        if (l.toLower().contains("smime-type=signed-data"))
            return true;
    }
    return false;
}

} // namespace signature
