// How long the extraction of an import archive takes and how far the peak
// memory grows, for archives made to fill a disk (bench/zip_bomb.sh).
//
//   extract_archive <archive> <empty folder>
#include "VantorelExImportLib.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <exception>

namespace {

long PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024; // KiB on Linux
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: extract_archive <archive> <empty folder>\n");
        return 2;
    }
    const long before = PeakMiB();
    QElapsedTimer clock;
    clock.start();
    try {
        const TZipExtractResult result = ExtractZipArchive(args[1], args[2]);
        for (const QString &problem : result.Problems)
            std::printf("  %s\n", qPrintable(problem));
    } catch (const std::exception &e) {
        std::printf("  raised: %s\n", e.what());
    }
    std::printf("%lld ms, peak memory %ld MiB (%ld MiB before)\n",
                static_cast<long long>(clock.elapsed()), PeakMiB(), before);
    return 0;
}
