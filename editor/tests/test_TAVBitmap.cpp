// Resampling to the reference width, and the picture reader's checks.
#include "TAVBitmap.h"

#include "Plateforme.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace cerfa;

namespace {

// A source picture from one grey channel per pixel (B = G = R).
QImage gris(int w, int h, const std::vector<int>& valeurs)
{
    QImage i(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = valeurs[size_t(y * w + x)];
            i.setPixel(x, y, qRgb(v, v, v));
        }
    return i;
}

std::vector<int> canal(const QImage& i, int c = 0)
{
    std::vector<int> v;
    for (int y = 0; y < i.height(); ++y) {
        const uchar* r = i.constScanLine(y);
        for (int x = 0; x < i.width(); ++x)
            v.push_back(r[3 * x + c]);
    }
    return v;
}

// The mean of the chosen neighbours computed exactly (long double, in the
// frame of the description), for comparison.
long double reference(const QImage& s, int nw, int nh, int x, int y, int c, bool* entier)
{
    const int W = s.width(), H = s.height();
    long double fx = (long double)(W * x) / nw - 0.5L, fy = (long double)(H * y) / nh - 0.5L;
    fx = std::clamp<long double>(fx, 0, W - 1);
    fy = std::clamp<long double>(fy, 0, H - 1);
    auto v = [&](int px, int py) { return (long double)s.constScanLine(py)[3 * px + c]; };
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const long double a = fx - x0, b = fy - y0;
    *entier = false;
    if (a == 0 && b == 0) {
        *entier = true;
        return v(x0, y0);
    }
    auto w = [](long double dx, long double dy) { return 1 / std::sqrt(dx * dx + dy * dy); };
    long double num = 0, den = 0;
    auto ajoute = [&](int px, int py, long double dx, long double dy) {
        num += w(dx, dy) * v(px, py);
        den += w(dx, dy);
    };
    ajoute(x0, y0, a, b);
    if (a == 0) {
        ajoute(x0, y0 + 1, a, 1 - b);
    } else if (b == 0) {
        ajoute(x0 + 1, y0, 1 - a, b);
    } else {
        ajoute(x0 + 1, y0, 1 - a, b);
        ajoute(x0, y0 + 1, a, 1 - b);
        ajoute(x0 + 1, y0 + 1, 1 - a, 1 - b);
    }
    const long double m = num / den;
    *entier = std::fabs(m - std::round(m)) < 1e-9L;
    return m;
}

} // namespace

TEST(TailleBitmap, ExemplesDeLaDescription)
{
    // 2 × 1 of 0 and 255 to 4 × 1: the third pixel is the truncated 127.5.
    EXPECT_EQ(canal(TailleBitmap(gris(2, 1, {0, 255}), 4, 1)), (std::vector<int>{0, 0, 127, 255}));
    // 2 × 2 black with 255 at the lower right, to 3 × 3 (bilinear would give
    // 7 at the centre).
    EXPECT_EQ(canal(TailleBitmap(gris(2, 2, {0, 0, 0, 255}), 3, 3)),
              (std::vector<int>{0, 0, 0, 0, 29, 40, 0, 40, 145}));
}

TEST(TailleBitmap, MemeTailleEtColonneUnique)
{
    // Same size: (0,0) copied, first row and column 2-means, the rest
    // 4-means of (x-1,y-1) (x,y-1) (x-1,y) (x,y), truncated.
    // No mean here is a whole number, where the double could fall 1 below.
    const std::vector<int> v{10, 51, 90, 133, 21, 60, 104, 140, 36, 74, 115, 152};
    const QImage s = gris(4, 3, v);
    const std::vector<int> r = canal(TailleBitmap(s, 4, 3));
    auto p = [&](int x, int y) { return v[size_t(y * 4 + x)]; };
    EXPECT_EQ(r[0], 10);
    for (int x = 1; x < 4; ++x)
        EXPECT_EQ(r[size_t(x)], (p(x - 1, 0) + p(x, 0)) / 2);  // a = 1/2, equal weights
    for (int y = 1; y < 3; ++y)
        EXPECT_EQ(r[size_t(y * 4)], (p(0, y - 1) + p(0, y)) / 2);
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(r[size_t(y * 4 + x)],
                      (p(x - 1, y - 1) + p(x, y - 1) + p(x - 1, y) + p(x, y)) / 4);

    // One column wide: every column alike.
    const QImage col = TailleBitmap(gris(1, 3, {0, 100, 255}), 5, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(col.pixel(x, y), col.pixel(0, y));
}

TEST(TailleBitmap, ContreUneMoyenneExacte)
{
    // Random sizes and pixels against the exact weighted mean: equal unless
    // the exact mean is a whole number (where the double may fall 1 below).
    QRandomGenerator alea(42);
    for (int essai = 0; essai < 60; ++essai) {
        const int w = alea.bounded(1, 30), h = alea.bounded(1, 30);
        const int nw = alea.bounded(1, 45), nh = alea.bounded(1, 45);
        QImage s(w, h, QImage::Format_BGR888);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3 * w; ++x)
                s.scanLine(y)[x] = uchar(alea.bounded(256));
        const QImage d = TailleBitmap(s, nw, nh);
        ASSERT_EQ(d.size(), QSize(nw, nh));
        // A 32-bit source, read as it stands, gives the same bytes.
        ASSERT_EQ(TailleBitmap(s.convertToFormat(QImage::Format_RGB32), nw, nh), d);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x)
                for (int c = 0; c < 3; ++c) {
                    bool entier = false;
                    const long double m = reference(s, nw, nh, x, y, c, &entier);
                    const int obtenu = d.constScanLine(y)[3 * x + c];
                    if (entier)
                        EXPECT_LE(std::abs(obtenu - int(std::round(m))), 1);
                    else
                        EXPECT_EQ(obtenu, int(m)) << w << "x" << h << " -> " << nw << "x" << nh;
                }
    }
}

TEST(TailleBitmap, UnePageBlancheResteBlanche)
{
    QImage blanc(2480, 40, QImage::Format_RGB32);
    blanc.fill(Qt::white);
    const QImage d = TailleBitmap(blanc, 900, 15);
    for (int y = 0; y < d.height(); ++y)
        for (int x = 0; x < d.width(); ++x)
            ASSERT_EQ(d.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST(TailleBitmap, CanauxEtFormesDeSource)
{
    // Blue, green and red ramps stay in their channels.
    QImage s(2, 1, QImage::Format_RGB32);
    s.setPixel(0, 0, qRgb(200, 100, 0));
    s.setPixel(1, 0, qRgb(0, 100, 200));
    const QImage d = TailleBitmap(s, 4, 1);
    EXPECT_EQ(d.format(), QImage::Format_BGR888);
    EXPECT_EQ(d.pixel(2, 0), qRgb(100, 100, 100));
    EXPECT_EQ(d.pixel(0, 0), qRgb(200, 100, 0));
    // 1 bit: greys appear between black and white.
    QImage mono(2, 1, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.setPixel(0, 0, 0);
    mono.setPixel(1, 0, 1);
    EXPECT_EQ(TailleBitmap(mono, 4, 1).pixel(2, 0), qRgb(127, 127, 127));
    // An empty size is refused.
    EXPECT_THROW(TailleBitmap(s, 0, 3), commun::Erreur);
}

TEST(TailleBitmap, HauteurEnDoubleIEEE)
{
    EXPECT_EQ(Hauteur_900(1240, 1754), 1273);
    EXPECT_EQ(Hauteur_900(1800, 2546), 1273);  // extended precision gives 1272
    EXPECT_EQ(Hauteur_900(2480, 3508), 1273);
    EXPECT_EQ(Hauteur_900(900, 1500), 1500);
}

TEST(TailleBitmap, OuvertureDUneImage)
{
    QTemporaryDir dir;
    auto ecrit = [&](const QString& nom, const QImage& i) {
        QFile f(dir.filePath(nom));
        f.open(QIODevice::WriteOnly);
        f.write(Bmp_Ecrit(i));
        return dir.filePath(nom);
    };
    QImage grand(1240, 1754, QImage::Format_RGB32);
    grand.fill(qRgb(1, 2, 3));
    double ratio = 0;
    const QImage a = Bitmap_Ouvre(ecrit("a.bmp", grand), &ratio);
    EXPECT_EQ(a.size(), QSize(900, 1273));
    EXPECT_DOUBLE_EQ(ratio, 1754.0 / 1240.0);
    EXPECT_EQ(a.pixel(450, 600), qRgb(1, 2, 3));

    // 900 wide: kept as it is, 1-bit form included.
    QImage mono(900, 1500, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    const QImage b = Bitmap_Ouvre(ecrit("b.bmp", mono));
    EXPECT_EQ(b.size(), QSize(900, 1500));
    EXPECT_EQ(b.format(), QImage::Format_Mono);

    // A palette picture comes back in 24 bits, to be drawn on.
    QImage pal(3, 2, QImage::Format_Indexed8);
    pal.setColorTable({qRgb(9, 8, 7), qRgb(1, 2, 3), qRgb(4, 5, 6)});
    pal.fill(2);
    QImage lu = Bmp_Lit([&] {
        // Qt writes a palette file (4 bits) for a 3-colour table.
        QByteArray octets;
        QBuffer tampon(&octets);
        tampon.open(QIODevice::WriteOnly);
        pal.save(&tampon, "BMP");
        return octets;
    }());
    EXPECT_NE(lu.format(), QImage::Format_Indexed8);
    EXPECT_EQ(lu.pixel(1, 1), qRgb(4, 5, 6));

    // A very narrow picture would ask for a huge page: refused.
    QImage fil(1, 100000, QImage::Format_RGB32);
    fil.fill(Qt::white);
    EXPECT_THROW(Bitmap_Ouvre(ecrit("c.bmp", fil)), commun::Erreur);
}
