#include "TestOutils.h"

#include "Plateforme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace tavtest {

QString Dossier_Source()
{
    return qEnvironmentVariable("TAV_SOURCE_DIR");
}

QString Dossier_Tav()
{
    return qEnvironmentVariable("TAV_DIR");
}

QString Copie_Dossier_Programme(const QString& dest)
{
    QDir().mkpath(dest);
    const Resultat r = Lance(QStringLiteral("/bin/cp"),
                             {QStringLiteral("-a"), QStringLiteral("--"), Dossier_Tav() + QStringLiteral("/."), dest});
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    QString d = QDir(dest).absolutePath();
    return d.endsWith('/') ? d : d + '/';
}

Carte Fabrique_Carte(const QString& dossier)
{
    const Resultat r = Lance(Dossier_Source() + QStringLiteral("/scripts/make-test-card"), {dossier});
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
    Carte c;
    c.dossier = QDir(dossier).absolutePath() + '/';
    c.softhsm2Conf = c.dossier + QStringLiteral("softhsm2.conf");
    c.autorite = c.dossier + QStringLiteral("ca.pem");
    c.autoriteCle = c.dossier + QStringLiteral("ca.key");
    c.certificat = c.dossier + QStringLiteral("card.pem");
    c.cle = c.dossier + QStringLiteral("card.key");
    return c;
}

void Autorite_Installe(const QString& dossierProgramme, const QString& certificat)
{
    const QString crlca = QDir(dossierProgramme).filePath(QStringLiteral("@CRLCA"));
    QDir().mkpath(crlca);
    const QString nom = crlca + '/' + QFileInfo(certificat).completeBaseName() + QStringLiteral("-") +
                        QString::number(qHash(certificat)) + QStringLiteral(".pem");
    QFile::remove(nom);
    EXPECT_TRUE(QFile::copy(certificat, nom));
    const Resultat r = Lance(QStringLiteral("/usr/bin/openssl"), {QStringLiteral("rehash"), crlca});
    EXPECT_EQ(r.code, 0) << r.erreurs.toStdString();
}

QByteArray Openssl(const QStringList& arguments, const QString& dossier)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* nom : {"OPENSSL_CONF", "SSL_CERT_FILE", "SSL_CERT_DIR"})
        env.remove(QString::fromLatin1(nom));
    const Resultat r = Lance(QStringLiteral("/usr/bin/openssl"), arguments, env, 60000, dossier);
    EXPECT_EQ(r.code, 0) << arguments.join(' ').toStdString() << "\n" << r.erreurs.toStdString();
    return r.sortie;
}

Resultat Lance(const QString& programme, const QStringList& arguments,
               const QProcessEnvironment& env, int delaiMs, const QString& dossier,
               const QByteArray& entree)
{
    Resultat r;
    QProcess p;
    p.setProgram(programme);
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    if (!dossier.isEmpty())
        p.setWorkingDirectory(dossier);
    if (entree.isEmpty())
        p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(10000))
        return r;
    if (!entree.isEmpty()) {
        p.write(entree);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(delaiMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.sortie = p.readAllStandardOutput();
        r.erreurs = p.readAllStandardError();
        return r;
    }
    r.sortie = p.readAllStandardOutput();
    r.erreurs = p.readAllStandardError();
    r.code = p.exitStatus() == QProcess::CrashExit ? -2 : p.exitCode();
    return r;
}

void Application_Essai()
{
    static int argc = 1;
    static char nom[] = "test";
    static char* argv[] = {nom, nullptr};
    // Never destroyed: Qt's own objects may outlive the tests' statics.
    static commun::Application* application = new commun::Application(argc, argv);
    (void)application;
}

QByteArray Lit(const QString& chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Ecrit(const QString& chemin, const QByteArray& octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << chemin.toStdString();
    f.write(octets);
}

} // namespace tavtest
