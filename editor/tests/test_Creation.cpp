// Template creation in-process (offscreen): the three commands with files
// and answers given through the dialog seam, the question dialog answered
// as it shows, and the placement box driven by a scripted pointer, at
// points taken from the widgets' own mapToGlobal.
#include "Creation.h"
#include "Dialogues.h"
#include "EntreesFausses.h"
#include "Extensions.h"
#include "FenetreCerfa.h"
#include "HookTimer.h"
#include "Plateforme.h"
#include "Question.h"
#include "TAVBitmap.h"
#include "TAVCerfa1.h"
#include "TAVStream.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>
#include <limits>

using namespace cerfa;
using tavtest::Entrees_Fausses;

namespace {

// How the question dialog is answered when it shows.
struct Saisie {
    // The four ways repond() can end the dialog: a click on Button1 or on Button2, or the Return
    // or Escape key sent to the edit box.
    enum Fin { Accepter, Annuler, Entree, Echap };
    // Not explicit, so that a braced text alone makes an answer, as in saisies.push_back({"Nom"}).
    // The text is read as UTF-8, since the cases hold accents and letters such as ł.
    Saisie(const char* t, Fin f = Accepter, bool c = false, std::function<void()> p = {})
        : texte(QString::fromUtf8(t)), fin(f), colle(c), pendant(std::move(p))
    {
    }
    QString texte;
    Fin fin;
    bool colle;                     // pasted rather than typed
    std::function<void()> pendant;  // done while it is open
};

// Answers are queued before a command runs: files and message replies in reponses, question texts
// in saisies. The command then takes them in the order in which it asks, so a test must push them
// in that order. What was asked is read back from demandes, questions and posees.
class Creation : public cerfatest::Fenetre {
protected:
    // The filter sits on the application, so it sees the events of the question dialog whichever
    // command opens it. Nothing may show that dialog before guetteur.test is set, since the queued
    // answer goes through it.
    void SetUp() override
    {
        Fenetre::SetUp();
        Extensions_Installe();
        qApp->installEventFilter(&guetteur);
        guetteur.test = this;
    }
    // The filter goes first, so that nothing shown while the window is torn down calls repond().
    // The extensions are emptied last, because they are global and would otherwise stay installed
    // for tests that don't use this fixture.
    void TearDown() override
    {
        qApp->removeEventFilter(&guetteur);
        Fenetre::TearDown();
        Extensions_Editeur() = Extensions();
    }

    // The window, fed by a scripted pointer unless off X11.
    TForm1& ouvre(bool x11 = true)
    {
        TForm1& w = Fenetre::ouvre();
        if (x11) {
            auto e = std::make_unique<Entrees_Fausses>();
            // The bare pointer is taken before the move, as the timer then owns the object. It is
            // usable while that window lives and is set again at the next ouvre(). With x11 false
            // it isn't set, so tick() must not be used.
            fausses = e.get();
            w.HookTimer1->Entrees_Fixe(std::move(e));
        }
        return w;
    }
    QString page(const QString& nom, int w, int h)
    {
        QImage im(w, h, QImage::Format_RGB888);
        im.fill(Qt::white);
        const QString chemin = tmp.filePath(nom);
        tavtest::Ecrit(chemin, Bmp_Ecrit(im));
        return chemin;
    }
    // "Créer CERFA Editeur" over a page 900 wide, with this size answer.
    void commence(const Saisie& taille, int hauteur = 1273)
    {
        // The picture dialog comes before the size question, and each has its own queue. The page
        // file is written anew at each call, so one test can start several placements, with other
        // heights too.
        reponses.push_back(page(QStringLiteral("p900.bmp"), 900, hauteur));
        saisies.push_back(taille);
        lance([&] { f->CrerCERFA1Click(); });
    }
    // A command as the menu runs it: an error ends it in the error box.
    void lance(const std::function<void()>& commande) { f->Action(commande); }
    // One tick of the poller at this global point with these codes held.
    void tick(QPoint g, std::vector<int> bas = {})
    {
        // The held codes are replaced, not added to: a call without codes is therefore the release
        // of what the tick before held down.
        fausses->curseur = g;
        fausses->bas.fill(false);
        for (int k : bas)
            fausses->bas[k] = true;
        // Polled by hand, so that each step of a drag is seen exactly once at a known position,
        // whatever the timer does.
        f->HookTimer1->Poll();
    }
    QPoint global(QWidget* w, QPoint p) { return w->mapToGlobal(p); }
    // A double-click on the box, handled as the window handles it.
    void doubleClic()
    {
        // The double-click can return before the question is answered, hence the wait. A higher
        // count alone would not do, because repond() counts on entry, with the dialog still open:
        // it must be hidden again as well. The events handled afterwards let the end of the
        // command run before the caller checks.
        const int avant = posees;
        QTest::mouseDClick(f->Panel3, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(QTest::qWaitFor([&] { return posees > avant && !Question_Form->isVisible(); }, 20000));
        QCoreApplication::processEvents();
    }
    QStringList messages(commun::Demande::Genre genre = commun::Demande::Message) const
    {
        QStringList l;
        for (const auto& d : demandes)
            if (d.genre == genre)
                l << d.texte;
        return l;
    }
    QByteArray lignes(const QString& chemin) { return tavtest::Lit(chemin); }

    // Answers the question dialog as it shows.
    struct Guetteur : QObject {
        Creation* test = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // A filter sees the event before the dialog does, so the answer is queued: it runs
            // from the event loop once the dialog is up. Answering right here would click buttons
            // on a dialog not yet shown. Returning false lets the event through.
            if (e->type() == QEvent::Show && o == Question_Form.data())
                QMetaObject::invokeMethod(this, [this] { test->repond(); }, Qt::QueuedConnection);
            return false;
        }
    } guetteur;
    void repond()
    {
        // Counted and noted before the answer is given, so a cancelled question counts too. The
        // note is the label, "=" and the text proposed, for example "Nom de cet Item ?=" when
        // nothing is proposed.
        ++posees;
        TQuestion_Form* q = Question_Form;
        questions << q->Question_Label->text() + "=" + q->Question_Edit->text();
        // A question no test expected is cancelled, so it shows up as a failed check instead of a
        // dialog that waits without end.
        if (saisies.empty()) {
            q->Button2->click();
            return;
        }
        // Copied and then removed: a reference to the front would dangle after pop_front(), and
        // pendant may run the event loop, so the queue has to be up to date before it is called.
        const Saisie s = saisies.front();
        saisies.pop_front();
        // The proposed text goes first, as insert() and paste() add at the cursor: "20" over a
        // proposed 12 would otherwise be joined to it.
        q->Question_Edit->clear();
        if (s.colle) {
            QGuiApplication::clipboard()->setText(s.texte);
            q->Question_Edit->paste();
        } else {
            q->Question_Edit->insert(s.texte);
        }
        // Done with the text already entered and the dialog still open, so a test can act as a
        // user would between typing and accepting.
        if (s.pendant)
            s.pendant();
        switch (s.fin) {
        case Saisie::Accepter: q->Button1->click(); break;
        case Saisie::Annuler: q->Button2->click(); break;
        case Saisie::Entree: QTest::keyClick(q->Question_Edit, Qt::Key_Return); break;
        case Saisie::Echap: QTest::keyClick(q->Question_Edit, Qt::Key_Escape); break;
        }
    }

    Entrees_Fausses* fausses = nullptr;
    std::deque<Saisie> saisies;
    QStringList questions;
    int posees = 0;
};

// A listing of a folder: names, sizes and modification times.
QStringList etat(const QString& dossier)
{
    // Two equal lists, taken before and after a command, show that no file was added, removed or
    // rewritten. The time in milliseconds catches a rewrite of the same size, hidden files are
    // listed for leftovers whose names begin with a dot, and the order by name makes the lists
    // comparable.
    QStringList l;
    for (const QFileInfo& i : QDir(dossier).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        l << QStringLiteral("%1 %2 %3").arg(i.fileName()).arg(i.size()).arg(i.lastModified().toMSecsSinceEpoch());
    return l;
}

} // namespace

// ------------------------------------------------------------ the size

TEST_F(Creation, LaTailleDonneLaHauteurDeLaBoite)
{
    // The box is twice the size plus 4 high: 20 gives 44 and 12 gives 28. Numbers are taken modulo
    // 256, so 300 becomes 44 and a box of 92, and -1 becomes 255 and a box of 514. 256 becomes 0
    // and is refused like 0 itself. An empty answer counts as 12.
    const struct {
        const char* nom;
        Saisie saisie;
        int taille;   // Taille_Matrice after
        int hauteur;  // the box's height; 0: not shown
        bool erreur;
    } cas[] = {
        {"20", {"20"}, 20, 44, false},
        {"vide", {""}, 12, 28, false},
        {"300 modulo 256", {"300"}, 44, 92, false},
        {"-1", {"-1", Saisie::Entree}, 255, 514, false},
        {"abc", {"abc"}, 12, 0, true},
        {"0", {"0"}, 12, 0, true},
        {"256", {"256"}, 12, 0, true},
        {"Annuler", {"20", Saisie::Annuler}, 7, 0, false},
        {"Echap", {"20", Saisie::Echap}, 7, 0, false},
    };
    TForm1& w = ouvre();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        w.Panel3->hide();
        w.HookTimer1->stop();
        // 7 is neither the proposed size nor an answer in the table. Found again afterwards, it
        // shows that a cancelled question left the size alone, whereas a refused answer sets it to
        // 12.
        Etat().Taille_Matrice = 7;
        demandes.clear();
        commence(c.saisie);
        EXPECT_EQ(questions.last(), "Indiquez la taille de la matrice de caractere choisie ?=12");
        EXPECT_EQ(Etat().Taille_Matrice, c.taille);
        EXPECT_EQ(w.Panel3->isVisible(), c.hauteur > 0);
        EXPECT_EQ(w.HookTimer1->isActive(), c.hauteur > 0);
        if (c.hauteur) {
            EXPECT_EQ(w.Panel3->geometry(), QRect(10, 10, 81, c.hauteur));
        }
        EXPECT_EQ(messages(commun::Demande::Erreur).size(), c.erreur ? 1 : 0);
    }
    // The dialogs' filters list what their descriptions say.
    ASSERT_FALSE(messages(commun::Demande::Ouvrir).isEmpty());
    // The requests were cleared at each case, so these are those of the last one. The picture
    // dialog comes first, before the question is put.
    EXPECT_EQ(demandes.first().filtre, "BMP (*.bmp)");
    EXPECT_EQ(demandes.first().texte, "Fichier BMP du CERFA ...");
    EXPECT_EQ(demandes.first().dossier, prog + "@Cerfa/");
}

// A refused answer during a placement: the size is 12, not the earlier
// one, and the box and the saved template follow it.
TEST_F(Creation, UneTailleRefuseeApresUneAutreLaisse12)
{
    TForm1& w = ouvre();
    commence({"20"});
    ASSERT_EQ(w.Panel3->height(), 44);
    demandes.clear();
    commence({"abc"});
    EXPECT_EQ(messages(commun::Demande::Erreur).size(), 1);
    EXPECT_EQ(Etat().Taille_Matrice, 12);
    EXPECT_TRUE(w.Panel3->isVisible());
    EXPECT_EQ(w.Panel3->height(), 28);
    saisies.push_back({"Nom"});
    const QString doc = tmp.filePath("t.crf");
    // "Non" to the offer of another field ends the placement and leads to the save dialog, which
    // gets the path.
    reponses = {"Non", doc};
    doubleClic();
    // The first line of the coordinates is the character size, so the 12 left by the refused
    // answer must reach the file, not the earlier 20.
    EXPECT_TRUE(Page_Charge(doc).texte.startsWith("12#\r\n")) << Page_Charge(doc).texte.toStdString();
}

// The question dialog's text, whole, within its group box and above the
// edit box, at its fixed size: at the face it opens with, and in larger
// faces, which move it up and then shrink it.
TEST_F(Creation, LaQuestionTientDansSonCadre)
{
    const QFont base = QApplication::font();
    // The long question is moved up even in the usual face, while the short one stays at 16, 24.
    // At 14 points moving is enough and the group's face is kept. At 40 points the label gets
    // another face.
    const struct {
        const char* question;
        qreal points;  // the application's face; 0: as it is
        bool face;     // in the group's face
        bool place;    // at its own place, 16, 24
    } cas[] = {
        {"Indiquez la taille de la matrice de caractere choisie ?", 0, true, false},
        {"Nom de cet Item ?", 0, true, true},
        {"Indiquez la taille de la matrice de caractere choisie ?", 14, true, false},
        {"Indiquez la taille de la matrice de caractere choisie ?", 40, false, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::string(c.question) + " " + std::to_string(c.points));
        QFont police = base;
        if (c.points > 0)
            police.setPointSizeF(c.points);
        QApplication::setFont(police);
        TQuestion_Form q;
        q.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&q, 20000));
        q.Question_Fixe(QString::fromUtf8(c.question));
        const QRect r = q.Question_Label->geometry();
        EXPECT_TRUE(q.GroupBox1->contentsRect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_LT(r.bottom(), q.Question_Edit->y());
        // Measured at the label's own width but with ample height, so the result is what the
        // wrapped text needs and not what the label gives it. A single word wider than the label
        // would show in the width.
        const QRect texte = QFontMetrics(q.Question_Label->font())
                                .boundingRect(QRect(0, 0, r.width(), 10000), Qt::TextWordWrap, q.Question_Label->text());
        EXPECT_LE(texte.width(), r.width());
        EXPECT_LE(texte.height(), r.height());
        // Compared as truth values, so the test also fails when a question that should have been
        // moved, or given another face, was not.
        EXPECT_EQ(r.topLeft() == QPoint(16, 24), c.place);
        EXPECT_EQ(q.Question_Label->font() == q.GroupBox1->font(), c.face);
    }
    // The face belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setFont(base);
}

// Two refusals come before the size question, which is why posees stays at 0 in both halves:
// without a source of pointer input, and with a page on screen that is not 900 wide.
TEST_F(Creation, HorsDeX11EtHorsDUnePageDe900RienNEstPlace)
{
    // Off X11 nothing is asked.
    TForm1& w = ouvre(false);
    ASSERT_EQ(w.HookTimer1->Entrees(), nullptr);  // offscreen has no X11 connection
    lance([&] { w.CrerCERFA1Click(); });
    EXPECT_EQ(posees, 0);
    ASSERT_EQ(demandes.size(), 1);
    EXPECT_TRUE(demandes[0].texte.contains("X11")) << demandes[0].texte.toStdString();
    EXPECT_FALSE(w.Panel3->isVisible());
    // The first window goes before another is opened. The second one is given scripted input, so
    // the X11 refusal can't hide the one about the width.
    f.reset();

    // Over the logo (picture dialog cancelled), or a document not 900 wide.
    demandes.clear();
    ouvre();
    reponses.push_back(QString());
    lance([&] { f->CrerCERFA1Click(); });
    EXPECT_EQ(posees, 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains("900 pixels")) << messages()[0].toStdString();
    EXPECT_FALSE(f->Panel3->isVisible());
    EXPECT_FALSE(f->HookTimer1->isActive());
}

// ------------------------------------------------------------ the box

TEST_F(Creation, BandeDeRedimensionEtDeplacement)
{
    TForm1& w = ouvre();
    const int W = 81;
    // The band that resizes is the last four columns of the box, 77 to 80 for a width of 81. The
    // height of the pointer doesn't count, even far above or below. A press at any other tested
    // point moves the box, including column 81, just outside it.
    const struct {
        const char* nom;
        QPoint q;  // in the box
        bool redimension;
    } cas[] = {
        {"W-5", {W - 5, 5}, false},        {"W-4", {W - 4, 5}, true},
        {"W-1", {W - 1, 5}, true},         {"W-2 far above", {W - 2, -500}, true},
        {"W-3 far below", {W - 3, 900}, true}, {"W", {W, 5}, false},
        {"far outside", {-300, 2000}, false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        commence({"12"});
        ASSERT_TRUE(w.Panel3->isVisible());
        // Kept in global coordinates, since the box moves or widens under the pointer during the
        // steps below. commence() has put it back at 10, 10 with a width of 81 for each case.
        const QPoint g = global(w.Panel3, c.q);
        tick(g);
        EXPECT_EQ(w.Panel3->cursor().shape(), c.redimension ? Qt::SizeHorCursor : Qt::ArrowCursor);
        // The press decides between resizing and moving, from where the pointer is at that tick.
        // The first tick, with nothing held, only sets the cursor's shape.
        tick(g, {vk::LButton});
        EXPECT_EQ(Etat().Redimension_Actif, c.redimension);
        EXPECT_EQ(Etat().Deplacement_Actif, !c.redimension);
        tick(g + QPoint(30, 40), {vk::LButton});
        tick(g + QPoint(30, 40));
        EXPECT_FALSE(Etat().Redimension_Actif || Etat().Deplacement_Actif);
        // A resize puts the right edge 2 pixels past the pointer: from column 77, moved by 30, the
        // pointer is at 107 and the width is 109. The 40 pixels down are ignored. A move adds both
        // distances: 10 + 30 and 10 + 40.
        const QRect attendu = c.redimension ? QRect(10, 10, c.q.x() + 32, 28) : QRect(40, 50, W, 28);
        EXPECT_EQ(w.Panel3->geometry(), attendu);
    }
    // Any button drags, from any point: the box follows until it is let go.
    commence({"12"});
    const QPoint g = global(w.Panel1, QPoint(500, 500));
    tick(g, {vk::RButton});
    tick(g + QPoint(-100, 7), {vk::RButton});
    tick(g + QPoint(-200, 9), {vk::RButton});
    tick(g + QPoint(-300, 11));
    // The last move comes before the release, in the same tick.
    EXPECT_EQ(w.Panel3->pos(), QPoint(10 - 300, 10 + 11));
}

TEST_F(Creation, PlusEtMArriventALaBoite)
{
    // A page with an overlay: a click on the page must not give it the keys.
    TForm1& w = ouvre();
    w.Edit_Creer(300, 300, 100, "Nom", "x");
    commence({"12"});
    QLineEdit* champ = w.Champs[0].PEdit;
    // Sent to the native window and not to a widget, so that Qt's own focus rules choose who gets
    // the key. Sent to the box directly, it would prove nothing about focus.
    auto touche = [&](char c) { QTest::keyClick(w.windowHandle(), c); };
    // "+" widens the box by one pixel and "m" narrows it by one, so "+++m" takes 81 to 83. The
    // width stops at 0. An overlay that was clicked gets the keys in place of the box, and with
    // the box hidden the keys change neither.
    const struct {
        const char* nom;
        std::function<void()> avant;
        const char* touches;
        int largeur;
        const char* texte;  // the overlay's after
    } cas[] = {
        {"+ three times, m once", [] {}, "+++m", 83, "x"},
        {"M is not m", [] {}, "M", 81, "x"},
        {"after a click on the box", [&] { QTest::mouseClick(w.Panel3, Qt::LeftButton); }, "+", 82, "x"},
        {"m at 0", [&] { w.Panel3->resize(0, 28); }, "m", 0, "x"},
        {"the overlay clicked takes them", [&] { QTest::mouseClick(champ, Qt::LeftButton); }, "+", 81, "x+"},
        {"hidden box", [&] { w.Panel3->hide(); }, "+m", 81, "x"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        champ->setText("x");
        // The cursor is put after the "x", so a typed "+" gives "x+" in the overlay.
        champ->setCursorPosition(1);
        w.Panel3->resize(81, 28);
        w.Panel3->show();
        w.activateWindow();
        // A case may leave the focus in the overlay, so it is given back to the window before the
        // next one. The case's own step comes after this, or its click would be undone.
        w.setFocus();
        c.avant();
        for (const char* t = c.touches; *t; ++t)
            touche(*t);
        EXPECT_EQ(w.Panel3->width(), c.largeur);
        EXPECT_EQ(champ->text(), c.texte);
    }
}

// ------------------------------------------------------------ fields

TEST_F(Creation, LeChampVaOuLaBoiteEtaitDoubleCliquee)
{
    TForm1& w = ouvre();
    commence({"12"}, 2000);
    // The page is 2000 high here so that it can be scrolled by 300. A field's stored height is on
    // the page, not in the panel: the box at 100 gives 100 + 300 = 400.
    w.ScrollBar1->setValue(300);
    w.Panel3->move(50, 100);
    // The pointer drags with a button held while the name is typed.
    bool actif = true;
    // actif starts as true, so the check below also fails if this step is not run. The waits run
    // the event loop while the pointer goes 200 across and 300 down with the button held: a poller
    // still active would drag the box.
    saisies.push_back({"Nom", Saisie::Accepter, false, [&] {
                           actif = w.HookTimer1->isActive();
                           // Time enough for ticks, were the poller on.
                           fausses->curseur = global(w.Panel3, QPoint(5, 5));
                           fausses->bas[vk::LButton] = true;
                           QTest::qWait(30);
                           fausses->curseur += QPoint(200, 300);
                           QTest::qWait(30);
                           fausses->bas[vk::LButton] = false;
                       }});
    reponses.push_back("Oui");
    doubleClic();
    EXPECT_FALSE(actif);
    ASSERT_EQ(w.Champs.size(), 1u);
    // Left, top, width, name and text, each followed by "#". The text is empty, hence the two at
    // the end. The position is that of the double-click, untouched by the pointer's moves during
    // the question.
    EXPECT_EQ(w.PEdit_ListBox.last(), "50#400#81#Nom##");
    EXPECT_EQ(questions.last(), "Nom de cet Item ?=");
    // Yes: the box back at its start, the drag forgotten, the poller on.
    EXPECT_EQ(w.Panel3->geometry(), QRect(10, 10, 81, 28));
    EXPECT_TRUE(w.Panel3->isVisible());
    EXPECT_TRUE(w.HookTimer1->isActive());
    EXPECT_FALSE(Etat().Deplacement_Actif);
    EXPECT_EQ(messages(commun::Demande::Question),
              QStringList({"    Souhaitez vous créer une nouvelle fenetre d'édition ?    "}));
}

TEST_F(Creation, NomsDeChampsAnnulesNettoyesOuRefuses)
{
    TForm1& w = ouvre();
    commence({"12"});
    // "#" separates the values of a line and line ends separate the lines, so both are taken out
    // of a name: "N°#1\r\nx" becomes "N°1x". A letter that Windows-1252 lacks refuses the field
    // with a message, whereas an empty name is accepted.
    const struct {
        const char* nom;
        Saisie saisie;
        const char* ligne;  // "" = no field
        bool message;
    } cas[] = {
        {"Annuler", {"Nom", Saisie::Annuler}, "", false},
        {"Echap", {"Nom", Saisie::Echap}, "", false},
        {"collé avec # et fins de ligne", {"N°#1\r\nx", Saisie::Accepter, true}, "10#10#81#N°1x##", false},
        {"hors Windows-1252", {"Nom ł"}, "", true},
        {"Date", {"Date", Saisie::Entree}, "10#10#81#Date#", false},
        {"vide", {""}, "10#10#81###", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const size_t avant = w.Champs.size();
        demandes.clear();
        saisies.push_back(c.saisie);
        reponses.push_back("Oui");
        // Put back at 10, 10 so that each expected line starts with "10#10#81#", whatever the case
        // before did with the box.
        w.Panel3->move(10, 10);
        doubleClic();
        if (QByteArray(c.ligne).isEmpty()) {
            EXPECT_EQ(w.Champs.size(), avant);
        } else {
            ASSERT_EQ(w.Champs.size(), avant + 1);
            // Only the start is compared, as the Date field goes on with a text that depends on
            // the day. The expected line is converted first, because the list holds encoded bytes
            // and "°" must match there.
            EXPECT_TRUE(w.PEdit_ListBox.last().startsWith(commun::Texte_Ansi(QString::fromUtf8(c.ligne))))
                << w.PEdit_ListBox.last().toStdString();
        }
        EXPECT_EQ(messages().size(), c.message ? 1 : 0);
        // Placement goes on in every case.
        EXPECT_TRUE(w.Panel3->isVisible());
        EXPECT_TRUE(w.HookTimer1->isActive());
        // Cases that make no field may leave their "Oui" unused, and it would then answer a
        // request of the next case.
        reponses.clear();
    }
}

TEST_F(Creation, UneBoiteHorsDeLaPageNeFaitPasDeChamp)
{
    TForm1& w = ouvre();
    commence({"12"});
    // One point past each edge. The page is 900 by 1273, so its last column is 899 and its last
    // row 1272: 900 and 1273 are the first values refused.
    for (const QPoint p : {QPoint(-1, 10), QPoint(10, -5), QPoint(900, 10), QPoint(10, 1273)}) {
        SCOPED_TRACE(p.x() * 10000 + p.y());
        demandes.clear();
        w.Panel3->move(p);
        saisies.push_back({"Nom"});
        doubleClic();
        EXPECT_TRUE(w.Champs.empty());
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages()[0].contains("sur la page"));
    }
}

// ------------------------------------------------------------ the end

TEST_F(Creation, FinDeCreationLeModeleEtSesCoordonnees)
{
    TForm1& w = ouvre();
    // A document already open: its automatic field is emptied too.
    w.Edit_Creer(100, 600, 200, "Médecin CPS : Nom", "MARTIN");
    // Starting a placement keeps the fields already on the page, so the new one is second, at
    // index 1, and the saved template holds both.
    commence({"14"});
    saisies.push_back({"Date"});
    reponses.push_back("Non");
    reponses.push_back(QString());  // save cancelled
    doubleClic();
    // Kept to compare with later, since the texts are taken out for the template and must come
    // back identical on screen.
    const QString date = w.Champs[1].PEdit->text();
    EXPECT_FALSE(date.isEmpty());
    EXPECT_FALSE(w.HookTimer1->isActive());
    EXPECT_FALSE(w.Panel3->isVisible());
    // Cancelled: nothing written, the texts back.
    EXPECT_EQ(w.Champs[0].PEdit->text(), "MARTIN");
    EXPECT_EQ(w.Champs[1].PEdit->text(), date);
    // The overlays must also take the focus again, by click and by Tab, once the save has ended.
    EXPECT_EQ(w.Champs[0].PEdit->focusPolicy(), Qt::StrongFocus);

    const QString dossier = tmp.filePath("docs");
    QDir().mkpath(dossier);
    // Both files or neither, and the page's texts back on screen whatever
    // the end.
    const struct {
        // The order of the cases matters: the first creates modele.txt, which is why the next two
        // get the replace question. The extension is removed whatever its case, but ".x" is part
        // of the name and gives modele.x.txt. A name that is empty without its extension, or that
        // holds a backslash, is refused.
        const char* nom;
        const char* document;   // saved as, in docs/
        const char* modele;     // the coordinates file in @Cerfa/; "" none
        const char* reponse;    // to the replace question; "" none asked
        bool erreur;
    } cas[] = {
        {"modele.CRF", "modele.CRF", "modele.txt", "", false},
        {"existant, Oui", "modele.crf", "modele.txt", "Oui", false},
        {"existant, Non", "modele.crf", "", "Non", false},
        {"modele.x", "modele.x", "modele.x.txt", "", false},
        {".crf", ".crf", "", "", true},
        {"antislash", "..\\..\\x.crf", "", "", true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        demandes.clear();
        const QString doc = dossier + "/" + c.document;
        // Both folders are listed before the command, to show that a refusal or a "Non" leaves
        // neither the document nor the coordinates file behind.
        const QStringList avant = etat(prog + "@Cerfa");
        const QStringList docsAvant = etat(dossier);
        commence({"14"});
        saisies.push_back({"Nom"});
        reponses.push_back("Non");
        reponses.push_back(doc);
        if (*c.reponse)
            reponses.push_back(c.reponse);
        doubleClic();
        // One question offers another field; the second, when there is one, asks about replacing
        // the existing file.
        EXPECT_EQ(messages(commun::Demande::Question).size(), *c.reponse ? 2 : 1);
        EXPECT_EQ(messages(commun::Demande::Erreur).size(), c.erreur ? 1 : 0);
        EXPECT_EQ(w.Champs[0].PEdit->text(), "MARTIN");
        EXPECT_EQ(w.Champs[1].PEdit->text(), date);
        if (*c.modele) {
            const Page_Lue page = Page_Charge(doc);
            const QByteArray txt = lignes(prog + "@Cerfa/" + c.modele);
            // The coordinates file and the text inside the document are the same bytes, so either
            // can serve to make the page again.
            EXPECT_EQ(txt, page.texte);
            EXPECT_TRUE(txt.startsWith("14#\r\n100#600#200#")) << txt.toStdString();
            // No card value, no date in a template.
            EXPECT_FALSE(txt.contains("MARTIN"));
            EXPECT_FALSE(txt.contains(commun::Texte_Ansi(date)));
        } else {
            EXPECT_EQ(etat(prog + "@Cerfa"), avant);
            EXPECT_EQ(etat(dossier), docsAvant);
        }
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("x.crf")) || QFileInfo::exists(prog + "x.txt"));
    }
}

// ------------------------------------------------------------ from files

TEST_F(Creation, CreerCERFAFichierRefuseLesCoordonneesHostiles)
{
    TForm1& w = ouvre();
    const QString bmp = page("page1.bmp", 900, 1273);
    const QString ancien = prog + "@Cerfa/page1.crf";
    CRF_Construit(ancien, bmp, QString());
    const QByteArray octets = tavtest::Lit(ancien);
    // The size line, then Champs_Max + 1 fields, as the loop includes its upper bound: the
    // smallest count that is too many.
    QByteArray trop = "12#\n";
    for (int i = 0; i <= Champs_Max; ++i)
        trop += "1#1#1#k##\n";
    const struct {
        const char* nom;
        QByteArray coordonnees;
        const char* cause;
    } cas[] = {
        {"non-nombre", "12#\nx#1#1#k##\n", "'x' n'est pas une valeur entière correcte"},
        {"dernière ligne vide", "12#\n1#1#1#k##\n\n", "ligne 3"},
        {"négatif", "12#\n-1#1#1#k##\n", "sort de la page"},
        {"énorme", "12#\n1#2147483647#1#k##\n", "sort de la page"},
        {"taille 0", "0#\n", "taille de caractère 0"},
        {"taille 300", "300#\n", "taille de caractère 300"},
        {"trop de lignes", trop, "Trop de champs"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        demandes.clear();
        const QString txt = tmp.filePath("coord.txt");
        tavtest::Ecrit(txt, c.coordonnees);
        const QStringList avant = etat(prog + "@Cerfa");
        reponses = {bmp, txt};
        lance([&] { w.CrerCERFAFichier1Click(); });
        ASSERT_EQ(messages(commun::Demande::Erreur).size(), 1);
        EXPECT_TRUE(messages(commun::Demande::Erreur)[0].contains(QString::fromUtf8(c.cause)))
            << messages(commun::Demande::Erreur)[0].toStdString();
        // The template already there must survive a refused file: its bytes are compared as well
        // as the folder's list.
        EXPECT_EQ(etat(prog + "@Cerfa"), avant);
        EXPECT_EQ(tavtest::Lit(ancien), octets);
    }
    // A picture named with "\" writes nothing outside (or inside) @Cerfa/.
    demandes.clear();
    // On Linux a backslash is an ordinary character of a file name, so this picture really exists
    // in the temporary folder and the refusal comes from its name.
    const QString oblique = page("..\\..\\x.bmp", 900, 1273);
    tavtest::Ecrit(tmp.filePath("coord.txt"), "12#\n1#1#1#k##\n");
    const QStringList avant = etat(prog + "@Cerfa");
    reponses = {oblique, tmp.filePath("coord.txt")};
    lance([&] { w.CrerCERFAFichier1Click(); });
    EXPECT_EQ(messages(commun::Demande::Erreur).size(), 1);
    EXPECT_EQ(etat(prog + "@Cerfa"), avant);
    EXPECT_FALSE(QFileInfo::exists(prog + "../x.crf"));
    // The dialogs' filters and titles.
    EXPECT_EQ(demandes[1].filtre, "TXT (*.txt)");
    EXPECT_EQ(demandes[1].texte, "Fichier de coordonnés du CERFA ...");
}

TEST_F(Creation, CreerCERFAFichierRefuseUneImageOuDesCoordonneesQuiNeSontPasDesFichiers)
{
    TForm1& w = ouvre();
    const QString bmp = page("page1.bmp", 900, 1273);
    const QString txt = tmp.filePath("coord.txt");
    tavtest::Ecrit(txt, "12#\n1#1#1#k##\n");
    // Each kind of special file is given once as the picture and once as the coordinates, with an
    // ordinary file for the other, so the error can come from that one alone.
    for (const tavtest::Non_Ordinaire& n : tavtest::Non_Ordinaires()) {
        for (const bool image : {true, false}) {
            SCOPED_TRACE(n.genre.toStdString() + (image ? " (image)" : " (coordonnées)"));
            const QString chemin = tmp.filePath(n.genre.left(4) + (image ? ".bmp" : ".txt"));
            n.cree(chemin);
            demandes.clear();
            const QStringList avant = etat(prog + "@Cerfa");
            // The types are written out because two bare braced lists can't be the operands of
            // "?:".
            reponses = image ? std::deque<QString>{chemin, txt} : std::deque<QString>{bmp, chemin};
            lance([&] { w.CrerCERFAFichier1Click(); });
            ASSERT_EQ(messages(commun::Demande::Erreur).size(), 1);
            EXPECT_TRUE(messages(commun::Demande::Erreur)[0].contains(chemin + QString::fromUtf8(" n'est pas un fichier ordinaire")))
                << messages(commun::Demande::Erreur)[0].toStdString();
            EXPECT_EQ(etat(prog + "@Cerfa"), avant);
        }
    }
}

TEST_F(Creation, CreerCERFAFichierDemandeAvantDeRemplacer)
{
    TForm1& w = ouvre();
    const QString bmp = page("page1.bmp", 900, 1273);
    const QString txt = tmp.filePath("c.txt");
    tavtest::Ecrit(txt, "12#\n10#20#30#Nom#Jean#\n");
    const QString cible = prog + "@Cerfa/page1.crf";
    // Not a valid document: the refusal must leave these bytes as they are, and the replacement
    // must not depend on reading them.
    tavtest::Ecrit(cible, "ancien");
    reponses = {bmp, txt, "Non"};
    lance([&] { w.CrerCERFAFichier1Click(); });
    EXPECT_EQ(tavtest::Lit(cible), "ancien");
    reponses = {bmp, txt, "Oui"};
    lance([&] { w.CrerCERFAFichier1Click(); });
    // Lines read with a bare line feed are stored with carriage return and line feed. After a
    // replacement the new template is also opened, which is why its single field is then on the
    // page.
    EXPECT_EQ(Page_Charge(cible).texte, "12#\r\n10#20#30#Nom#Jean#\r\n");
    ASSERT_EQ(w.Champs.size(), 1u);
    EXPECT_EQ(w.Champs[0].PEdit->text(), "Jean");
}

TEST_F(Creation, MultiPagesLaisseLesPagesDuDocumentOuvert)
{
    TForm1& w = ouvre();
    w.Pages_Affiche(true);
    // A null string stands for a cancelled dialog. The command must then end without a second
    // request and leave the page buttons of the open document visible.
    reponses = {QString()};
    lance([&] { w.CrerCERFAMultiPage1Click(); });
    EXPECT_TRUE(w.Page1->isVisible());
    ASSERT_EQ(demandes.size(), 1);
    EXPECT_EQ(demandes[0].genre, commun::Demande::OuvrirPlusieurs);
    EXPECT_EQ(demandes[0].filtre, "Fichier CRF (*.crf)");
    EXPECT_EQ(demandes[0].texte, "Fichier CERFA ...");
}

// ------------------------------------------------------------ huge positions

TEST_F(Creation, DesPositionsEnormesNeDebordentPas)
{
    TForm1& w = ouvre();
    const qint32 max = std::numeric_limits<qint32>::max(), min = std::numeric_limits<qint32>::min();
    Section_Champs s;
    // The first field's height is the smallest 32-bit number, so taking off the scroll of 300
    // would overflow. The second has the greatest left position. The third has the greatest top
    // and width together, so an edge computed by adding to either would overflow too.
    s.Champs = {{10, min, 50, "a", "1"}, {max, 10, 50, "b", "2"}, {10, max, max, "c", "3"}};
    QImage im(900, 1273, QImage::Format_RGB888);
    im.fill(Qt::white);
    const QString doc = tmp.filePath("enorme.crf");
    CRF_Ecrit(doc, Forme::Donnees, im, s);
    w.CRF_Charge(doc);
    ASSERT_EQ(w.Champs.size(), 3u);
    w.ScrollBar1->setValue(300);
    // Positions on screen are held between -Position_Max and Position_Max, after the scroll is
    // taken into account.
    EXPECT_EQ(w.Champs[0].PEdit->y(), -Position_Max);
    EXPECT_EQ(w.Champs[1].PEdit->x(), Position_Max);
    // The numbers stored stay.
    EXPECT_EQ(w.PEdit_ListBox[1], "10#-2147483648#50#a#1#");
    EXPECT_TRUE(messages(commun::Demande::Erreur).isEmpty());
}

// ------------------------------------------------------------ rules

TEST(CreationRegles, NomsDeModeles)
{
    // The expected extension is dropped whatever its case; another one stays, so "m.txt" gives
    // "m.txt.txt". "crf" without a dot is a plain name. Refused are an empty name, one that begins
    // with a dot, and one with a backslash or a tab.
    const struct {
        const char* fichier;
        const char* ext;
        const char* nom;  // "" = refused
    } cas[] = {
        {"/d/modele.crf", ".crf", "modele"},  {"/d/modele.CRF", ".crf", "modele"},
        {"/d/modele.x", ".crf", "modele.x"},  {"/d/m.txt", ".crf", "m.txt"},
        {"/d/page1.BMP", ".bmp", "page1"},    {"/d/.crf", ".crf", ""},
        {"/d/.cache.crf", ".crf", ""},        {"/d/..\\..\\x.bmp", ".bmp", ""},
        {"/d/a\\b.crf", ".crf", ""},          {"/d/a\tb.crf", ".crf", ""},
        {"/d/crf", ".crf", "crf"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.fichier);
        if (*c.nom) {
            EXPECT_EQ(Fichier_Modele("/p/@Cerfa/", c.fichier, c.ext, ".txt"), QString("/p/@Cerfa/") + c.nom + ".txt");
        } else {
            EXPECT_THROW(Nom_Modele(c.fichier, c.ext), commun::Erreur);
        }
    }
}
