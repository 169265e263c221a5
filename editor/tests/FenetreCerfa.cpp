/*
 * Sets up and tears down the window under test, and measures pictures for the tests. SetUp
 * prepares the program copy and the dialog responder; ouvre then creates the window, so a test
 * calls it before champ, which reads f. Dialogs asked land in demandes, from which erreurs picks
 * the error boxes.
 */
#include "FenetreCerfa.h"

#include "Dialogues.h"
#include "Extensions.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <QLineEdit>
#include <QTest>

using namespace cerfa;

namespace cerfatest {

QByteArray payloadDe(const QString& chemin)
{
    return Zlib_Decompresse(tavtest::Lit(chemin));
}

QImage uni(int w, int h, QColor c)
{
    QImage im(w, h, QImage::Format_RGB888);
    im.fill(c);
    return im;
}

int Rouges(const QImage& im, const QRect& r)
{
    int n = 0;
    // Points outside the picture count as not red: pixelColor gives an invalid colour there, whose
    // channels are 0.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = im.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                ++n;
        }
    return n;
}

int pixelsNoirs(const QImage& im, QRect* boite)
{
    int n = 0;
    QRect b;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (im.pixel(x, y) == qRgb(0, 0, 0)) {
                ++n;
                // The null box takes the first black pixel whole, then grows: (2,3) and (5,4) give
                // a box at (2,3), 4 wide and 2 high.
                b |= QRect(x, y, 1, 1);
            }
    if (boite)
        *boite = b;
    return n;
}

void Fenetre::SetUp()
{
    tavtest::Application_Essai();
    ASSERT_TRUE(tmp.isValid());
    copie = std::make_unique<tavtest::Programme_Copie>(tmp.path());
    prog = copie->P;
    repondeur = std::make_unique<tavtest::Repondeur>();
    repondeur->repond = [this](const commun::Demande& d) {
        // Recorded before the queue is looked at, so a dialog with no answer prepared still shows
        // in demandes.
        demandes.push_back(d);
        if (reponses.empty())
            return QString();
        const QString r = reponses.front();
        reponses.pop_front();
        return r;
    };
    // The slots outlive a test; emptied here, they carry nothing over from the one before.
    Extensions_Editeur() = Extensions();
    exemple = prog + QStringLiteral("@Cerfa/CERFA-Exemple.crf");
}

void Fenetre::TearDown()
{
    if (f)
        f->close();
    // The window goes before the responder, so a dialog asked while closing still gets its answer.
    f.reset();
    repondeur.reset();
    copie.reset();
}

TForm1& Fenetre::ouvre(const QStringList& arguments)
{
    f = std::make_unique<TForm1>(arguments);
    f->resize(1100, 900);
    f->show();
    // The start-up work done, and the layout that the showing queued.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return f->Active_Fait() && !f->Image1->Picture.isNull()
            && f->Panel1->geometry() == QRect(5, 5, f->Client->width() - 33, f->Client->height() - 10);
    }, 20000));
    QCoreApplication::sendPostedEvents();
    return *f;
}

QList<commun::Demande> Fenetre::erreurs() const
{
    QList<commun::Demande> l;
    for (const auto& d : demandes)
        if (d.genre == commun::Demande::Erreur)
            l.append(d);
    return l;
}

QLineEdit* Fenetre::champ(const QString& kind) const
{
    for (const Champ& c : f->Champs)
        if (c.Hint == kind)
            return c.PEdit;
    return nullptr;
}

void MultiPage::fabrique()
{
    Section_Champs s;
    s.Champs.push_back(Champ_Lu{100, 100, 300, QStringLiteral("Libre"), QStringLiteral("un")});
    tavtest::Ecrit(prog + "p1.crf", Page_Code(Forme::Donnees, uni(900, 300), s));
    tavtest::Ecrit(prog + "p2.crf", Page_Code(Forme::Bmp, uni(900, 300, Qt::lightGray)));
    // Page 1 is already written with "un", so reusing s changes page 3 alone.
    s.Champs[0].Text = QStringLiteral("trois");
    tavtest::Ecrit(prog + "p3.crf", Page_Code(Forme::Donnees, uni(900, 300), s));
    tavtest::Ecrit(prog + "doc.crf", Multi_Joint({prog + "p1.crf", prog + "p2.crf", prog + "p3.crf"}));
}

} // namespace cerfatest
