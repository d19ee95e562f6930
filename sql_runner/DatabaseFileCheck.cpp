#include "sql_runner/DatabaseFileCheck.h"

#include "foundation/platform/FileUtil.h"
#include "foundation/platform/ProgramFolder.h"
#include "foundation/platform/SystemUtil.h"
#include "foundation/settings/IniFile.h"
#include "foundation/settings/KyotsuUnit.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace tsubomi {

namespace {

/// The file part of a connection string: "server:/path", "server/port:/path" and
/// "localhost:/path" give "/path". A file of another computer that happens to share its path with
/// one of this computer is protected too: that costs nothing, as it is a database file here as well.
QString filePartOf(const QString& connectionString)
{
    const QString s = connectionString.trimmed();
    if (s.startsWith(QLatin1Char('/')))
        return s;
    const int colon = s.indexOf(QLatin1Char(':'));
    return colon < 0 ? s : s.mid(colon + 1);
}

/// Every database file the installation knows by name. The runner only reads the settings file:
/// the installation's own, and the shared one a new installation starts from.
QStringList knownDatabaseFiles()
{
    QStringList files{programFolder() + QStringLiteral("OrgDB/") + kDatabaseFileName,
                      programFolder() + QStringLiteral("OrgDB/SampleDB/") + kDatabaseFileName};
    const QStringList settings{programDataFolder() + QStringLiteral("Tsubomi.ini"),
                               AddTrailingDelimiter(GetCommonAppDataFolder(false))
                                   + QStringLiteral("Zet/Tsubomi/Tsubomi.ini")};
    for (const QString& path : settings) {
        if (!QFile::exists(path))
            continue;
        try {
            const IniFile ini(path);
            const QString section = QStringLiteral("DBList");
            for (const QString& name : ini.keys(section))
                files << filePartOf(ini.value(section, name));
        } catch (const std::exception&) {
            // A settings file that cannot be read names nothing; the header check still applies.
        }
    }
    return files;
}

quint16 littleEndian16(const unsigned char* p)
{
    return static_cast<quint16>(p[0] | (p[1] << 8));
}

quint16 bigEndian16(const unsigned char* p)
{
    return static_cast<quint16>((p[0] << 8) | p[1]);
}

bool plausibleHeader(quint16 pageSize, quint16 odsVersion)
{
    // Page sizes 1 KB to 32 KB; on-disk structure 8 (InterBase 4) up to versions still to come,
    // with or without the flag Firebird sets in it.
    const int major = odsVersion & 0x7FFF;
    return pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0 && major >= 8 && major <= 32;
}

} // namespace

std::optional<FileStamp> StampOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.device = static_cast<quint64>(st.st_dev);
    stamp.inode = static_cast<quint64>(st.st_ino);
    stamp.size = static_cast<qint64>(st.st_size);
    stamp.changedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

bool StartsWithDatabaseHeader(const QString& path)
{
    // The header page begins with the page header (16 bytes, page type first), followed by the
    // page size and the on-disk structure version, in the byte order of the computer that made it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    if (head.size() < 20)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(head.constData());
    if (p[0] != 1)
        return false;
    return plausibleHeader(littleEndian16(p + 16), littleEndian16(p + 18))
        || plausibleHeader(bigEndian16(p + 16), bigEndian16(p + 18));
}

bool IsDatabaseFile(const QString& path)
{
    const std::optional<FileStamp> target = StampOf(path);
    if (!target)
        return false;
    for (const QString& file : knownDatabaseFiles()) {
        const std::optional<FileStamp> known = StampOf(file);
        if (known && known->sameFile(*target))
            return true;
    }
    return StartsWithDatabaseHeader(path);
}

} // namespace tsubomi
