// The memory a document or a picture takes to open, each opening run in a
// child process of its own whose peak resident memory (VmHWM) is read
// before and after it: a valid "Data" page of 8192 × 16000 pixels at 32
// bits (524 MB once inflated), a zlib bomb of 1 GiB that is refused at the
// cap, and an A4 scan at 600 dpi (24 bits) opened as a picture and
// resampled. The floor is what the child holds before the opening (Qt, the
// window never shown); the aims are twice the inflated picture above it for
// the page and the cap plus 64 MB for the bomb. Run by hand: bench_Memoire
// [folder] (a temporary folder by default).
#include "Banc.h"
#include "TAVBitmap.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"

#include "Plateforme.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <functional>

using namespace cerfa;

namespace {

// A BMP file's headers (40-byte info header, no compression).
QByteArray entetes(int w, int h, int bits)
{
    const quint32 ligne = quint32((qint64(w) * bits + 31) / 32 * 4);
    QByteArray b;
    QDataStream d(&b, QIODevice::WriteOnly);
    d.setByteOrder(QDataStream::LittleEndian);
    d << quint8('B') << quint8('M') << quint32(54 + ligne * quint32(h)) << quint32(0) << quint32(54)
      << quint32(40) << qint32(w) << qint32(h) << quint16(1) << quint16(bits) << quint32(0)
      << quint32(ligne * quint32(h)) << quint32(0) << quint32(0) << quint32(0) << quint32(0);
    return b;
}

// A white page with a black rule every 40 rows, row by row.
QByteArray rang(int w, int bits, int y)
{
    const qsizetype ligne = (qint64(w) * bits + 31) / 32 * 4;
    QByteArray r(ligne, y % 40 == 0 ? '\0' : '\xff');
    for (qsizetype x = (y * 7) % 97; x < ligne; x += 997)
        r[x] = char(y);
    return r;
}

// Writes a zlib stream (level 1) of what the pieces give, never holding
// it whole; returns the file's size.
qint64 ecritFlux(const QString& chemin, const std::function<bool(QByteArray&)>& morceau)
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        commun::Erreur_Creation(chemin);
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray entree;
    char sortie[1 << 16];
    bool encore = true;
    while (encore) {
        entree.clear();
        encore = morceau(entree);
        z.next_in = reinterpret_cast<Bytef*>(entree.data());
        z.avail_in = uInt(entree.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(sortie);
            z.avail_out = sizeof sortie;
            deflate(&z, encore ? Z_NO_FLUSH : Z_FINISH);
            f.write(sortie, qint64(sizeof sortie - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return f.size();
}

// The "Data" page: the picture marker, the BMP file, the section marker
// and a field section.
qint64 pageData(const QString& chemin, int w, int h)
{
    int y = -1;
    return ecritFlux(chemin, [&](QByteArray& b) {
        if (y < 0)
            b = QByteArray(Marqueur_Image) + entetes(w, h, 32);
        else if (y < h)
            b = rang(w, 32, y);
        else
            b = QByteArray(Marqueur_Champs) + "12#\r\n100#100#300#Libre#un#\r\n";
        return ++y <= h;
    });
}

// 1 GiB of zeros.
qint64 bombe(const QString& chemin)
{
    int n = 0;
    return ecritFlux(chemin, [&](QByteArray& b) {
        b = QByteArray(1 << 20, '\0');
        return ++n < 1024;
    });
}

qint64 crete()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong() << 10;
    return -1;
}

// The child: the window made (never shown), then one opening. Prints
// "floor peak ms error".
int enfant(const QString& genre, const QString& chemin, const QString& dossier)
{
    commun::Repertoire_Programme_Fixe(dossier + QLatin1Char('/'));
    commun::Repondeur_Fixe([](const commun::Demande&) { return QString(); });
    TForm1 w({});
    const qint64 plancher = crete();
    QElapsedTimer t;
    t.start();
    QString erreur = QStringLiteral("-");
    try {
        if (genre == QLatin1String("image"))
            w.Image_Ouvre(chemin);
        else
            w.CRF_Charge(chemin);
    } catch (const commun::Erreur& e) {
        erreur = e.texte();
    }
    std::printf("%lld %lld %lld %s\n", static_cast<long long>(plancher), static_cast<long long>(crete()),
                static_cast<long long>(t.elapsed()), erreur.toUtf8().constData());
    w.Page_Store_Vide();
    return 0;
}

struct Mesure {
    double plancher = 0, crete = 0, ms = 0;  // MB, MB, ms
    QString erreur;
};

Mesure mesure(const QString& genre, const QString& chemin, const QString& dossier)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--enfant"), genre, chemin, dossier});
    p.waitForFinished(-1);
    const QList<QByteArray> champs = p.readAllStandardOutput().trimmed().split(' ');
    Mesure m;
    if (champs.size() < 4)
        commun::Leve(QStringLiteral("L'ouverture de %1 n'a rien rendu").arg(chemin));
    m.plancher = champs[0].toDouble() / 1e6;
    m.crete = champs[1].toDouble() / 1e6;
    m.ms = champs[2].toDouble();
    m.erreur = QString::fromUtf8(champs.mid(3).join(' '));
    return m;
}

// One opening's line; but < 0: no aim.
void ligne(const QString& quoi, const Mesure& m, double but = -1)
{
    const QString aim = but < 0 ? QString()
                                : QStringLiteral(" (but %1 Mo : %2)")
                                      .arg(but, 0, 'f', 0)
                                      .arg(m.crete - m.plancher <= but ? QStringLiteral("tenu") : QStringLiteral("MANQUÉ"));
    std::printf("%-30s plancher %5.0f Mo, crête %5.0f Mo, au-dessus %5.0f Mo%s, %6.0f ms\n",
                quoi.toUtf8().constData(), m.plancher, m.crete, m.crete - m.plancher, aim.toUtf8().constData(), m.ms);
    std::printf("%-34s %s\n", "", m.erreur == QLatin1String("-") ? "ouvert" : ("refusé : " + m.erreur).toUtf8().constData());
    std::fflush(stdout);
}

int lance()
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--enfant"))
        return enfant(args[2], args[3], args[4]);
    QTemporaryDir temporaire;
    const QString dossier = args.size() > 1 ? args[1] : temporaire.path();
    auto chemin = [&](const char* nom) { return dossier + QLatin1Char('/') + QLatin1String(nom); };
    std::printf("Dossier : %s\n", dossier.toUtf8().constData());

    const int W = 8192, H = 16000;
    const double image = (54.0 + 4.0 * W * H) / 1e6;
    const qint64 page = pageData(chemin("page.crf"), W, H);
    std::printf("Page « Data » %d x %d, 32 bits : %.1f Mo sur disque, image de %.0f Mo une fois décompressée\n", W,
                H, page / 1e6, image);
    const qint64 b = bombe(chemin("bombe.crf"));
    std::printf("Bombe : 1 Gio de zéros en %.1f Mo, plafond %lld Mo\n", b / 1e6,
                static_cast<long long>(Plafond_Inflation >> 20));
    const int SW = 4960, SH = 7016;
    {
        QFile f(chemin("scan.bmp"));
        if (!f.open(QIODevice::WriteOnly))
            commun::Erreur_Creation(f.fileName());
        f.write(entetes(SW, SH, 24));
        for (int y = 0; y < SH; ++y)
            f.write(rang(SW, 24, y));
    }
    const double scan = (54.0 + (SW * 3 + 3) / 4 * 4.0 * SH) / 1e6;
    std::printf("Numérisation %d x %d, 24 bits : %.0f Mo\n\n", SW, SH, scan);

    const double cap = double(Plafond_Inflation) / 1e6;
    ligne(QStringLiteral("page valide (CRF_Charge)"), mesure(QStringLiteral("crf"), chemin("page.crf"), dossier),
          2 * image);
    ligne(QStringLiteral("bombe refusée (CRF_Charge)"), mesure(QStringLiteral("crf"), chemin("bombe.crf"), dossier),
          cap + 64 * 1.048576);
    ligne(QStringLiteral("image ouverte (Image_Ouvre)"), mesure(QStringLiteral("image"), chemin("scan.bmp"), dossier));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return banc::Principal(argc, argv, lance);
}
