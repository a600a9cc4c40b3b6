// Helpers the benchmarks share: medians, whole-process timing with the
// child's peak memory, and a folder that is current while it lives.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double SecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] inline void Fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

struct ProcessRun {
    double seconds = 0;
    double peakMiB = 0; // the child's maximum resident set
};

// Runs program with args as a whole process, stdout into outputFile (or
// /dev/null when empty), and times it from fork to exit. Fails unless the
// process exits with 0.
inline ProcessRun RunProcess(const QString &program, const QStringList &args,
                             const QString &outputFile = QString())
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString &arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const QByteArray out = outputFile.isEmpty() ? QByteArray("/dev/null") : outputFile.toLocal8Bit();

    const auto start = SteadyClock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        Fail(QStringLiteral("cannot start ") + program);
    if (pid == 0) {
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            ::_exit(126);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        Fail(QStringLiteral("lost the process of ") + program);
    ProcessRun run;
    run.seconds = SecondsSince(start);
    run.peakMiB = usage.ru_maxrss / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail(QStringLiteral("%1 %2 failed (status %3)").arg(program, args.join(u' ')).arg(status));
    return run;
}

// Makes a folder the current one while it lives.
class InFolder {
  public:
    explicit InFolder(const QString &path) : fOld(QDir::currentPath())
    {
        if (!QDir::setCurrent(path))
            Fail(QStringLiteral("cannot enter ") + path);
    }
    ~InFolder() { QDir::setCurrent(fOld); }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;

  private:
    QString fOld;
};

} // namespace bench
