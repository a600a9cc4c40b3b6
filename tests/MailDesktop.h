// A desktop for the mail hand-over for the time of a test: the helpers
// "xdg-email" and "xdg-open" as scripts first on PATH, each behaving as the
// test asks, and XDG data and config folders of their own, with or without a
// program that takes "mailto:" links there. The real xdg-mime looks the
// handler up in these folders, as it does on a user's desktop.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <utility>
#include <vector>

class MailDesktop {
  public:
    enum class Helper {
        SucceedsAtOnce,
        FailsAtOnce, // as xdg-email whose mail program failed (exit code 4)
        // Answers only after the wait for a mail program is over (as on a
        // loaded or slow machine), with the error of xdg-utils that found no
        // program for the link ("no method available", exit code 3).
        FailsSlowly,
        // Also slow, but ends well: the user closed the program it opened.
        SucceedsSlowly,
        // Runs on as a mail program with its compose window open, until
        // Release(); then it ends well.
        StaysOpen,
    };
    enum class Handler {
        None,
        // A program of the desktop takes "mailto:" links (a desktop file
        // naming it as the default in mimeapps.list).
        MailProgram,
        // The desktop's cache still names a mail program that was removed.
        Removed,
    };

    // A desktop as a case of a test asks for it.
    struct Setup {
        Handler handler;
        Helper mail, opener;
    };
    // No mail program, on a machine where the helpers answer late.
    static constexpr Setup kNoMailProgram{Handler::None, Helper::FailsSlowly, Helper::FailsSlowly};
    // The desktop's mail program opens and stays open with the message.
    static constexpr Setup kMailProgramStaysOpen{Handler::MailProgram, Helper::StaysOpen,
                                                 Helper::SucceedsAtOnce};

    explicit MailDesktop(const Setup &setup) : MailDesktop(setup.handler, setup.mail, setup.opener)
    {
    }
    MailDesktop(Handler handler, Helper mail, Helper opener)
    {
        Keep("PATH");
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                 "XDG_CONFIG_DIRS", "MAILER", "XDG_CURRENT_DESKTOP",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
            Keep(name);
        const QDir root(fRoot.path());
        for (const char *folder : {"bin", "data/applications", "config", "home"})
            root.mkpath(QString::fromLatin1(folder));
        WriteHelper("xdg-email", mail);
        WriteHelper("xdg-open", opener);
        WriteScript(Path("bin/testmail"), "#!/bin/sh\nexit 0\n");
        if (handler == Handler::MailProgram) {
            Write(Path("data/applications/testmail.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" +
                      Path("bin/testmail").toUtf8() + " %u\nMimeType=x-scheme-handler/mailto;\n");
            Write(Path("config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
        } else if (handler == Handler::Removed) {
            Write(Path("data/applications/mimeinfo.cache"),
                  "[MIME Cache]\nx-scheme-handler/mailto=gone.desktop;\n");
        }
        qputenv("PATH", Path("bin").toUtf8() + ':' + fKept.front().second.value_or(QByteArray()));
        qputenv("XDG_DATA_HOME", Path("home").toUtf8());
        qputenv("XDG_DATA_DIRS", Path("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", Path("home").toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path("config").toUtf8());
        for (const char *name : {"MAILER", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "DESKTOP_SESSION"})
            qunsetenv(name);

        // Counts the turns of this thread's event loop that come while a
        // helper runs: none while the loop is held up.
        QObject::connect(&fProbe, &QTimer::timeout, [this] {
            if (Running("xdg-email") || Running("xdg-open"))
                ++fTicksWhileRunning;
        });
        fProbe.start(50);
    }
    ~MailDesktop()
    {
        Release();
        for (const auto &[name, value] : fKept) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    MailDesktop(const MailDesktop &) = delete;
    MailDesktop &operator=(const MailDesktop &) = delete;

    // The arguments a helper got, one per line; empty when it was not run.
    QStringList Arguments(const char *helper) const
    {
        QFile f(Path(QString::fromLatin1(helper) + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        lines.removeLast();
        return lines;
    }
    bool Started(const char *helper) const { return QFile::exists(Marker(helper, "started")); }
    bool Ended(const char *helper) const { return QFile::exists(Marker(helper, "ended")); }
    bool Running(const char *helper) const { return Started(helper) && !Ended(helper); }
    int TicksWhileAHelperRan() const { return fTicksWhileRunning; }
    // Closes a helper that stays open.
    void Release() const { Write(Path("release"), "go"); }

  private:
    void Keep(const char *name)
    {
        fKept.emplace_back(QByteArray(name), qEnvironmentVariableIsSet(name)
                                                 ? std::optional(qgetenv(name))
                                                 : std::nullopt);
    }
    QString Path(const QString &name) const { return QDir(fRoot.path()).filePath(name); }
    QString Marker(const char *helper, const char *what) const
    {
        return Path(QString::fromLatin1(helper) + u'.' + QString::fromLatin1(what));
    }
    static void Write(const QString &path, const QByteArray &text)
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    static void WriteScript(const QString &path, const QByteArray &text)
    {
        Write(path, text);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void WriteHelper(const char *name, Helper helper)
    {
        QByteArray how;
        switch (helper) {
        case Helper::SucceedsAtOnce:
            how = "status=0\n";
            break;
        case Helper::FailsAtOnce:
            how = "status=4\n";
            break;
        case Helper::FailsSlowly:
            how = "sleep 4\necho \"" + QByteArray(name) +
                  ": no method available for opening '$last'\" >> '" + Path("errors.log").toUtf8() +
                  "'\nstatus=3\n";
            break;
        case Helper::SucceedsSlowly:
            how = "sleep 4\nstatus=0\n";
            break;
        case Helper::StaysOpen:
            // (It also ends when the test's folder is gone.)
            how = "while [ ! -e '" + Path("release").toUtf8() + "' ] && [ -d '" +
                  fRoot.path().toUtf8() + "' ]; do sleep 0.05; done\nstatus=0\n";
            break;
        }
        WriteScript(Path("bin/" + QString::fromLatin1(name)),
                    "#!/bin/sh\ntouch '" + Marker(name, "started").toUtf8() +
                        "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                        Path(QString::fromLatin1(name) + ".args").toUtf8() +
                        "'; last=\"$a\"; done\n" + how + "touch '" +
                        Marker(name, "ended").toUtf8() + "'\nexit $status\n");
    }

    QTemporaryDir fRoot;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> fKept; // PATH first
    QTimer fProbe;
    int fTicksWhileRunning = 0;
};
