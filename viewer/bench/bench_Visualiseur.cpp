// Benchmark of the viewer: verifies the .tvs of a document (10 MB unless
// told) signed by a test authority, and prints the viewer's time from the
// start of its activation to the verdict and to the end of the extraction,
// next to the bare `openssl smime -verify` of the same inflated file.
// Run by hand: build/bench/bench_Visualiseur [MB]
#include "Fichiers.h"
#include "Plateforme.h"
#include "TAVVisualiseur1.h"
#include "TestOutils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QEvent>

#include <functional>

#include <cstdio>

namespace {

int Openssl(const QStringList& arguments, const QString& dossier)
{
    QProcess p;
    p.setWorkingDirectory(dossier);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/openssl"), arguments);
    p.waitForFinished(-1);
    return p.exitCode();
}

void Ecrit(const QString& chemin, const QByteArray& octets)
{
    QFile f(chemin);
    if (f.open(QIODevice::WriteOnly))
        f.write(octets);
}

} // namespace

int main(int argc, char** argv)
{
    const int mo = argc > 1 ? std::atoi(argv[1]) : 10;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TAV_DIR"))
        qputenv("TAV_DIR", TAV_DIR_BANC);
    commun::Application app(argc, argv);

    // The program folder, with the test authority as its only trust anchor.
    const tavtest::Programme_Copie copie;
    const QString d = copie.racine.chopped(1);
    const QString prog = copie.P;
    QDir(prog + "@CRLCA").removeRecursively();
    QDir().mkpath(prog + "@CRLCA");
    Ecrit(d + "/ext.cnf", "[s]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n");
    Openssl({"req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-subj",
             "/CN=Banc", "-days", "30", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign"},
            d);
    Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "s.key", "-out", "s.csr", "-subj",
             "/C=FR/SN=BANC/GN=ESSAI"},
            d);
    Openssl({"x509", "-req", "-in", "s.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "30",
             "-extfile", "ext.cnf", "-extensions", "s", "-out", "s.pem"},
            d);
    QFile::copy(d + "/ca.pem", prog + "@CRLCA/ca.pem");
    Openssl({"rehash", prog + "@CRLCA"}, d);

    // The signer's message around a document of random bytes.
    QByteArray doc(qsizetype(mo) * 1024 * 1024, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(doc.data()), doc.size() / 4);
    const QByteArray f = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
    QByteArray m = "Content-Type: multipart/mixed; boundary=\"" + f + "\"\r\nMIME-Version: 1.0\r\nDate: Wed, 5 Jan 2005 "
                   "14:03:07 +0100\r\n\r\nThis is a multi-part message in MIME format\r\n\r\n--" + f
                 + "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n\r\n--" + f
                 + "\r\nContent-Type: application/octet-stream;\r\n        name=\"doc.bin\"\r\nContent-Transfer-Encoding: "
                   "base64\r\nContent-Disposition: attachment;\r\n        filename=\"doc.bin\"\r\n\r\n";
    for (qsizetype i = 0; i < doc.size(); i += 57)
        m += doc.mid(i, 57).toBase64() + "\r\n";
    m += "\r\n--" + f + "--\r\n.\r\n";
    Ecrit(d + "/cpsmsg.txt", m);
    Openssl({"smime", "-sign", "-signer", "s.pem", "-inkey", "s.key", "-in", "cpsmsg.txt", "-nodetach", "-out",
             "signe.txt"},
            d);
    commun::Fichier_Compresse(d + "/signe.txt", d + "/doc.tvs");

    // The bare verification of the same inflated file.
    QElapsedTimer chrono;
    chrono.start();
    const int nu = Openssl({"smime", "-verify", "-CApath", prog + "@CRLCA", "-no-CAfile", "-no-CAstore", "-in",
                            "signe.txt", "-out", "nu.txt"},
                           d);
    const qint64 tempsNu = chrono.elapsed();

    // The viewer, in this process, from its activation on.
    commun::Repertoire_Programme_Fixe(prog);
    visualiseur::TForm1 fenetre(d + "/doc.tvs");
    // The verdict line is repainted at once when the verdict is known.
    qint64 tempsVerdict = -1;
    struct Guet : QObject {
        std::function<void()> vu;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                vu();
            return false;
        }
    } guet;
    guet.vu = [&] {
        if (tempsVerdict < 0 && fenetre.Panel4->text().startsWith(QStringLiteral("Signature")))
            tempsVerdict = chrono.elapsed();
    };
    fenetre.Panel4->installEventFilter(&guet);
    chrono.restart();
    fenetre.show();
    while (!fenetre.Active())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const qint64 tempsFin = chrono.elapsed();

    std::printf("document: %d MB, .tvs %lld bytes\n", mo, static_cast<long long>(QFileInfo(d + "/doc.tvs").size()));
    std::printf("bare smime -verify: %lld ms (exit %d)\n", static_cast<long long>(tempsNu), nu);
    std::printf("viewer, start to verdict: %lld ms (%s)\n", static_cast<long long>(tempsVerdict),
                qPrintable(fenetre.Panel4->text()));
    std::printf("viewer, start to document extracted: %lld ms\n", static_cast<long long>(tempsFin));
    std::printf("ratio to the bare verify: %.2f (verdict), %.2f (extracted)\n",
                tempsNu > 0 ? double(tempsVerdict) / double(tempsNu) : 0.0,
                tempsNu > 0 ? double(tempsFin) / double(tempsNu) : 0.0);
    return 0;
}
