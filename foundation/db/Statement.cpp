/*
 * Wraps one Firebird statement: it prepares lazily, packs named parameter values into the engine's
 * input message, runs inside the connection's explicit transaction or an automatic one, and
 * unpacks output messages into QVariant rows. prepare fetches the described input and output
 * metadata and their byte layouts as Slot lists. bindInput may rebuild the input metadata with
 * other types when a value does not fit the described one, and caches that build under a
 * signature. execute and query call prepare and then bindInput inside run, and query decodes each
 * fetched row with readRow.
 */
#include "foundation/db/Statement.h"

#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>
#include <ibase.h>
#include <limits>

namespace tsubomi {

using namespace Firebird;

namespace {

// Firebird character set ids: OCTETS holds raw bytes and UNICODE_FSS up to three bytes per
// character.
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUnicodeFss = 3;

struct MetaRef {
    IMessageMetadata* m = nullptr;
    void reset(IMessageMetadata* n = nullptr)
    {
        if (m)
            m->release();
        m = n;
    }
};

// Nulls the pointer after releasing it, so a second call or a call on null does nothing.
void releaseMeta(IMessageMetadata*& m)
{
    if (m) {
        m->release();
        m = nullptr;
    }
}

// Bool is tested before this in bindInput, so it never reaches the integer path.
bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Expects a type code with the null bit already cleared, as layoutOf stores it.
bool isText(unsigned t)
{
    return t == SQL_VARYING || t == SQL_TEXT;
}

// How one input value travels: in the described type, or in a type chosen for the value.
enum class Carry : char { Null = 'n', Described = 'd', Int64 = 'i', Varying = 'v', Double = 'f', Boolean = 'b' };

// Turns a value bound for a text field, or sent as VARCHAR, into UTF-8 bytes: a QByteArray
// unchanged, dates in ISO form, times and timestamps with milliseconds, and anything else through
// toString.
QByteArray textBytes(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate).toUtf8();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toUtf8();
    return v.toString().toUtf8();
}

// OCTETS bytes map one to one onto Latin-1 characters; every other character set is read as UTF-8.
QString decodeText(const char* p, int len, unsigned charset)
{
    if (charset == kCharsetOctets)
        return QString::fromLatin1(p, len);
    return QString::fromUtf8(p, len);
}

} // namespace

// Registers with the connection before anything is prepared; preparing waits until first use.
Statement::Statement(Connection& connection, const QString& sql)
    : m_connection(connection)
{
    m_connection.registerStatement(this);
    setSql(sql);
}

// Handles are freed while this statement is still registered with the connection.
Statement::~Statement()
{
    invalidate();
    m_connection.unregisterStatement(this);
}

void Statement::setSql(const QString& sql)
{
    // Setting the same text again is a no-op once it has been parsed (non-empty parsed text) or
    // prepared, so the prepared handle and the parameter values survive.
    if (sql == m_sql && (m_stmt || !m_parsed.text.isEmpty()))
        return;
    invalidate();
    m_sql = sql;
    m_parsed = parseSql(sql);
    // Parameter names now follow the new text; invalidate has already dropped the old handle and
    // layouts.
    m_params.setNames(m_parsed.names);
}

void Statement::invalidate()
{
    releaseMeta(m_inMeta);
    releaseMeta(m_outMeta);
    releaseMeta(m_bindMeta);
    m_bindSignature.clear();
    m_inSlots.clear();
    m_bindSlots.clear();
    m_outSlots.clear();
    // If free fails, release still drops the local reference, and the pointer is cleared either
    // way.
    if (m_stmt) {
        fb::Status st;
        m_stmt->free(&st);
        if (st.failed())
            m_stmt->release();
        m_stmt = nullptr;
    }
    m_columns.clear();
}

// Reads the type, scale, length, character set and buffer offsets of each field. The type's lowest
// bit, the null flag, is cleared so types compare with plain SQL_* codes. The status is checked
// once after the loop.
QVector<Statement::Slot> Statement::layoutOf(IMessageMetadata* meta)
{
    fb::Status st;
    QVector<Slot> slots;
    const unsigned n = meta->getCount(&st);
    for (unsigned i = 0; i < n; ++i) {
        Slot s;
        s.type = meta->getType(&st, i) & ~1u;
        s.scale = meta->getScale(&st, i);
        s.length = meta->getLength(&st, i);
        s.charSet = meta->getCharSet(&st, i);
        s.offset = meta->getOffset(&st, i);
        s.nullOffset = meta->getNullOffset(&st, i);
        slots << s;
    }
    st.check();
    return slots;
}

// Returns at once while a handle exists; the transaction is only needed by the engine's prepare
// call. Afterwards m_type, both metadata, the slot layouts and m_columns are filled.
void Statement::prepare(ITransaction* tra)
{
    if (m_stmt)
        return;
    fb::Status st;
    const QByteArray text = m_parsed.text.toUtf8();
    IStatement* stmt = m_connection.attachment()->prepare(&st, tra, static_cast<unsigned>(text.size()),
                                                          text.constData(), SQL_DIALECT_V6,
                                                          IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    m_stmt = stmt;
    m_type = m_stmt->getType(&st);
    m_inMeta = m_stmt->getInputMetadata(&st);
    m_outMeta = m_stmt->getOutputMetadata(&st);
    st.check();
    m_inSlots = layoutOf(m_inMeta);
    m_outSlots = layoutOf(m_outMeta);

    const unsigned inCount = m_inMeta->getCount(&st);
    // The engine's count of "?" markers must match the parser's positions; ":A + :A" gives two
    // positions and needs two described inputs. On a mismatch everything is dropped, so the next
    // use prepares again.
    if (inCount != static_cast<unsigned>(m_parsed.positions.size())) {
        const int expected = m_parsed.positions.size();
        invalidate();
        throw TsubomiError(QStringLiteral("パラメータの数が一致しません（") + QString::number(expected) + QStringLiteral("/")
                           + QString::number(inCount) + QStringLiteral("）。"));
    }

    const unsigned outCount = m_outMeta->getCount(&st);
    m_columns.clear();
    for (unsigned i = 0; i < outCount; ++i) {
        ColumnInfo c;
        c.name = QString::fromUtf8(m_outMeta->getAlias(&st, i));
        c.field = QString::fromUtf8(m_outMeta->getField(&st, i));
        c.relation = QString::fromUtf8(m_outMeta->getRelation(&st, i));
        c.sqlType = static_cast<int>(m_outMeta->getType(&st, i) & ~1u);
        c.subType = m_outMeta->getSubType(&st, i);
        c.scale = m_outMeta->getScale(&st, i);
        c.byteLength = static_cast<int>(m_outMeta->getLength(&st, i));
        c.charSet = static_cast<int>(m_outMeta->getCharSet(&st, i));
        c.nullable = m_outMeta->isNullable(&st, i);
        c.charLength = c.byteLength;
        // UNICODE_FSS reports bytes, three per character: a 30-byte column holds 10 characters.
        // Other character sets keep charLength equal to byteLength.
        if (isText(static_cast<unsigned>(c.sqlType)) && c.charSet == static_cast<int>(kCharsetUnicodeFss))
            c.charLength = c.byteLength / 3;
        m_columns << c;
    }
    st.check();
}

// Fills m_inBuffer from the parameter values in marker order. A value keeps the described type
// when it fits it; otherwise it is sent as INT64, DOUBLE or VARCHAR and the engine converts it to
// the field. A statement without markers sends no buffer.
void Statement::bindInput()
{
    fb::Status st;
    const int count = m_parsed.positions.size();
    if (count == 0) {
        m_inBuffer.clear();
        return;
    }

    // Decide how each value travels.
    QVector<Carry> carry(count);
    QVector<QByteArray> texts(count);
    QByteArray signature;
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        // positions maps the i-th "?" to its parameter, so a name used twice fills two fields with
        // the same value.
        const QVariant& v = m_params.at(m_parsed.positions[i]);
        const Slot& slot = m_inSlots[i];
        const unsigned t = slot.type;
        const int scale = slot.scale;
        Carry c = Carry::Described;
        // Both a null QVariant and an invalid one are sent as SQL null.
        if (v.isNull() || !v.isValid()) {
            c = Carry::Null;
        } else if (v.typeId() == QMetaType::Bool) {
            // A Bool goes as boolean only into a BOOLEAN field; elsewhere it goes as the integer 0
            // or 1.
            c = t == SQL_BOOLEAN ? Carry::Described : Carry::Int64;
        } else if (isIntegral(v)) {
            const qlonglong n = v.toLongLong();
            // A scaled field stores value times a power of ten, so an integer goes as INT64 with
            // scale 0 and the engine rescales it: 5 written raw into NUMERIC(9,2) would read as
            // 0.05. An integer outside a SMALLINT or INTEGER field's range, such as 70000 for
            // SMALLINT, also goes as INT64 instead of being cut here.
            if (scale != 0)
                c = Carry::Int64;
            else if (t == SQL_LONG)
                c = (n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max()) ? Carry::Described
                                                                                                       : Carry::Int64;
            else if (t == SQL_SHORT)
                c = (n >= std::numeric_limits<qint16>::min() && n <= std::numeric_limits<qint16>::max()) ? Carry::Described
                                                                                                       : Carry::Int64;
            else if (t == SQL_INT64 || t == SQL_DOUBLE || t == SQL_FLOAT)
                c = Carry::Described;
            else
                c = Carry::Int64;
        } else if (isFloating(v)) {
            // A floating value keeps the field's own type only when that field is floating
            // already.
            c = (t == SQL_DOUBLE || t == SQL_FLOAT) ? Carry::Described : Carry::Double;
        } else {
            texts[i] = textBytes(v);
            const unsigned length = slot.length;
            if (isText(t) && slot.charSet == kCharsetUnicodeFss) {
                // The engine checks only bytes (three per character) against such a column.
                const int maxChars = static_cast<int>(length / 3);
                // Characters are counted as code points, so one outside the BMP counts once even
                // though QString holds it in two units.
                const int chars = static_cast<int>(v.toString().toUcs4().size());
                if (chars > maxChars) {
                    throw TsubomiError(QStringLiteral("「") + v.toString() + QStringLiteral("」は長すぎます。")
                                       + QString::number(maxChars) + QStringLiteral("文字以内で入力してください。"));
                }
            }
            // Text that fits the described byte length is written into that field. Longer text, or
            // text for a non-text field such as a date, goes as a VARCHAR of exactly its length,
            // and the engine converts or checks it.
            if (isText(t) && static_cast<unsigned>(texts[i].size()) <= length)
                c = Carry::Described;
            else
                c = Carry::Varying;
        }
        carry[i] = c;
        // The signature records each value's carry letter plus its byte length for VARCHAR:
        // described, a 12-byte VARCHAR, then null gives "dv12,n". Equal signatures mean an
        // identical rebuilt layout.
        signature += static_cast<char>(c);
        if (c == Carry::Varying) {
            signature += QByteArray::number(texts[i].size());
            signature += ',';
        }
        // Null needs no change: the described field keeps its type and only its null flag is set.
        if (c != Carry::Described && c != Carry::Null)
            changed = true;
    }
    st.check();

    // When every value fits its described type, the described metadata is shared. The extra
    // reference keeps releaseMeta on both pointers balanced.
    if (!changed) {
        if (m_bindMeta != m_inMeta) {
            releaseMeta(m_bindMeta);
            m_inMeta->addRef();
            m_bindMeta = m_inMeta;
            m_bindSignature.clear();
            m_bindSlots = m_inSlots;
        }
    } else if (signature != m_bindSignature || !m_bindMeta) {
        IMetadataBuilder* b = m_inMeta->getBuilder(&st);
        st.check();
        for (int i = 0; i < count; ++i) {
            const unsigned idx = static_cast<unsigned>(i);
            switch (carry[i]) {
            case Carry::Int64:
                // The "| 1" marks each field nullable, so the message keeps a null flag for it.
                b->setType(&st, idx, SQL_INT64 | 1);
                b->setScale(&st, idx, 0);
                b->setLength(&st, idx, sizeof(ISC_INT64));
                break;
            case Carry::Double:
                b->setType(&st, idx, SQL_DOUBLE | 1);
                b->setScale(&st, idx, 0);
                b->setLength(&st, idx, sizeof(double));
                break;
            case Carry::Varying:
                b->setType(&st, idx, SQL_VARYING | 1);
                b->setSubType(&st, idx, 0);
                b->setScale(&st, idx, 0);
                b->setCharSet(&st, idx, kCharsetUnicodeFss);
                // The length is the byte count, at least 1, so an empty string still gets a
                // one-byte field.
                b->setLength(&st, idx, static_cast<unsigned>(qMax(1, texts[i].size())));
                break;
            default:
                break;
            }
        }
        // The status is checked only after the builder is released, so a failure does not leak the
        // builder.
        IMessageMetadata* meta = b->getMetadata(&st);
        b->release();
        st.check();
        releaseMeta(m_bindMeta);
        m_bindMeta = meta;
        m_bindSignature = signature;
        m_bindSlots = layoutOf(meta);
    }

    // The buffer is reallocated only when the message length changes. A reused buffer keeps
    // earlier bytes, but each field below writes its own length or padding, so leftovers never
    // reach the engine.
    const unsigned length = m_bindMeta->getMessageLength(&st);
    st.check();
    if (static_cast<unsigned>(m_inBuffer.size()) != length)
        m_inBuffer = QByteArray(static_cast<int>(length), '\0');
    unsigned char* buf = reinterpret_cast<unsigned char*>(m_inBuffer.data());

    for (int i = 0; i < count; ++i) {
        // Values are written through m_bindSlots, the layout actually sent, so offsets and types
        // follow the carry chosen above.
        const Slot& slot = m_bindSlots[i];
        const QVariant& v = m_params.at(m_parsed.positions[i]);
        auto* nullFlag = reinterpret_cast<short*>(buf + slot.nullOffset);
        // -1 in the null flag marks SQL null; the value bytes are left untouched.
        if (carry[i] == Carry::Null) {
            *nullFlag = -1;
            continue;
        }
        *nullFlag = 0;
        const unsigned t = slot.type;
        unsigned char* p = buf + slot.offset;
        // The switch is on the sent type, so an integer carried as INT64 into a scaled or narrow
        // field lands in the SQL_INT64 case.
        switch (t) {
        case SQL_SHORT: {
            // Only integers range-checked above reach SMALLINT and INTEGER fields, so the cast
            // loses nothing.
            const qint16 n = static_cast<qint16>(v.toLongLong());
            std::memcpy(p, &n, sizeof n);
            break;
        }
        case SQL_LONG: {
            const qint32 n = static_cast<qint32>(v.toLongLong());
            std::memcpy(p, &n, sizeof n);
            break;
        }
        case SQL_INT64: {
            const qint64 n = v.toLongLong();
            std::memcpy(p, &n, sizeof n);
            break;
        }
        case SQL_DOUBLE: {
            const double d = v.toDouble();
            std::memcpy(p, &d, sizeof d);
            break;
        }
        case SQL_FLOAT: {
            // An integer or double for a FLOAT field is narrowed to float here, keeping about
            // seven significant digits.
            const float f = static_cast<float>(v.toDouble());
            std::memcpy(p, &f, sizeof f);
            break;
        }
        // Only a Bool value reaches a BOOLEAN field; other values take the INT64, DOUBLE or
        // VARCHAR path.
        case SQL_BOOLEAN:
            *p = v.toBool() ? 1 : 0;
            break;
        case SQL_VARYING: {
            const QByteArray& bytes = texts[i];
            // The two-byte prefix holds the byte count; the fits-check or the rebuilt length
            // guarantees the bytes fit the field.
            const quint16 n = static_cast<quint16>(bytes.size());
            std::memcpy(p, &n, sizeof n);
            std::memcpy(p + sizeof n, bytes.constData(), static_cast<size_t>(bytes.size()));
            break;
        }
        case SQL_TEXT: {
            const QByteArray& bytes = texts[i];
            const unsigned len = slot.length;
            // CHAR is blank-padded to its full byte length; the described-carry check has already
            // ensured the text is no longer than that.
            std::memset(p, ' ', len);
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
            break;
        }
        default:
            throw TsubomiError(QStringLiteral("この型のパラメータには値を渡せません。"));
        }
    }
    st.check();
}

// Runs fn inside the connection's explicit transaction when one is open, leaving commit to its
// owner. Otherwise it starts an auto transaction that is committed when fn returns and rolled back
// when fn throws.
template <typename Fn>
auto Statement::run(Fn&& fn, bool plainRead)
{
    Connection::Use use(m_connection);
    ITransaction* tra = m_connection.explicitTransaction();
    if (tra)
        return fn(tra);
    tra = m_connection.startAutoTransaction(plainRead);
    // With plainRead, a read-only transaction is started first and the statement is prepared in it
    // to learn its type.
    if (plainRead) {
        // Only a plain select reads without writing: anything else (a lock, a procedure, a write)
        // needs a writing transaction.
        try {
            prepare(tra);
        } catch (...) {
            fb::Status st;
            tra->rollback(&st);
            if (st.failed())
                tra->release();
            throw;
        }
        if (m_type != isc_info_sql_stmt_select) {
            fb::Status st;
            // Nothing has run yet, so this commit only ends the read-only transaction before a
            // writing one replaces it.
            tra->commit(&st);
            if (st.failed())
                tra->release();
            tra = m_connection.startAutoTransaction(false);
        }
    }
    try {
        // prepare inside fn returns at once if it already ran above.
        auto result = fn(tra);
        fb::Status st;
        tra->commit(&st);
        // A failing commit throws into the catch below, which then tries a rollback.
        st.check();
        return result;
    } catch (...) {
        fb::Status st;
        tra->rollback(&st);
        if (st.failed())
            tra->release();
        throw;
    }
}

// Returns 0 for a select, which is opened and closed without fetching; other statements return
// their affected-record count.
qint64 Statement::execute()
{
    return run([this](ITransaction* tra) -> qint64 {
        prepare(tra);
        bindInput();
        fb::Status st;
        // Statements with output outside a cursor, such as EXECUTE PROCEDURE or INSERT ...
        // RETURNING, need an output buffer to execute; it is thrown away.
        const bool returnsRow = m_type != isc_info_sql_stmt_select && m_type != isc_info_sql_stmt_select_for_upd
                              && m_outMeta->getCount(&st) > 0;
        QByteArray out;
        if (returnsRow)
            out = QByteArray(static_cast<int>(m_outMeta->getMessageLength(&st)), '\0');
        if (m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd) {
            IResultSet* rs = m_stmt->openCursor(&st, tra, m_bindMeta, m_inBuffer.isEmpty() ? nullptr : m_inBuffer.data(),
                                                nullptr, 0);
            st.check();
            rs->close(&st);
            st.check();
            return 0;
        }
        ITransaction* result = m_stmt->execute(&st, tra, m_bindMeta,
                                               m_inBuffer.isEmpty() ? nullptr : m_inBuffer.data(),
                                               returnsRow ? m_outMeta : nullptr, returnsRow ? out.data() : nullptr);
        st.check();
        Q_UNUSED(result);
        // Reads the count of records the statement touched, as reported by the engine after
        // execution.
        const ISC_UINT64 affected = m_stmt->getAffectedRecords(&st);
        st.check();
        return static_cast<qint64>(affected);
    });
}

// Runs with plainRead, so a plain select reads in a read-only auto transaction. A cursor's rows
// are fetched one at a time into a single reused buffer; a non-select yields at most its one
// output row.
ResultSet Statement::query()
{
    return run([this](ITransaction* tra) -> ResultSet {
        prepare(tra);
        bindInput();
        fb::Status st;
        ResultSet rs;
        rs.columns = m_columns;
        const unsigned outLength = m_outMeta->getMessageLength(&st);
        QByteArray out(static_cast<int>(outLength), '\0');
        auto* buf = reinterpret_cast<unsigned char*>(out.data());
        if (m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd) {
            IResultSet* cursor = m_stmt->openCursor(&st, tra, m_bindMeta,
                                                    m_inBuffer.isEmpty() ? nullptr : m_inBuffer.data(), m_outMeta, 0);
            st.check();
            try {
                while (cursor->fetchNext(&st, buf) == IStatus::RESULT_OK)
                    rs.rows.push_back(readRow(buf, tra, rs.rows.isEmpty() ? nullptr : &rs.rows.last()));
                st.check();
            } catch (...) {
                fb::Status st2;
                cursor->close(&st2);
                if (st2.failed())
                    cursor->release();
                throw;
            }
            cursor->close(&st);
            st.check();
        } else {
            m_stmt->execute(&st, tra, m_bindMeta, m_inBuffer.isEmpty() ? nullptr : m_inBuffer.data(),
                            m_columns.isEmpty() ? nullptr : m_outMeta, m_columns.isEmpty() ? nullptr : buf);
            st.check();
            if (!m_columns.isEmpty())
                rs.rows.push_back(readRow(buf, tra, nullptr));
        }
        return rs;
    }, true);
}

// Prepares in an auto transaction only when no handle exists; that transaction is committed
// without running the statement.
QVector<ColumnInfo> Statement::describe()
{
    if (!m_stmt) {
        run([this](ITransaction* tra) {
            prepare(tra);
            return 0;
        });
    }
    return m_columns;
}

// Decodes one output message by column type; a null column stays an invalid QVariant. m_lastText
// keeps each VARCHAR column's last raw bytes and is rebuilt when the column count changes.
Row Statement::readRow(const unsigned char* buf, ITransaction* tra, const Row* previous)
{
    Row row(m_columns.size());
    if (m_lastText.size() != m_columns.size())
        m_lastText = QVector<QByteArray>(m_columns.size());
    fb::Status st;
    for (int i = 0; i < m_columns.size(); ++i) {
        const ColumnInfo& c = m_columns[i];
        const Slot& slot = m_outSlots[i];
        // A non-zero null flag means SQL null; the value bytes are not read.
        if (*reinterpret_cast<const short*>(buf + slot.nullOffset) != 0)
            continue;
        const unsigned char* p = buf + slot.offset;
        QVariant& v = row[i];
        switch (c.sqlType) {
        case SQL_VARYING: {
            quint16 len;
            std::memcpy(&len, p, sizeof len);
            const char* data = reinterpret_cast<const char*>(p + sizeof len);
            // Ledger columns repeat a lot (computer name, stamp, year, date): share the text of the
            // row before when the bytes are the same.
            const QByteArray& last = m_lastText[i];
            // previous is null for a query's first row, so bytes left from an earlier query are
            // never shared. The previous value must also be non-null, because m_lastText is not
            // updated for null columns.
            if (previous && !previous->at(i).isNull() && last.size() == len && std::memcmp(last.constData(), data, len) == 0) {
                v = previous->at(i);
                break;
            }
            m_lastText[i] = QByteArray(data, len);
            // OCTETS VARCHARs come out as QByteArray, others as decoded QString.
            if (static_cast<unsigned>(c.charSet) == kCharsetOctets)
                v = m_lastText[i];
            else
                v = decodeText(data, len, static_cast<unsigned>(c.charSet));
            break;
        }
        case SQL_TEXT:
            if (static_cast<unsigned>(c.charSet) == kCharsetOctets) {
                v = QByteArray(reinterpret_cast<const char*>(p), c.byteLength);
            } else {
                // CHAR(10) in UNICODE_FSS has 30 bytes, so ASCII text decodes to 30 characters
                // including padding and is cut back to 10.
                QString s = decodeText(reinterpret_cast<const char*>(p), c.byteLength, static_cast<unsigned>(c.charSet));
                // A multi-byte column is padded in bytes; keep its declared width in characters.
                if (c.charLength != c.byteLength && s.size() > c.charLength)
                    s.truncate(c.charLength);
                v = s;
            }
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            qint64 n = 0;
            if (c.sqlType == SQL_SHORT) {
                qint16 x;
                std::memcpy(&x, p, sizeof x);
                n = x;
            } else if (c.sqlType == SQL_LONG) {
                qint32 x;
                std::memcpy(&x, p, sizeof x);
                n = x;
            } else {
                std::memcpy(&n, p, sizeof n);
            }
            // A negative scale divides by ten once per step and yields a double: a stored 12345
            // with scale -2 becomes 123.45, as near as a double holds it.
            if (c.scale < 0) {
                double d = static_cast<double>(n);
                for (int k = 0; k < -c.scale; ++k)
                    d /= 10.0;
                v = d;
            } else if (c.sqlType == SQL_INT64) {
                v = static_cast<qlonglong>(n);
            } else {
                // SMALLINT and INTEGER without scale come out as int, BIGINT as qlonglong.
                v = static_cast<int>(n);
            }
            break;
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, p, sizeof f);
            v = static_cast<double>(f);
            break;
        }
        case SQL_DOUBLE: {
            double d;
            std::memcpy(&d, p, sizeof d);
            v = d;
            break;
        }
        case SQL_BOOLEAN:
            v = *p != 0;
            break;
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, p, sizeof d);
            unsigned y, m, dd;
            fb::util()->decodeDate(d, &y, &m, &dd);
            v = QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd));
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, p, sizeof t);
            unsigned h, mi, s, fr;
            fb::util()->decodeTime(t, &h, &mi, &s, &fr);
            // Firebird time fractions count ten-thousandths of a second; dividing by ten gives
            // milliseconds.
            v = QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(fr / 10));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, p, sizeof ts);
            unsigned y, m, dd, h, mi, s, fr;
            fb::util()->decodeDate(ts.timestamp_date, &y, &m, &dd);
            fb::util()->decodeTime(ts.timestamp_time, &h, &mi, &s, &fr);
            v = QDateTime(QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd)),
                          QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s), static_cast<int>(fr / 10)));
            break;
        }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, sizeof id);
            // Each blob is read whole, in the query's transaction, in chunks of up to 16 KiB.
            IBlob* blob = m_connection.attachment()->openBlob(&st, tra, &id, 0, nullptr);
            st.check();
            QByteArray data;
            char chunk[16384];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&st, sizeof chunk, chunk, &got);
                // RESULT_SEGMENT means the segment was longer than the chunk and the rest follows
                // on the next call; any other result, including end of blob, ends the loop.
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                    data.append(chunk, static_cast<int>(got));
                else
                    break;
            }
            blob->close(&st);
            st.check();
            // Sub type 1 is text, decoded as UTF-8 whatever the column's character set; other
            // blobs come out as bytes.
            if (c.subType == 1)
                v = QString::fromUtf8(data);
            else
                v = data;
            break;
        }
        // Types not listed here leave the value invalid, just as SQL null does.
        default:
            break;
        }
    }
    // Problems with the date and time helpers and with blob reads surface here, after the whole
    // row is decoded.
    st.check();
    return row;
}

} // namespace tsubomi
