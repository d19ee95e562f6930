/*
 * Loads a zip, from a file or from bytes, through libzip into an in-memory map from part name to
 * bytes, remembering the order the entries were read. toBytes writes a fresh zip in that order
 * with "[Content_Types].xml" moved to the front. Failures surface as TsubomiError, with a message
 * naming the file for reading and a common message for writing. The parts are opaque byte strings
 * here; nothing in this code parses them.
 */
#include "workbooks/xlsx/Package.h"

#include "foundation/platform/Errors.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace tsubomi::xlsx {

namespace {

QString zipMessage(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// Every read failure shares this message: a fixed heading, the file name, then the reason.
[[noreturn]] void unreadable(const QString& name, const QString& reason)
{
    throw TsubomiError(QStringLiteral("ファイルを読み込めません。\r\n") + name + QStringLiteral("\r\n") + reason);
}

// zip_discard closes the archive without writing anything back, which suits an archive opened
// read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

} // namespace

Package Package::readFile(const QString& path)
{
    QFile file(path);
    // A missing file gets its own message, apart from one that exists but cannot be read.
    if (!file.exists())
        throw TsubomiError(QStringLiteral("ファイルが見つかりません。\r\n") + path);
    if (!file.open(QIODevice::ReadOnly))
        unreadable(path, file.errorString());
    return fromBytes(file.readAll(), path);
}

Package Package::fromBytes(const QByteArray& bytes, const QString& nameForMessages)
{
    zip_error_t error;
    zip_error_init(&error);
    // With freep 0 the source does not free the bytes; every part is copied out before this
    // function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) {
        const QString reason = zipMessage(&error);
        zip_error_fini(&error);
        unreadable(nameForMessages, reason);
    }
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open. When the open fails, the
    // source is still ours to free.
    zip_t* raw = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!raw) {
        zip_source_free(source);
        const QString reason = zipMessage(&error);
        zip_error_fini(&error);
        unreadable(nameForMessages, reason);
    }
    zip_error_fini(&error);
    // From here on the archive is discarded on any throw, and the source it took over goes with
    // it.
    std::unique_ptr<zip_t, ZipCloser> zip(raw);

    Package package;
    const zip_int64_t count = zip_get_num_entries(raw, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(raw, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            unreadable(nameForMessages, QString::fromLocal8Bit(zip_strerror(raw)));
        std::string name = st.name ? st.name : "";
        // Directory entries and entries without a name carry no data and are skipped.
        if (name.empty() || name.back() == '/')
            continue;
        zip_file_t* f = zip_fopen_index(raw, static_cast<zip_uint64_t>(i), 0);
        if (!f)
            unreadable(nameForMessages, QString::fromLocal8Bit(zip_strerror(raw)));
        std::string data;
        data.resize(static_cast<size_t>(st.size));
        // An empty entry is stored without calling zip_fread.
        const zip_int64_t got = data.empty() ? 0 : zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // A failed or short read counts as corrupt data.
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
            unreadable(nameForMessages, QStringLiteral("圧縮データが壊れています。"));
        package.setPart(name, std::move(data));
    }
    return package;
}

const std::string& Package::part(const std::string& name) const
{
    const auto it = m_parts.find(name);
    if (it == m_parts.end())
        throw TsubomiError(QStringLiteral("ブックの構成要素がありません: ") + QString::fromStdString(name));
    return it->second;
}

// A new name is added at the end of the order; an existing one gets new bytes but keeps its place.
void Package::setPart(const std::string& name, std::string data)
{
    const auto it = m_parts.find(name);
    if (it == m_parts.end()) {
        m_order.push_back(name);
        m_parts.emplace(name, std::move(data));
    } else {
        it->second = std::move(data);
    }
}

void Package::removePart(const std::string& name)
{
    if (m_parts.erase(name) > 0)
        m_order.erase(std::remove(m_order.begin(), m_order.end(), name), m_order.end());
}

// The archive is built in a growable buffer source; zip_source_keep keeps that source alive after
// zip_close so the result can be read back from it.
QByteArray Package::toBytes(int level) const
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        throw TsubomiError(QStringLiteral("ブックを作成できません。\r\n") + zipMessage(&error));
    zip_source_keep(target);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(target);
        const QString reason = zipMessage(&error);
        zip_error_fini(&error);
        throw TsubomiError(QStringLiteral("ブックを作成できません。\r\n") + reason);
    }
    zip_error_fini(&error);
    // Releases the archive and the buffer, then throws with the common heading.
    auto fail = [&](const QString& reason) {
        zip_discard(zip);
        zip_source_free(target);
        throw TsubomiError(QStringLiteral("ブックを作成できません。\r\n") + reason);
    };
    // [Content_Types].xml first, as readers that stream the zip expect.
    std::vector<std::string> order = m_order;
    const auto ct = std::find(order.begin(), order.end(), std::string("[Content_Types].xml"));
    if (ct != order.end())
        std::rotate(order.begin(), ct, ct + 1);
    for (const std::string& name : order) {
        const std::string& data = m_parts.at(name);
        // The source points straight at the stored bytes without copying; they are left untouched
        // until zip_close has written them.
        zip_source_t* s = zip_source_buffer(zip, data.data(), data.size(), 0);
        if (!s)
            fail(QString::fromLocal8Bit(zip_strerror(zip)));
        const zip_int64_t index = zip_file_add(zip, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(s);
            fail(QString::fromLocal8Bit(zip_strerror(zip)));
        }
        // Each part is deflated at the given level; the value goes to libzip unchecked.
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(level));
    }
    // zip_close compresses and writes every entry into the target buffer.
    if (zip_close(zip) != 0)
        fail(QString::fromLocal8Bit(zip_strerror(zip)));

    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    // The finished zip is read back in one piece, its size taken from the source's stat.
    if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
        zip_source_free(target);
        throw TsubomiError(QStringLiteral("ブックを作成できません。"));
    }
    out.resize(static_cast<qsizetype>(st.size));
    const zip_int64_t got = zip_source_read(target, out.data(), st.size);
    zip_source_close(target);
    zip_source_free(target);
    // A failed or short read-back is reported with the heading alone.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
        throw TsubomiError(QStringLiteral("ブックを作成できません。"));
    return out;
}

} // namespace tsubomi::xlsx
