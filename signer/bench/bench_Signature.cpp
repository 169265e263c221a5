// Benchmark of the signer: signs a file (10 MB unless told) with the test
// card, and prints the run's wall time less the fixed pauses (400 ms before
// the engine line, 100 ms before the conversion, 2000 ms at the end), the
// same work done by the bare commands (commandes-nues.sh), and the peak
// memory of the signing process. Run by hand: build/bench/bench_Signature [MB]
#include "Plateforme.h"
#include "MedOutil.h"
#include "Message.h"
#include "Question.h"
#include "TAVSignature1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

// A high-water mark in KiB that never falls, so it must be read before later work raises it.
// RUSAGE_SELF leaves out child processes such as openssl.
long PicKo()
{
    struct rusage r {};
    ::getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

// Current resident size in KiB, or 0 if it can't be read. A line "VmRSS:   12345 kB" loses its
// 6-character label, is trimmed, then cut at the space to give 12345.
long ActuelKo()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

int Lance(const QString& programme, const QStringList& arguments, const QString& dossier = QString())
{
    QProcess p;
    // The child's error text reaches the terminal, while its standard output is captured and
    // dropped.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!dossier.isEmpty())
        p.setWorkingDirectory(dossier);
    p.start(programme, arguments);
    // -1 removes the default 30-second limit, which a large file could exceed.
    p.waitForFinished(-1);
    return p.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    const int mo = argc > 1 ? std::atoi(argv[1]) : 10;
    // Qt picks its platform when the application object is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    commun::Application app(argc, argv);
    QTemporaryDir dossier;
    const QString P = dossier.filePath(QStringLiteral("P")) + QLatin1Char('/');
    const QString W = dossier.filePath(QStringLiteral("W")) + QLatin1Char('/');
    QDir().mkpath(W);
    // The "/." copies the folder's contents, hidden files included, into P, which cp creates.
    Lance(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), QStringLiteral(TAV_DIR_BANC "/."), P});
    QFile::copy(P + QStringLiteral("CPSW32.DLL"), W + QStringLiteral("CPSW32.DLL"));
    Lance(QStringLiteral(TAV_SOURCE_DIR_BANC "/scripts/make-test-card"), {dossier.filePath(QStringLiteral("carte"))});
    // The environment and program folder are set before the window exists, because its constructor
    // already copies libraries from one folder to the other. Child processes inherit the
    // environment too.
    qputenv("SOFTHSM2_CONF", QFile::encodeName(dossier.filePath(QStringLiteral("carte/softhsm2.conf"))));
    qputenv("TAV_WINDOWS_DIR", QFile::encodeName(W));
    commun::Repertoire_Programme_Fixe(P);

    const QString entree = dossier.filePath(QStringLiteral("document.bin"));
    {
        // Left uninitialized because the next line fills every byte: 10 MB is 10485760 bytes, or
        // 2621440 whole 32-bit words. The fixed seed gives the same document on each run, and
        // random bytes hardly compress.
        QByteArray octets(qsizetype(mo) * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(octets.data()), octets.size() / 4);
        QFile f(entree);
        f.open(QIODevice::WriteOnly);
        f.write(octets);
    }

    signature::TForm1 form;
    signature::TQuestion_Form question;
    // Without this pointer Cps_Signer skips the dialog and takes the empty code as a cancellation.
    signature::Question_Form = &question;
    // An empty handler makes termine() return here instead of asking the application to exit.
    form.Fin = [] {};
    QTimer repondeur;
    // Execution blocks while the dialog is open, so the answer has to come from a timer served by
    // the dialog's own event loop. The code is set before accept() because Cps_Signer reads it
    // once the dialog has closed.
    QObject::connect(&repondeur, &QTimer::timeout, [&] {
        if (question.isVisible()) {
            question.Question_Edit->setText(QStringLiteral("1234"));
            question.accept();
        }
    });
    repondeur.start(1);
    const long avant = ActuelKo();
    QElapsedTimer t;
    t.start();
    // Called directly: the window is never shown, so no first activation starts a second run.
    form.Execution({entree});
    // With the default delays 2500 ms come off, so 6200 ms elapsed counts as 3700. The short
    // polling waits stay in the figure.
    const qint64 signeur = t.elapsed() - form.delais.pauseMoteur - form.delais.pauseConversion
        - form.delais.pauseFin;
    // Read before the message is built again below, which could raise the peak.
    const long pic = PicKo();
    if (!form.Signe()) {
        std::fprintf(stderr, "la signature a échoué\n");
        return 1;
    }

    // The same work by the bare commands, on the message the signer signed.
    QByteArray message =
        signature::Mail_Message(QString(), entree, commun::Repertoire_Application(), form.Horloge());
    const QString msg = dossier.filePath(QStringLiteral("message.txt"));
    {
        QFile f(msg);
        f.open(QIODevice::WriteOnly);
        f.write(message);
    }
    message.clear();
    // Restarted after the message is written, so the bare figure covers the script alone.
    t.restart();
    const int r = Lance(QStringLiteral(TAV_SOURCE_DIR_BANC "/signer/bench/commandes-nues.sh"),
                        {W, msg, dossier.filePath(QStringLiteral("nu.tvs"))});
    const qint64 nu = t.elapsed();
    std::printf("fichier de %d Mo\n", mo);
    std::printf("signeur, pauses fixes déduites : %lld ms\n", static_cast<long long>(signeur));
    std::printf("commandes nues                 : %lld ms%s\n", static_cast<long long>(nu),
                r == 0 ? "" : " (en échec)");
    // 3700 ms against 3200 ms prints 1.16; a zero time prints 0.00 instead of dividing by it.
    std::printf("rapport                        : %.2f (visé : au plus 1,3)\n", nu > 0 ? double(signeur) / nu : 0.0);
    // KiB become MiB here, and the target scales with the document: 30 for 10 MB.
    std::printf("pic mémoire du processus       : %.1f Mo (%.1f Mo avant la signature ; visé : moins de %d Mo)\n",
                pic / 1024.0, avant / 1024.0, 3 * mo);
    return 0;
}
