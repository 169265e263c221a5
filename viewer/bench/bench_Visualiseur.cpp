// Benchmark of the viewer: for each document size (1 and 40 MB unless
// told), the .tvs of a document of random bytes signed by a test authority
// is verified by the viewer's window, each run in a process of its own;
// printed, the medians of the runs: the time from the window's start to the
// verdict and to the end of the extraction, next to the bare
// `openssl smime -verify` of the same inflated file and to the bare
// inflation; and the viewer's peak memory, above what it held before the
// verification, per MB of document.
// Run by hand: build/bench/bench_Visualiseur [MB ...]
#include "Enregistrement.h"
#include "Fichiers.h"
#include "Plateforme.h"
#include "TAVVisualiseur1.h"
#include "TestOutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <vector>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int kEssais = 3;

int Openssl(const QStringList& arguments, const QString& dossier)
{
    QProcess p;
    p.setWorkingDirectory(dossier);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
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

// The resident memory of this process in kB: now (VmRSS) or its peak (VmHWM).
long Memoire(const char* champ)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (l.startsWith(champ))
            return l.mid(qstrlen(champ)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

qint64 Mediane(std::vector<qint64> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// One run of the viewer's window on the file, in this process: prints the
// times to the verdict and to the end, the memory before and the peak.
int Visualise(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    commun::Application app(argc, argv);
    commun::Repertoire_Programme_Fixe(QString::fromLocal8Bit(argv[2]));
    visualiseur::TForm1 fenetre(QString::fromLocal8Bit(argv[3]));
    QElapsedTimer chrono;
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
    const long avant = Memoire("VmRSS:");
    chrono.start();
    fenetre.show();
    while (!fenetre.Active())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const qint64 tempsFin = chrono.elapsed();
    std::printf("%lld %lld %ld %ld %s\n", static_cast<long long>(tempsVerdict), static_cast<long long>(tempsFin),
                avant, Memoire("VmHWM:"), fenetre.Panel4->text() == QLatin1String("Signature valide ...") ? "valide" : "?");
    return 0;
}

struct Mesure {
    qint64 verdict, fin;
    long avant, pic;
    QByteArray texte;
};

Mesure Lance(const QString& prog, const QString& tvs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--visualise"), prog, tvs});
    p.waitForFinished(-1);
    const QList<QByteArray> champs = p.readAllStandardOutput().trimmed().split(' ');
    if (champs.size() < 5)
        return {-1, -1, -1, -1, "?"};
    return {champs[0].toLongLong(), champs[1].toLongLong(), champs[2].toLong(), champs[3].toLong(), champs[4]};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--visualise") == 0)
        return Visualise(argc, argv);
    std::vector<int> tailles;
    for (int i = 1; i < argc; ++i)
        tailles.push_back(std::atoi(argv[i]));
    if (tailles.empty())
        tailles = {1, 40};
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
    // A usual start: the desktop registration is already in place.
    visualiseur::Tvs_Enregistre(QCoreApplication::applicationFilePath(), prog + "ZK.ico");

    for (const int mo : tailles) {
        // The signer's message around a document of random bytes.
        QByteArray m;
        {
            QByteArray doc(qsizetype(mo) * 1024 * 1024, '\0');
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(doc.data()), doc.size() / 4);
            const QByteArray f = "=_MoreStuf_2zzz1234sadvnqw3nerasdf";
            m = "Content-Type: multipart/mixed; boundary=\"" + f + "\"\r\nMIME-Version: 1.0\r\nDate: Wed, 5 Jan 2005 "
                "14:03:07 +0100\r\n\r\nThis is a multi-part message in MIME format\r\n\r\n--" + f
              + "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n\r\n\r\n--" + f
              + "\r\nContent-Type: application/octet-stream;\r\n        name=\"doc.bin\"\r\nContent-Transfer-Encoding: "
                "base64\r\nContent-Disposition: attachment;\r\n        filename=\"doc.bin\"\r\n\r\n";
            for (qsizetype i = 0; i < doc.size(); i += 57)
                m += doc.mid(i, 57).toBase64() + "\r\n";
            m += "\r\n--" + f + "--\r\n.\r\n";
        }
        Ecrit(d + "/cpsmsg.txt", m);
        m = QByteArray();
        Openssl({"smime", "-sign", "-signer", "s.pem", "-inkey", "s.key", "-in", "cpsmsg.txt", "-nodetach", "-out",
                 "signe.txt"},
                d);
        const QString tvs = d + "/doc.tvs";
        commun::Fichier_Compresse(d + "/signe.txt", tvs);

        // The bare verification and the bare inflation of the same file.
        std::vector<qint64> nus, inflations, verdicts, fins;
        int code = -1;
        QElapsedTimer chrono;
        for (int e = 0; e < kEssais; ++e) {
            chrono.start();
            code = Openssl({"smime", "-verify", "-CApath", prog + "@CRLCA", "-no-CAfile", "-no-CAstore", "-in",
                            "signe.txt", "-out", "nu.txt"},
                           d);
            nus.push_back(chrono.elapsed());
            chrono.start();
            commun::Fichier_Decompresse(tvs, d + "/gonfle.txt", -1);
            inflations.push_back(chrono.elapsed());
        }
        // The viewer, each run a process of its own.
        Mesure derniere{};
        long surplus = 0;
        for (int e = 0; e < kEssais; ++e) {
            derniere = Lance(prog, tvs);
            verdicts.push_back(derniere.verdict);
            fins.push_back(derniere.fin);
            surplus = std::max(surplus, derniere.pic - derniere.avant);
        }
        const qint64 nu = Mediane(nus);
        const qint64 verdict = Mediane(verdicts);
        std::printf("document: %d MB, .tvs %lld bytes, inflated %lld bytes\n", mo,
                    static_cast<long long>(QFileInfo(tvs).size()),
                    static_cast<long long>(QFileInfo(d + "/gonfle.txt").size()));
        std::printf("  bare smime -verify: %lld ms (exit %d); bare inflation: %lld ms\n", static_cast<long long>(nu),
                    code, static_cast<long long>(Mediane(inflations)));
        std::printf("  viewer, start to verdict: %lld ms (%s), to document extracted: %lld ms\n",
                    static_cast<long long>(verdict), derniere.texte.constData(),
                    static_cast<long long>(Mediane(fins)));
        std::printf("  ratio of the verdict to the bare verify: %.2f; to verify and inflation: %.2f\n",
                    nu > 0 ? double(verdict) / double(nu) : 0.0,
                    nu > 0 ? double(verdict) / double(nu + Mediane(inflations)) : 0.0);
        std::printf("  viewer's memory: %ld kB before the verification, peak %ld kB: %.2f MB per MB of document\n",
                    derniere.avant, derniere.pic, double(surplus) / 1024.0 / double(std::max(mo, 1)));
        for (const char* f : {"cpsmsg.txt", "signe.txt", "doc.tvs", "nu.txt", "gonfle.txt"})
            QFile::remove(d + '/' + f);
        std::fflush(stdout);
    }
    return 0;
}
