#include "TAVBitmap.h"

#include "Plateforme.h"
#include "TAVStream.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace cerfa {

namespace {

// Reads four bytes, lowest first, one at a time, so neither alignment nor the machine's byte order
// matters. It checks no bounds: the caller must know that i + 4 bytes are there.
quint32 u32(const QByteArray& b, qsizetype i)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + i;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray& b, qsizetype i)
{
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + i;
    return quint16(p[0] | p[1] << 8);
}

void ecrit32(QByteArray& b, quint32 v)
{
    const char o[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    b.append(o, 4);
}

void ecrit16(QByteArray& b, quint16 v)
{
    const char o[2] = {char(v), char(v >> 8)};
    b.append(o, 2);
}

[[noreturn]] void invalide()
{
    commun::Leve(QStringLiteral("Image bitmap incorrecte"));
}

[[noreturn]] void incomplete()
{
    commun::Leve(QStringLiteral("Image bitmap incomplète : le fichier ne contient pas toutes les "
                                "lignes de l'image"));
}

[[noreturn]] void tropGrande(qint64 w, qint64 h)
{
    commun::Leve(QStringLiteral("Image trop grande : %1 × %2 pixels dépasse la taille maximale "
                                "acceptée (%3 Mo en mémoire)")
                     .arg(w)
                     .arg(h)
                     .arg(Plafond_Image >> 20));
}

[[noreturn]] void memoire()
{
    commun::Leve(QStringLiteral("Mémoire insuffisante"));
}

// Whether a picture of w × h fits the cap at `octets` bytes a pixel.
bool dansPlafond(qint64 w, qint64 h, qint64 octets)
{
    // The limits on each side are tested before the product, which keeps it far from overflow: at
    // most 2^20 × 2^20 × 4 = 2^42, well within 64 bits.
    return w > 0 && h > 0 && w <= (qint64(1) << 20) && h <= (qint64(1) << 20)
        && w * h * octets <= Plafond_Image;
}

// The two palette entries of a black-and-white picture.
QRgb couleurTable(const QImage& image, int index)
{
    const QList<QRgb> table = image.colorTable();
    if (index < table.size())
        return table[index];
    // A table too short for the index falls back to black for 0 and white for 1.
    return index == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
}

// Whether a run-length pixel array reaches its end-of-picture mark (0, 1)
// within its n bytes: a stream cut short never does, and the decoder
// would fill the missing rows silently.
bool rleComplet(const uchar* p, qint64 n, bool quatreBits)
{
    qint64 i = 0;
    while (i + 1 < n) {
        const uchar compte = p[i];
        const uchar valeur = p[i + 1];
        i += 2;
        if (compte > 0 || valeur == 0)
            continue;  // a run, or the end of a row
        if (valeur == 1)
            return true;
        if (valeur == 2) {
            i += 2;  // a move: two offsets
            continue;
        }
        // Pixels as they stand, padded to a 16-bit word.
        const qint64 octets = quatreBits ? (valeur + 1) / 2 : valeur;
        // Five 4-bit pixels take 3 bytes and skip 4; five 8-bit pixels take 5 and skip 6. If that
        // passes the end of the data, the loop stops and the stream counts as incomplete.
        i += (octets + 1) & ~qint64(1);
    }
    return false;
}

// Writes 14 + 40 = 54 bytes of headers and nothing else. The caller appends the palette, if there
// is one, and then the rows, and must pass the matching offset: 54 without a palette, 62 with two
// entries of 4 bytes.
void entetes(QByteArray& b, qint32 w, qint32 h, int bits, quint32 offset, quint32 ligne)
{
    const quint32 pixels = ligne * quint32(h);
    b.append("BM", 2);
    ecrit32(b, offset + pixels);  // bfSize
    ecrit16(b, 0);
    ecrit16(b, 0);
    ecrit32(b, offset);  // bfOffBits
    ecrit32(b, 40);      // biSize
    ecrit32(b, quint32(w));
    ecrit32(b, quint32(h));  // positive: rows bottom-up
    ecrit16(b, 1);           // planes
    ecrit16(b, quint16(bits));
    ecrit32(b, 0);  // no compression
    ecrit32(b, pixels);
    ecrit32(b, 0);  // resolution: none stated
    ecrit32(b, 0);
    ecrit32(b, 0);  // colours used: all of the bit depth
    ecrit32(b, 0);
}

} // namespace

// bmp may hold just the start of a file whose full length is given by longueur; a negative
// longueur means that bmp is the whole file. The sizes in the headers are checked against
// longueur, not against the bytes at hand.
Bmp_Entete Bmp_Verifie(const QByteArray& bmp, qint64 longueur)
{
    if (longueur < 0)
        longueur = bmp.size();
    Bmp_Entete e;
    // 26 bytes are the file header plus the shortest information header, enough for the fixed
    // reads up to the 12-byte form.
    if (bmp.size() < 14 + 12 || bmp[0] != 'B' || bmp[1] != 'M')
        invalide();
    e.taille = u32(bmp, 2);
    e.donnees = u32(bmp, 10);
    const quint32 info = u32(bmp, 14);
    qint64 hauteur = 0;
    // This short header stores unsigned 16-bit sizes and has no compression field; the longer ones
    // store signed 32-bit sizes.
    if (info == 12) {
        e.largeur = u16(bmp, 18);
        hauteur = u16(bmp, 20);
        e.bits = u16(bmp, 24);
    } else if (info >= 40 && info <= 1024 && bmp.size() >= 14 + 40) {
        e.largeur = qint32(u32(bmp, 18));
        hauteur = qint32(u32(bmp, 22));
        e.bits = u16(bmp, 28);
        e.compression = int(u32(bmp, 30));
    } else {
        invalide();
    }
    if (bmp.size() < 14 + qint64(info))
        invalide();
    // A negative height means rows stored top-down, and only its size matters here. Taken in 64
    // bits, even the lowest 32-bit value has a valid opposite, and the cap below makes the cast
    // back to qint32 lossless.
    hauteur = std::abs(hauteur);
    if (e.largeur <= 0 || hauteur <= 0)
        invalide();
    switch (e.bits) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        invalide();
    }
    // Counted at 4 bytes a pixel whatever the file's depth, since a small file may unfold into
    // 32-bit pixels in memory.
    if (!dansPlafond(e.largeur, hauteur, 4))
        tropGrande(e.largeur, hauteur);
    e.hauteur = qint32(hauteur);
    // The pixels may not start inside the headers nor beyond the end of the file.
    if (e.donnees < 14 + qint64(info) || e.donnees > longueur)
        invalide();
    if (e.compression == 0 || e.compression == 3 || e.compression == 6) {
        // Rows are padded to 32 bits: 10 pixels at 24 bits make 240 bits, rounded up to 8 words,
        // or 32 bytes.
        const qint64 ligne = ((qint64(e.largeur) * e.bits + 31) / 32) * 4;
        e.fin = e.donnees + ligne * e.hauteur;
        if (e.fin > longueur)
            incomplete();
    } else if (e.compression == 1 || e.compression == 2) {
        // Run-length pictures: the header's own size of the pixel data.
        const qint64 taille = info >= 40 ? qint64(u32(bmp, 34)) : 0;
        if (e.donnees + taille > longueur)
            incomplete();
        // With the whole file at hand, the stream must also be complete
        // (a size of 0 states nothing).
        if (bmp.size() >= longueur) {
            // Both lengths stay inside the buffer: the stated size was checked against longueur
            // just above, and without one the scan runs to the end of the file.
            const qint64 n = taille > 0 ? taille : longueur - e.donnees;
            if (!rleComplet(reinterpret_cast<const uchar*>(bmp.constData()) + e.donnees, n,
                            e.compression == 2))
                incomplete();
        }
    } else {
        invalide();
    }
    return e;
}

namespace {

// A read-only device over bytes given up by their owner: the whole pages
// of them the reader has gone past (by more than a margin) are handed back
// to the system, a megabyte at a time. A read or seek back into them fails,
// so that a decoder never sees the zeros they hold afterwards.
class Lecture_Rendue : public QIODevice {
public:
    Lecture_Rendue(char* octets, qsizetype longueur) : m_octets(octets), m_longueur(longueur)
    {
        const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        m_page = page;
        m_rendu = (std::uintptr_t(octets) + page - 1) / page * page;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_longueur; }
    bool seek(qint64 position) override
    {
        if (position < 0 || position > m_longueur || rendu(position))
            return false;
        m_lu = position;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char* donnees, qint64 n) override
    {
        if (rendu(m_lu))
            return -1;
        n = std::min<qint64>(n, m_longueur - m_lu);
        std::memcpy(donnees, m_octets + m_lu, size_t(n));
        m_lu += n;
        rend();
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr std::uintptr_t kMarge = 64 * 1024;
    static constexpr std::uintptr_t kLot = 1024 * 1024;

    bool rendu(qint64 position) const { return position < m_interdit; }
    void rend()
    {
        const std::uintptr_t lu = std::uintptr_t(m_octets + m_lu);
        if (lu < m_rendu + kMarge + kLot)
            return;
        const std::uintptr_t fin = (lu - kMarge) / m_page * m_page;
        // A failure only leaves the pages where they were.
        if (::madvise(reinterpret_cast<void*>(m_rendu), fin - m_rendu, MADV_DONTNEED) == 0) {
            m_rendu = fin;
            m_interdit = qint64(fin - std::uintptr_t(m_octets));
        }
    }

    char* m_octets;
    qint64 m_longueur;
    qint64 m_lu = 0;
    std::uintptr_t m_page;
    std::uintptr_t m_rendu;  // the pages from the first whole one up to here are given back
    qint64 m_interdit = 0;   // positions below this are no longer read
};

// Decodes a BMP file already checked (Bmp_Verifie) from the device.
QImage decode(QIODevice& source)
{
    // The cap above is what bounds a picture; Qt's own, lower limit would
    // refuse a 600-dpi page.
    if (QImageReader::allocationLimit() < int(Plafond_Image >> 20) * 2)
        QImageReader::setAllocationLimit(int(Plafond_Image >> 20) * 2);
    QImageReader lecteur(&source, "bmp");
    lecteur.setDecideFormatFromContent(false);
    QImage image = lecteur.read();
    if (image.isNull())
        invalide();
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        break;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
        // Pages are drawn on, which the platform cannot do in 8 bits.
        image = image.convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            memoire();
        break;
    default:
        break;
    }
    return image;
}

} // namespace

QImage Bmp_Lit(const QByteArray& bmp)
{
    Bmp_Verifie(bmp);
    QByteArray copie = bmp;
    QBuffer tampon(&copie);
    tampon.open(QIODevice::ReadOnly);
    return decode(tampon);
}

QImage Bmp_Lit_Rendu(QByteArray& octets, qsizetype debut, qsizetype longueur)
{
    Bmp_Verifie(QByteArray::fromRawData(octets.constData() + debut, longueur));
    // Bytes shared with another holder are not given up.
    if (!octets.isDetached())
        return Bmp_Lit(octets.sliced(debut, longueur));
    Lecture_Rendue source(octets.data() + debut, longueur);
    return decode(source);
}

QImage Bmp_Fichier_Lit(const QString& chemin)
{
    QByteArray octets = Fichier_Lit(chemin);
    return Bmp_Lit_Rendu(octets, 0, octets.size());
}

QByteArray Bmp_Ecrit(const QImage& source)
{
    if (source.isNull())
        commun::Leve(QStringLiteral("Image vide : la page ne peut pas être enregistrée"));
    const qint32 w = source.width();
    const qint32 h = source.height();
    QByteArray b;
    // BMP puts the leftmost pixel in the highest bit, as Format_Mono does, so the other bit order
    // is converted first.
    if (source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB) {
        const QImage image = source.format() == QImage::Format_Mono
                                 ? source
                                 : source.convertToFormat(QImage::Format_Mono);
        const quint32 ligne = quint32((w + 31) / 32) * 4;
        b.reserve(62 + qsizetype(ligne) * h);
        entetes(b, w, h, 1, 62, ligne);
        // The darker colour first, as the system's pages have it, whichever
        // order the decoder chose: the same page gives the same bytes.
        const bool inverse = qGray(couleurTable(image, 0)) > qGray(couleurTable(image, 1));
        for (int i = 0; i < 2; ++i) {
            // Exchanging the palette entries goes with flipping the pixel bits in the row loop;
            // one without the other would give a negative.
            const QRgb c = couleurTable(image, inverse ? 1 - i : i);
            const char entree[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
            b.append(entree, 4);
        }
        const int utiles = (w + 7) / 8;
        // Keeps the used bits of the last byte. A width of 10 shifts by 6 and gives 0xC0, the two
        // leftmost pixels; a width of 16 shifts by 0 and keeps all eight. Stray bits, which the
        // flip may have set, would otherwise make equal pages differ.
        const uchar masque = uchar(0xFF << ((8 - w % 8) % 8));
        // Starts at zero, and the bytes after the used ones are never written, so the row padding
        // stays zero.
        QByteArray rang(ligne, '\0');
        // Last row first, as the positive height in the header announces.
        for (int y = h - 1; y >= 0; --y) {
            const uchar* s = image.constScanLine(y);
            for (int i = 0; i < utiles; ++i)
                rang[i] = char(inverse ? ~s[i] : s[i]);
            rang[utiles - 1] = char(uchar(rang[utiles - 1]) & masque);
            b.append(rang);
        }
        return b;
    }
    // BGR888 already has the byte order of a 24-bit BMP, so each row can be copied in one block.
    const QImage image = source.format() == QImage::Format_BGR888
                             ? source
                             : source.convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
        memoire();
    // Three bytes a pixel rounded up to a multiple of 4: a width of 10 gives 33, cut down to 32.
    const quint32 ligne = quint32(3 * w + 3) & ~3u;
    b.reserve(54 + qsizetype(ligne) * h);
    entetes(b, w, h, 24, 54, ligne);
    QByteArray rang(ligne, '\0');
    for (int y = h - 1; y >= 0; --y) {
        std::memcpy(rang.data(), image.constScanLine(y), size_t(3) * w);
        b.append(rang);
    }
    return b;
}

// The arithmetic is that of the plain double operations written below:
// no fused multiply-add, whatever the target allows.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

QImage TailleBitmap(const QImage& image, int nw, int nh)
{
    if (nw < 1 || nh < 1)
        commun::Leve(QStringLiteral("Image trop petite : %1 × %2 pixels").arg(nw).arg(nh));
    if (!dansPlafond(nw, nh, 3))
        tropGrande(nw, nh);
    // A 32-bit picture holds its blue, green and red bytes in the same order
    // as BGR888, then one more: it is read as it stands, never copied.
    const bool direct = image.format() == QImage::Format_BGR888
        || (image.format() == QImage::Format_RGB32 && Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    const QImage source = direct ? image : image.convertToFormat(QImage::Format_BGR888);
    if (source.isNull())
        memoire();
    const int pas = source.format() == QImage::Format_RGB32 ? 4 : 3;
    const int W = source.width();
    const int H = source.height();
    QImage dest(nw, nh, QImage::Format_BGR888);
    if (dest.isNull())
        memoire();

    // Per column and per row, the raw position, its candidate pixel and the
    // clamped position; the same operations as for each pixel, done once.
    struct Axe {
        int i;
        double f;
    };
    auto axe = [](int taille, int nouvelle, int k) {
        const double brut = double(qint64(taille) * k) / nouvelle - 0.5;
        int i = int(brut);  // toward zero
        if (i > taille - 1)
            i = taille - 1;
        if (i < 0)
            i = 0;
        double f = brut;
        if (f > taille - 1)
            f = taille - 1;
        if (f < 0)
            f = 0;
        return Axe{i, f};
    };
    std::vector<Axe> colonnes(nw), rangs(nh);
    for (int x = 0; x < nw; ++x)
        colonnes[x] = axe(W, nw, x);
    for (int y = 0; y < nh; ++y)
        rangs[y] = axe(H, nh, y);

    for (int y = 0; y < nh; ++y) {
        uchar* d = dest.scanLine(y);
        const double fy = rangs[y].f;
        const int iy = rangs[y].i;
        const int y0 = int(std::floor(fy));
        const double b = fy - y0;
        const uchar* r0 = source.constScanLine(y0);
        const uchar* r1 = b != 0 ? source.constScanLine(y0 + 1) : nullptr;
        for (int x = 0; x < nw; ++x, d += 3) {
            const double fx = colonnes[x].f;
            const int ix = colonnes[x].i;
            if (ix == fx && iy == fy) {
                const uchar* s = source.constScanLine(iy) + pas * ix;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                continue;
            }
            const int x0 = int(std::floor(fx));
            const double a = fx - x0;
            const uchar* p0 = r0 + pas * x0;
            if (a == 0) {
                // P0 and P2, along the column.
                const uchar* p2 = r1 + pas * x0;
                const double w0 = 1 / std::sqrt(a * a + b * b);
                const double w2 = 1 / std::sqrt(a * a + (1 - b) * (1 - b));
                const double somme = w0 + w2;
                for (int c = 0; c < 3; ++c) {
                    d[c] = p0[c] == p2[c] ? p0[c]
                                          : uchar(std::trunc((w0 * p0[c] + w2 * p2[c]) / somme));
                }
            } else if (b == 0) {
                // P0 and P1, along the row.
                const uchar* p1 = p0 + pas;
                const double w0 = 1 / std::sqrt(a * a + b * b);
                const double w1 = 1 / std::sqrt((1 - a) * (1 - a) + b * b);
                const double somme = w0 + w1;
                for (int c = 0; c < 3; ++c) {
                    d[c] = p0[c] == p1[c] ? p0[c]
                                          : uchar(std::trunc((w0 * p0[c] + w1 * p1[c]) / somme));
                }
            } else {
                const uchar* p1 = p0 + pas;
                const uchar* p2 = r1 + pas * x0;
                const uchar* p3 = p2 + pas;
                const double w0 = 1 / std::sqrt(a * a + b * b);
                const double w1 = 1 / std::sqrt((1 - a) * (1 - a) + b * b);
                const double w2 = 1 / std::sqrt(a * a + (1 - b) * (1 - b));
                const double w3 = 1 / std::sqrt((1 - a) * (1 - a) + (1 - b) * (1 - b));
                const double somme = w0 + w1 + w2 + w3;
                for (int c = 0; c < 3; ++c) {
                    if (p0[c] == p1[c] && p0[c] == p2[c] && p0[c] == p3[c]) {
                        d[c] = p0[c];
                        continue;
                    }
                    const double total = w0 * p0[c] + w1 * p1[c] + w2 * p2[c] + w3 * p3[c];
                    d[c] = uchar(std::trunc(total / somme));
                }
            }
        }
    }
    return dest;
}

// Height that keeps the proportions at a width of 900, truncated: 1700 × 2200 gives 1164.7, so
// 1164. The width must not be 0. A very flat picture such as 2000 × 1 gives 0, which TailleBitmap
// refuses.
int Hauteur_900(int w, int h)
{
    const double ratio = double(h) / double(w);
    return int(std::trunc(ratio * 900));
}

#pragma GCC pop_options

QImage Bitmap_Ouvre(const QString& chemin, double* ratio)
{
    QImage image = Bmp_Fichier_Lit(chemin);
    const double r = double(image.height()) / double(image.width());
    if (ratio)
        *ratio = r;
    if (image.width() != 900)
        image = TailleBitmap(image, 900, Hauteur_900(image.width(), image.height()));
    return image;
}

} // namespace cerfa
