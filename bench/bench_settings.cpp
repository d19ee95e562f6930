// Reads and writes a settings file with many organizations and prints the times.
//   bench_settings [keys]   (default 40000)
#include "foundation/settings/IniFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace tsubomi;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The key count comes from the first argument, or 40000 if there is none. A non-numeric
    // argument gives 0 through toInt.
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 40000;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Tsubomi.ini");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("[DbFolder]\nFdbRootPath=/home/a/TsubomiDB\n[DBList]\n");
        for (int i = 0; i < count; ++i)
            f.write("団体" + QByteArray::number(i) + "=/home/a/TsubomiDB/団体" + QByteArray::number(i) + "/TSUBOMI.FDB\n");
    }
    QElapsedTimer t;
    t.start();
    IniFile ini(path);
    // restart() returns the milliseconds since the last start and restarts the timer, so each
    // figure covers one step only.
    const qint64 read = t.restart();
    const QStringList keys = ini.keys(QStringLiteral("DBList"));
    const qint64 listed = t.restart();
    // found counts keys whose value is non-empty. For the generated file it should equal count.
    int found = 0;
    for (const QString& k : keys)
        found += ini.value(QStringLiteral("DBList"), k).isEmpty() ? 0 : 1;
    const qint64 looked = t.restart();
    // This file starts empty and is filled only through setValue. The time of the save() call is
    // included in built.
    IniFile fresh(dir.path() + QStringLiteral("/built.ini"));
    for (int i = 0; i < count; ++i)
        fresh.setValue(QStringLiteral("DBList"), QStringLiteral("団体%1").arg(i), QStringLiteral("/x"));
    fresh.save();
    const qint64 built = t.restart();
    std::printf("%d keys: read %lld ms, keys() %lld ms, %d look-ups %lld ms, built and saved %lld ms\n", count,
                static_cast<long long>(read), static_cast<long long>(listed), found, static_cast<long long>(looked),
                static_cast<long long>(built));
    return 0;
}
