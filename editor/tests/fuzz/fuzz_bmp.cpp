// Any bytes as a BMP file, as the editor opens a page picture: the header
// checks (Bmp_Verifie), the decoding (Bmp_Lit) and the resampling
// (TailleBitmap). Refusals are French errors; beyond that:
// - what the whole file passes, its first bytes with its length pass (the
//   joiner checks a page's picture that way);
// - a picture that decodes has the size its header gives, and written back
//   (Bmp_Ecrit) reads as the same pixels and writes as the same bytes;
// - each channel of a resampled picture stays within its source's range.
#include "Invariant.h"

#include "Plateforme.h"
#include "TAVBitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace cerfa;
using cerfa_fuzz::Exige;

namespace {

// Large pictures are checked, not decoded: decoding them only costs time.
constexpr qint64 Pixels_Decodes = qint64(1) << 22;
// Resampling is tried on small pictures, to small sizes.
constexpr qint64 Pixels_Reechantillonnes = 4096;

void reechantillonne(const QImage& image, int nw, int nh)
{
    const QImage source = image.convertToFormat(QImage::Format_BGR888);
    uchar bas[3] = {255, 255, 255}, haut[3] = {0, 0, 0};
    for (int y = 0; y < source.height(); ++y) {
        const uchar* p = source.constScanLine(y);
        for (int x = 0; x < 3 * source.width(); ++x) {
            bas[x % 3] = std::min(bas[x % 3], p[x]);
            haut[x % 3] = std::max(haut[x % 3], p[x]);
        }
    }
    const QImage d = TailleBitmap(image, nw, nh);
    Exige(d.width() == nw && d.height() == nh && d.format() == QImage::Format_BGR888,
          "the size asked, in 24 bits");
    for (int y = 0; y < nh; ++y) {
        const uchar* p = d.constScanLine(y);
        for (int x = 0; x < 3 * nw; ++x)
            Exige(p[x] >= bas[x % 3] && p[x] <= haut[x % 3], "a mean of source pixels");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bmp(reinterpret_cast<const char*>(data), qsizetype(size));
    Bmp_Entete e;
    try {
        e = Bmp_Verifie(bmp);
    } catch (const commun::Erreur&) {
        return 0;
    }
    try {
        Bmp_Verifie(bmp.left(2048), bmp.size());
    } catch (const commun::Erreur&) {
        Exige(false, "the first bytes pass what the whole file passes");
    }
    if (qint64(e.largeur) * e.hauteur > Pixels_Decodes)
        return 0;
    QImage image;
    try {
        image = Bmp_Lit(bmp);
    } catch (const commun::Erreur&) {
        return 0;
    }
    Exige(image.width() == e.largeur && image.height() == e.hauteur, "the header's size");
    const QByteArray ecrit = Bmp_Ecrit(image);
    QImage relue;
    try {
        relue = Bmp_Lit(ecrit);
    } catch (const commun::Erreur&) {
        Exige(false, "a picture written reads back");
    }
    Exige(cerfa_fuzz::Memes_Pixels(image, relue), "same pixels");
    Exige(Bmp_Ecrit(relue) == ecrit, "the same bytes once more");
    if (qint64(e.largeur) * e.hauteur <= Pixels_Reechantillonnes && size >= 2)
        reechantillonne(image, 1 + data[size - 1] % 48, 1 + data[size - 2] % 48);
    return 0;
}
