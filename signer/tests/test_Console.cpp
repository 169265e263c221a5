#include "Console.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace signature;

namespace {

// Handles events until the condition holds or the time is out.
bool Attend(const std::function<bool()>& condition, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return condition();
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavtest::Application_Essai();
        console.OutputLines = &memo;
    }
    // A console program written as a shell script.
    QString programme(const QByteArray& script)
    {
        const QString chemin = dossier.filePath("console");
        tavtest::Script_Ecrit(chemin, "#!/bin/bash\n" + script);
        return chemin;
    }
    tavtest::Avec_Application appli;
    QTemporaryDir dossier;
    Memo memo;
    Console console;
};

} // namespace

TEST(Decoupeur, LignesAuxFinsDeLigneEtTexteNonTermine)
{
    Decoupeur d;
    // Writes an ended line with "|" after it and a line still open with "…", so one string shows
    // both text and state.
    auto textes = [](const QList<Decoupeur::Ligne>& l) {
        QStringList r;
        for (const auto& x : l)
            r << QString::fromLatin1(x.texte) + (x.finie ? "|" : "…");
        return r;
    };
    // The length is given because the text holds a NUL, where a plain C string would stop. The NUL
    // is dropped and ends no line: "d", NUL, "e" comes out as the open line "de".
    EXPECT_EQ(textes(d.Ajoute(QByteArray("a\nb\r\nc\rd\0e", 10))), (QStringList{"a|", "b|", "c|", "de…"}));
    // An open line comes back whole, not just its new part: "de" then "f" gives "def", which can
    // replace the line already shown.
    EXPECT_EQ(textes(d.Ajoute("f")), QStringList{"def…"});
    // The LF of a CR LF pair split across two reads ends no second line.
    EXPECT_EQ(textes(d.Ajoute("\r")), QStringList{"def|"});
    EXPECT_EQ(textes(d.Ajoute("\ng\n\n")), (QStringList{"g|", "|"}));
}

TEST_F(ConsoleTest, InviteRemplaceeSurPlacePuisLignes)
{
    // The script echoes what it reads as hexadecimal right after its prompt, so the test sees the
    // exact bytes received, line-end characters included.
    console.CommandLine = programme(
        "printf 'OpenSSL> '\n"
        "while IFS= read -r l; do printf '%s' \"$l\" | od -An -tx1 | tr -d ' \\n'; printf '\\nOpenSSL> '; done\n");
    console.Execute();
    ASSERT_TRUE(Attend([&] { return memo.Text() == "OpenSSL> "; }));
    EXPECT_TRUE(console.IsRunning());
    console.SendLine(QByteArray("ab"));
    ASSERT_TRUE(Attend([&] { return memo.Lines().size() == 2; }));
    // The line arrived followed by CR LF (read strips the LF: "ab" CR).
    EXPECT_EQ(memo.Lines(), (QStringList{"OpenSSL> 61620d", "OpenSSL> "}));

    // The prompt that was shown stays with the worker across an emptying.
    memo.Clear();
    QByteArray commande("x y\r");
    // SendLine takes the bytes over and leaves the caller's array empty. The CR already in the
    // command is kept before the added CR LF, hence the two 0d at the end.
    console.SendLine(std::move(commande));
    EXPECT_TRUE(commande.isEmpty());
    ASSERT_TRUE(Attend([&] { return memo.Lines().size() == 2; }));
    EXPECT_EQ(memo.Lines(), (QStringList{"OpenSSL> 7820790d0d", "OpenSSL> "}));
    EXPECT_EQ(memo.Text(), "OpenSSL> 7820790d0d\r\nOpenSSL> ");

    QElapsedTimer t;
    t.start();
    console.Stop();
    EXPECT_FALSE(console.IsRunning());
    EXPECT_LT(t.elapsed(), 3000);
}

TEST_F(ConsoleTest, SortieEtErreurDansLeMemeMemo)
{
    // Covers both output channels, a NUL to be dropped, and a last line without a line end, which
    // must still be shown.
    console.CommandLine = programme("echo un; echo deux >&2; printf 'trois\\r\\n\\0quatre'\n");
    console.Execute();
    ASSERT_TRUE(Attend([&] { return memo.Lines().size() == 4; }));
    EXPECT_EQ(memo.Lines(), (QStringList{"un", "deux", "trois", "quatre"}));
    console.Stop();
}

TEST_F(ConsoleTest, ProgrammeQuiNeDemarrePas)
{
    console.CommandLine = dossier.filePath("absent");
    console.Execute();
    console.SendLine(QByteArray("perdue"));
    EXPECT_FALSE(console.IsRunning());
    // Once the worker has given up the start, whatever it sent is queued.
    console.Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo.Lines().isEmpty());
}

TEST_F(ConsoleTest, ArretDUnProgrammeQuiNeRepondPas)
{
    // With exec, sleep takes the shell's place, so the process to stop is one that ignores its
    // input and would otherwise last 60 seconds.
    console.CommandLine = programme("exec sleep 60\n");
    console.Execute();
    ASSERT_TRUE(Attend([&] { return console.IsRunning(); }));
    QElapsedTimer t;
    t.start();
    console.Stop();
    EXPECT_LT(t.elapsed(), 3000);
}
