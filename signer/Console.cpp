#include "Console.h"

#include "Plateforme.h"

#include <QProcess>

namespace signature {

// ------------------------------------------------------------------ memo

Memo::Memo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
}

void Memo::Clear()
{
    m_lignes.clear();
    m_ouverte = false;
    clear();
    emit Change();
}

QString Memo::Text() const
{
    return m_lignes.join(QStringLiteral("\r\n"));
}

void Memo::Recoit(const QString& texte, bool finie)
{
    // An unfinished line arrives again in full as it grows, so it replaces the last one: "ab"
    // open, then "abc" finished, leaves the single line "abc".
    if (m_ouverte && !m_lignes.isEmpty())
        m_lignes.last() = texte;
    else
        m_lignes.append(texte);
    m_ouverte = !finie;
    if (isVisible())
        setPlainText(m_lignes.join(QLatin1Char('\n')));
    emit Change();
}

// --------------------------------------------------------------- splitter

QList<Decoupeur::Ligne> Decoupeur::Ajoute(const QByteArray& morceau)
{
    QList<Ligne> lignes;
    for (const char c : morceau) {
        if (c == '\0')
            continue;
        if (c == '\n') {
            // The LF of a CR LF pair adds no second line, even when the pair is split between two
            // pieces, as m_apresCr outlives the call. "ab\r\ncd" gives "ab" finished and "cd"
            // unfinished; "e\n" then gives "cde" finished.
            if (!m_apresCr)
                lignes.append({m_partiel, true});
            m_partiel.clear();
            m_apresCr = false;
            continue;
        }
        m_apresCr = false;
        if (c == '\r') {
            lignes.append({m_partiel, true});
            m_partiel.clear();
            m_apresCr = true;
            continue;
        }
        m_partiel += c;
    }
    // Text without a line end, such as a prompt, is sent at once but also kept, to be completed by
    // the next piece.
    if (!m_partiel.isEmpty())
        lignes.append({m_partiel, false});
    return lignes;
}

// ----------------------------------------------------------------- worker

class Console::Travailleur : public QThread {
public:
    Travailleur(Console* console, const QString& programme, const QStringList& arguments,
                const QString& dossier)
        : m_console(console)
        , m_programme(programme)
        , m_arguments(arguments)
        , m_dossier(dossier)
    {
    }
    std::atomic<bool> arret{false};
    std::atomic<bool> enMarche{false};

protected:
    void run() override
    {
        QProcess p;
        commun::Processus_Prepare(p, m_programme, m_arguments);
        p.setStandardInputFile(QString()); // a pipe that the worker writes
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (!m_dossier.isEmpty())
            p.setWorkingDirectory(m_dossier);
        p.start();
        if (!p.waitForStarted(10000))
            return; // no output, no error
        enMarche = true;
        Decoupeur decoupeur;
        while (!arret) {
            const bool enVie = p.state() != QProcess::NotRunning;
            if (p.bytesAvailable() > 0 || (enVie && p.waitForReadyRead(10))) {
                const QByteArray lu = p.readAll();
                for (const auto& l : decoupeur.Ajoute(lu))
                    emit m_console->Sortie(commun::Ansi_Texte(l.texte), l.finie);
                continue;
            }
            if (!enVie)
                break;
            ecritEntrees(p);
        }
        enMarche = false;
        commun::Processus_Arrete(p);
        // Lines never written are dropped, their bytes overwritten.
        QMutexLocker verrou(&m_console->m_verrou);
        for (QByteArray& l : m_console->m_entrees)
            l.fill('\0');
        m_console->m_entrees.clear();
    }

private:
    void ecritEntrees(QProcess& p)
    {
        QList<QByteArray> lignes;
        {
            QMutexLocker verrou(&m_console->m_verrou);
            // Taking the whole queue at once keeps the lock short: SendLine does not wait while
            // the pipe is written.
            lignes.swap(m_console->m_entrees);
        }
        for (QByteArray& l : lignes) {
            p.write(l);
            p.write("\r\n", 2);
            while (p.bytesToWrite() > 0 && p.waitForBytesWritten(100)) {
            }
            l.fill('\0');
        }
    }

    Console* m_console;
    QString m_programme;
    QStringList m_arguments;
    QString m_dossier;
};

// -------------------------------------------------------------- component

Console::Console(QObject* parent)
    : QObject(parent)
{
    connect(this, &Console::Sortie, this, [this](const QString& texte, bool finie) {
        if (OutputLines)
            OutputLines->Recoit(texte, finie);
    }, Qt::QueuedConnection);
}

Console::~Console()
{
    // The worker uses m_entrees and m_verrou, so it must have ended before they are destroyed.
    Stop();
}

void Console::Execute()
{
    Stop();
    m_travailleur = new Travailleur(this, CommandLine, Arguments, WorkingDirectory);
    m_travailleur->start();
}

void Console::Stop()
{
    if (!m_travailleur)
        return;
    m_travailleur->arret = true;
    m_travailleur->wait();
    delete m_travailleur;
    m_travailleur = nullptr;
}

void Console::SendLine(QByteArray&& ligne)
{
    QMutexLocker verrou(&m_verrou);
    m_entrees.append(std::move(ligne));
    ligne = QByteArray();
}

bool Console::IsRunning() const
{
    return m_travailleur && m_travailleur->enMarche;
}

} // namespace signature
