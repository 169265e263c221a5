// The console component: runs a console program on a worker thread that
// serves its pipes, hands its output lines to a memo, and writes the input
// lines queued for it.
//
// Output is split into lines at LF, CR or a CR LF pair, NUL bytes skipped;
// text not yet ended by a line end (a prompt) shows at once as the memo's
// last line and is replaced in place as more of it arrives. The worker keeps
// that text across an emptying of the memo, so the next output completes it
// as the memo's first line. Input is written followed by CR LF, when no
// output is waiting, and is never copied into the memo; each line's bytes
// are overwritten once written, since a line may hold a secret.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPlainTextEdit>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace signature {

// The hidden memo that receives a console's output. Its text is its lines
// joined with CR LF.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent = nullptr);
    void Clear();
    QString Text() const;
    const QStringList& Lines() const { return m_lignes; }

    // From the worker, through the event loop: a line, ended or not.
    void Recoit(const QString& texte, bool finie);

signals:
    void Change();

private:
    QStringList m_lignes;
    bool m_ouverte = false; // the last line is not ended yet
};

class Console : public QObject {
    Q_OBJECT
public:
    explicit Console(QObject* parent = nullptr);
    ~Console() override;

    // The program, by absolute path, and its arguments.
    QString CommandLine;
    QStringList Arguments;
    QString WorkingDirectory;
    Memo* OutputLines = nullptr;

    void Execute();
    // Ends the program and the worker; returns when the worker has ended.
    void Stop();
    // Queues a line; it is written followed by CR LF. The bytes are taken
    // over and overwritten once written.
    void SendLine(QByteArray&& ligne);
    bool IsRunning() const;

signals:
    void Sortie(const QString& texte, bool finie);

private:
    class Travailleur;
    friend class Travailleur;
    Travailleur* m_travailleur = nullptr;
    QMutex m_verrou;
    QList<QByteArray> m_entrees;
};

// Splits a console's output into lines; the state lives across reads.
class Decoupeur {
public:
    struct Ligne {
        QByteArray texte;
        bool finie;
    };
    // The lines that this piece of output ends, then the unended rest (if
    // any) as one unended line.
    QList<Ligne> Ajoute(const QByteArray& morceau);

private:
    QByteArray m_partiel;
    bool m_apresCr = false;
};

} // namespace signature
