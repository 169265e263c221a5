/*
 * Drives the code dialog as a user would, with real key presses and mouse clicks, and checks what
 * is left in its code field once it has closed. Montre shows the dialog modally and runs the
 * test's gesture from inside the dialog's own event loop. The tests cover which ways of closing
 * keep the code, its masking, the timer that brings the keyboard back to the field, and the click
 * on the panel's margin. They need a display on which windows can be activated.
 */
#include "Question.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace signature;

namespace {

// Shows the dialog modally and runs what the user does once it is shown.
int Montre(TQuestion_Form& q, const std::function<void()>& geste)
{
    // Queued before exec(), which blocks until the dialog closes. The gesture must close the
    // dialog itself, or exec() does not return. Capturing by reference is sound because geste
    // outlives that call.
    QTimer::singleShot(50, &q, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&q, 20000));
        geste();
    });
    return q.exec();
}

// The application comes first because members are built in order and a widget cannot exist without
// it.
class QuestionTest : public ::testing::Test {
protected:
    tavtest::Avec_Application appli;
    TQuestion_Form q;
};

} // namespace

TEST_F(QuestionTest, FenetreEtTextes)
{
    EXPECT_EQ(q.windowTitle(), "TAV-Signature - Question");
    EXPECT_EQ(q.size(), QSize(264, 169));
    EXPECT_TRUE(q.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(q.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(q.Button1->text(), "&Accepter");
    EXPECT_EQ(q.Button2->text(), "Ann&uler");
    EXPECT_EQ(q.CheckBox1->text(), "Visu");
    EXPECT_EQ(q.Question_Edit->geometry(), QRect(16, 56, 201, 21));
    EXPECT_EQ(q.Panel1->palette().color(QPalette::Window), QColor(255, 128, 0));
}

// The blank is part of the code: five characters typed, five marks shown, and text() still returns
// what was typed. The timer must stop with the dialog, or it would go on claiming the focus.
TEST_F(QuestionTest, EntreeFermeEnGardantLeCode)
{
    Montre(q, [&] {
        QTest::keyClicks(q.Question_Edit, "12 34");
        EXPECT_EQ(q.Question_Edit->displayText(), "#####");
        QTest::keyClick(q.Question_Edit, Qt::Key_Return);
    });
    EXPECT_EQ(q.Question_Edit->text(), "12 34");
    EXPECT_FALSE(q.Timer1->isActive());
}

// Accepting keeps the code; cancelling, Escape and closing the window each empty the field, so a
// caller can read an empty text as a refusal.
TEST_F(QuestionTest, BoutonsEchapEtFermetureVident)
{
    struct Cas {
        const char* nom;
        std::function<void(TQuestion_Form&)> geste;
        const char* code;
    };
    const Cas cas[] = {
        {"Accepter", [](TQuestion_Form& d) { QTest::mouseClick(d.Button1, Qt::LeftButton); }, "1234"},
        {"Annuler", [](TQuestion_Form& d) { QTest::mouseClick(d.Button2, Qt::LeftButton); }, ""},
        {"Echap", [](TQuestion_Form& d) { QTest::keyClick(d.Question_Edit, Qt::Key_Escape); }, ""},
        {"Fermeture", [](TQuestion_Form& d) { d.close(); }, ""},
    };
    for (const Cas& c : cas) {
        // One dialog serves all the rows, so a code kept by the previous row must not be added to.
        q.Question_Edit->clear();
        Montre(q, [&] {
            QTest::keyClicks(q.Question_Edit, "1234");
            c.geste(q);
        });
        EXPECT_EQ(q.Question_Edit->text(), c.code) << c.nom;
        EXPECT_FALSE(q.isVisible()) << c.nom;
    }
}

TEST_F(QuestionTest, VisuMontreLeCodeSansLePerdre)
{
    Montre(q, [&] {
        QTest::keyClicks(q.Question_Edit, "987");
        EXPECT_EQ(q.Question_Edit->displayText(), "###");
        QTest::mouseClick(q.CheckBox1, Qt::LeftButton);
        EXPECT_EQ(q.Question_Edit->displayText(), "987");
        QTest::mouseClick(q.CheckBox1, Qt::LeftButton);
        EXPECT_EQ(q.Question_Edit->displayText(), "###");
        EXPECT_EQ(q.Question_Edit->text(), "987");
        // The third click leaves the box checked at closing, which the second showing below relies
        // on.
        QTest::mouseClick(q.CheckBox1, Qt::LeftButton);
        q.accept();
    });
    // "Visu" stays checked for the next showing.
    q.Question_Edit->clear();
    Montre(q, [&] {
        QTest::keyClicks(q.Question_Edit, "55");
        EXPECT_EQ(q.Question_Edit->displayText(), "55");
        q.accept();
    });
}

TEST_F(QuestionTest, LeMinuteurRendLeFocusAuCode)
{
    QWidget autre;
    autre.setWindowTitle("autre");
    autre.resize(100, 100);
    Montre(q, [&] {
        EXPECT_TRUE(q.Timer1->isActive());
        EXPECT_EQ(q.Timer1->interval(), 500);
        autre.show();
        autre.activateWindow();
        // Moves the focus inside the dialog as well, so the timer has two things to restore: the
        // active window and the field.
        q.Button1->setFocus();
        // The timer's next ticks give the code field the keyboard back.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return QApplication::focusWidget() == q.Question_Edit && QApplication::activeWindow() == &q;
        }, 20000));
        EXPECT_EQ(QApplication::focusWidget(), q.Question_Edit);
        EXPECT_EQ(QApplication::activeWindow(), &q);
        q.accept();
    });
}

// Qt hands a mouse press that a child ignores on to its parent, so a click on the group box or the
// label could reach the panel. The count of 1 shows that it does not set off the action, and the
// margin's click leaves the dialog open.
TEST_F(QuestionTest, LaMargeSeuleSupprimeLesBibliotheques)
{
    int clics = 0;
    q.Panel2Click_Action = [&] { ++clics; };
    Montre(q, [&] {
        QTest::mouseClick(q.Panel2, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(q.isVisible());
        QTest::mouseClick(q.GroupBox1, Qt::LeftButton, {}, QPoint(100, 10));
        QTest::mouseClick(q.Question_Label, Qt::LeftButton);
        q.accept();
    });
    EXPECT_EQ(clics, 1);
}

// A box that the margin's click opens over the dialog keeps the keyboard:
// the dialog takes the front and the focus back only while it is the
// window being answered.
TEST_F(QuestionTest, LaBoiteOuverteParLaMargeGardeLeClavier)
{
    bool vue = false;
    q.Panel2Click_Action = [&] {
        QDialog boite(&q);
        boite.setWindowTitle("boite");
        boite.resize(300, 120);
        // 1100 ms spans two of the dialog's 500 ms ticks, enough for a timer that ignored the box
        // to have taken the keyboard back.
        QTimer::singleShot(1100, &boite, [&] {
            vue = true;
            EXPECT_EQ(QApplication::activeWindow(), &boite);
            EXPECT_EQ(QApplication::activeModalWidget(), &boite);
            boite.accept();
        });
        boite.exec();
    };
    Montre(q, [&] {
        QTest::mouseClick(q.Panel2, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_TRUE(q.isVisible());
        q.accept();
    });
    // Without this, a callback that never ran would skip its checks unnoticed.
    EXPECT_TRUE(vue);
}
