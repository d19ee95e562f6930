// Inserts 10,000 ledger work rows in one transaction and reads them back, once through our
// statement layer and once through a minimal direct use of the engine's interface, and prints
// both rates and their ratio.
#include "foundation/db/Connection.h"
#include "foundation/db/FbApi.h"
#include "foundation/db/Statement.h"
#include "foundation/platform/FileUtil.h"
#include "foundation/platform/SystemUtil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <ibase.h>
#include <string>
#include <vector>

using namespace tsubomi;
using namespace Firebird;

namespace {

// The row count is shared by both paths and is also used to check how many rows each read returns.
constexpr int kRows = 10000;

// The columns are in the same order as ourLayer's named parameters, and direct() fills the 13
// question marks by position 0 to 12.
const char* kInsert = "insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, NENDO, KAIKEI_KUBUN, HIZUKE, MMDD, AITE, TEKIYO,"
                      " KAMOKU, SYUNYU, SISYUTSU, KOUSIN_FLAG) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Both times are in seconds.
struct Times {
    double insert = 0;
    double read = 0;
};

Times ourLayer(const QString& db, const QString& jikoku)
{
    Times t;
    Connection c;
    c.setDatabase(db);
    // The Use keeps the connection attached for the insert and the read.
    Connection::Use use(c);
    QElapsedTimer timer;
    // The insert time covers starting the transaction, preparing, all 10,000 executions and the
    // commit.
    timer.start();
    {
        TransactionGuard tx(c);
        Statement s(c, QStringLiteral("insert into W_MEISAI (CPU_NAME, JIKOKU, SEQ_NO, NENDO, KAIKEI_KUBUN, HIZUKE, MMDD,"
                                      " AITE, TEKIYO, KAMOKU, SYUNYU, SISYUTSU, KOUSIN_FLAG) values (:CPU_NAME, :JIKOKU,"
                                      " :SEQ_NO, :NENDO, :KAIKEI_KUBUN, :HIZUKE, :MMDD, :AITE, :TEKIYO, :KAMOKU, :SYUNYU,"
                                      " :SISYUTSU, :KOUSIN_FLAG)"));
        Params& p = s.params();
        const QString cpu = QStringLiteral("BENCH");
        const QString aite = QStringLiteral("山田太郎");
        const QString tekiyo = QStringLiteral("町内会費　４月分");
        // Every parameter is set again on each row, just as direct() rewrites its whole buffer, so
        // both sides do the same work per row.
        for (int i = 0; i < kRows; ++i) {
            p.setValue(QStringLiteral("CPU_NAME"), cpu);
            p.setValue(QStringLiteral("JIKOKU"), jikoku);
            p.setValue(QStringLiteral("SEQ_NO"), i + 1);
            p.setValue(QStringLiteral("NENDO"), 2026);
            p.setValue(QStringLiteral("KAIKEI_KUBUN"), 0);
            p.setValue(QStringLiteral("HIZUKE"), QStringLiteral("20260415"));
            p.setValue(QStringLiteral("MMDD"), QStringLiteral("0415"));
            p.setValue(QStringLiteral("AITE"), aite);
            p.setValue(QStringLiteral("TEKIYO"), tekiyo);
            p.setValue(QStringLiteral("KAMOKU"), 1001);
            p.setValue(QStringLiteral("SYUNYU"), 3000 + i);
            // An empty QVariant makes SISYUTSU null, which matches the -1 null flag written for
            // field 11 in direct().
            p.setValue(QStringLiteral("SISYUTSU"), QVariant());
            p.setValue(QStringLiteral("KOUSIN_FLAG"), 1);
            s.execute();
        }
        tx.commit();
    }
    t.insert = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    // The read time covers preparing the select and fetching every row into the ResultSet.
    Statement q(c, QStringLiteral("select * from W_MEISAI where CPU_NAME = :CPU_NAME and JIKOKU = :JIKOKU"));
    q.params().setValue(QStringLiteral("CPU_NAME"), QStringLiteral("BENCH"));
    q.params().setValue(QStringLiteral("JIKOKU"), jikoku);
    const ResultSet rs = q.query();
    t.read = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // The count check runs after the timer has been read, so it is not timed.
    if (rs.rows.size() != kRows)
        std::fprintf(stderr, "read %d rows\n", static_cast<int>(rs.rows.size()));
    return t;
}

Times direct(const QString& db, const char* jikoku)
{
    Times t;
    IMaster* master = fb::master();
    ThrowStatusWrapper status(master->getStatus());
    IProvider* prov = master->getDispatcher();
    // The attachment parameters (user, connection character set, provider setting) go into a DPB
    // builder, which is disposed after detach at the end.
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UNICODE_FSS");
    dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
    const QByteArray path = db.toUtf8();
    IAttachment* att = prov->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    // This transaction parameter block is shared by the insert and read transactions: write
    // access, read committed with record versions, no wait.
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait};

    QElapsedTimer timer;
    timer.start();
    // Starting the transaction is inside the timed part, as TransactionGuard's start is in
    // ourLayer.
    ITransaction* tra = att->startTransaction(&status, sizeof tpb, tpb);
    {
        // The input message, laid out by hand as a minimal client would.
        struct Col {
            unsigned type;
            unsigned length;
        };
        // There is one entry per placeholder in kInsert, in order. SQL_LONG fields take 4 bytes;
        // SQL_VARYING lengths are the declared byte lengths.
        const Col cols[] = {{SQL_VARYING, 60}, {SQL_VARYING, 42}, {SQL_LONG, 4}, {SQL_LONG, 4}, {SQL_LONG, 4},
                            {SQL_VARYING, 8},  {SQL_VARYING, 12}, {SQL_VARYING, 30}, {SQL_VARYING, 150},
                            {SQL_LONG, 4},     {SQL_LONG, 4},     {SQL_LONG, 4},  {SQL_LONG, 4}};
        IMetadataBuilder* b = master->getMetadataBuilder(&status, 13);
        for (unsigned i = 0; i < 13; ++i) {
            // OR-ing 1 into the type marks the field as nullable, so each field gets a null
            // indicator that the loop writes.
            b->setType(&status, i, cols[i].type | 1);
            b->setLength(&status, i, cols[i].length);
            if (cols[i].type == SQL_VARYING)
                b->setCharSet(&status, i, 3);
        }
        IMessageMetadata* meta = b->getMetadata(&status);
        b->release();
        // The buffer is sized from the built metadata. Each field's data offset and null-indicator
        // offset are read once, so the row loop only copies bytes.
        std::vector<unsigned char> buf(meta->getMessageLength(&status));
        std::vector<unsigned> off(13), nul(13);
        for (unsigned i = 0; i < 13; ++i) {
            off[i] = meta->getOffset(&status, i);
            nul[i] = meta->getNullOffset(&status, i);
        }
        // Text is written as a 2-byte length followed by the bytes, and the null flag is cleared.
        // For example, 山田太郎 is 12 bytes in UTF-8, within field 7's 30.
        const auto setText = [&](unsigned i, const char* text) {
            const auto n = static_cast<unsigned short>(std::strlen(text));
            std::memcpy(&buf[off[i]], &n, 2);
            std::memcpy(&buf[off[i] + 2], text, n);
            *reinterpret_cast<short*>(&buf[nul[i]]) = 0;
        };
        // The int is copied as 4 raw bytes at the field's offset, and the null flag is cleared.
        const auto setInt = [&](unsigned i, int v) {
            std::memcpy(&buf[off[i]], &v, 4);
            *reinterpret_cast<short*>(&buf[nul[i]]) = 0;
        };
        // The insert is prepared once in the transaction and then executed for each row with the
        // same metadata and buffer.
        IStatement* stmt = att->prepare(&status, tra, 0, kInsert, SQL_DIALECT_V6, 0);
        for (int i = 0; i < kRows; ++i) {
            setText(0, "BENCH");
            setText(1, jikoku);
            setInt(2, i + 1);
            setInt(3, 2026);
            setInt(4, 0);
            setText(5, "20260415");
            setText(6, "0415");
            setText(7, "山田太郎");
            setText(8, "町内会費　４月分");
            setInt(9, 1001);
            setInt(10, 3000 + i);
            *reinterpret_cast<short*>(&buf[nul[11]]) = -1;
            // Field 11, SISYUTSU, was just marked null with -1 and its data is left as is. The
            // last field, KOUSIN_FLAG, gets 1.
            setInt(12, 1);
            // The two nullptrs mean no output message, since an insert returns no row.
            stmt->execute(&status, tra, meta, buf.data(), nullptr, nullptr);
        }
        // The statement and metadata are released before the commit, and this work is inside the
        // timed insert.
        stmt->free(&status);
        meta->release();
    }
    // The insert time includes the commit, as in ourLayer.
    tra->commit(&status);
    t.insert = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    timer.restart();
    // The read runs in a fresh transaction with the same parameter block, and the read time
    // includes its start and commit.
    tra = att->startTransaction(&status, sizeof tpb, tpb);
    {
        // CPU_NAME is a literal in the SQL text, so JIKOKU is the only input parameter. The
        // engine's metadata for it is fetched at prepare time.
        IStatement* stmt = att->prepare(&status, tra, 0,
                                        "select * from W_MEISAI where CPU_NAME = 'BENCH' and JIKOKU = ?",
                                        SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        // Here the input message is laid out by the engine's metadata, not by hand. The key buffer
        // is value-initialised to zeros, so its null indicator already reads "not null".
        IMessageMetadata* keyMeta = stmt->getInputMetadata(&status);
        std::vector<unsigned char> key(keyMeta->getMessageLength(&status));
        const auto klen = static_cast<unsigned short>(std::strlen(jikoku));
        std::memcpy(&key[keyMeta->getOffset(&status, 0)], &klen, 2);
        std::memcpy(&key[keyMeta->getOffset(&status, 0) + 2], jikoku, klen);
        IMessageMetadata* out = stmt->getOutputMetadata(&status);
        std::vector<unsigned char> buf(out->getMessageLength(&status));
        IResultSet* rs = stmt->openCursor(&status, tra, keyMeta, key.data(), out, 0);
        // A minimal client still copies each row's values out of the buffer.
        const unsigned cols = out->getCount(&status);
        std::vector<unsigned> types(cols), offs(cols), nulls(cols);
        for (unsigned i = 0; i < cols; ++i) {
            // Clearing bit 0 strips the nullable flag, so the type can be compared with
            // SQL_VARYING.
            types[i] = out->getType(&status, i) & ~1u;
            offs[i] = out->getOffset(&status, i);
            nulls[i] = out->getNullOffset(&status, i);
        }
        struct Value {
            bool null = true;
            int number = 0;
            std::string text;
        };
        std::vector<std::vector<Value>> rows;
        int n = 0;
        long long sum = 0;
        // Fetching stops at the first result other than RESULT_OK, which is the end of the cursor.
        while (rs->fetchNext(&status, buf.data()) == IStatus::RESULT_OK) {
            std::vector<Value> row(cols);
            for (unsigned i = 0; i < cols; ++i) {
                // A non-zero indicator means null. The Value then keeps null = true and its empty
                // defaults.
                if (*reinterpret_cast<short*>(&buf[nulls[i]]) != 0)
                    continue;
                row[i].null = false;
                if (types[i] == SQL_VARYING) {
                    unsigned short len;
                    std::memcpy(&len, &buf[offs[i]], 2);
                    row[i].text.assign(reinterpret_cast<const char*>(&buf[offs[i] + 2]), len);
                } else {
                    // Every column that is not SQL_VARYING is copied as a 4-byte int.
                    std::memcpy(&row[i].number, &buf[offs[i]], 4);
                }
            }
            rows.push_back(std::move(row));
            ++n;
            // The sum of column index 2 over all rows uses the copied values and is printed only
            // when the row count is wrong.
            sum += rows.back()[2].number;
        }
        rs->close(&status);
        out->release();
        keyMeta->release();
        stmt->free(&status);
        if (n != kRows)
            std::fprintf(stderr, "direct read %d rows (%lld)\n", n, sum);
    }
    tra->commit(&status);
    t.read = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // Teardown order: detach the attachment, then dispose of the DPB builder and the status
    // wrapper.
    att->detach(&status);
    dpb->dispose();
    status.dispose();
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The engine environment is prepared before any attach in either path.
    PrepareFirebirdEnvironment();
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/TSUBOMI.FDB");
    CopyOneFile(QStringLiteral(TSUBOMI_BUILT_PROGRAM_DIR "/OrgDB/TSUBOMI.FDB"), db, true, true);

    // Warm the engine and the file once, then alternate.
    direct(db, "20260101000000");
    // Each best value starts at 1e9 seconds, so the first round always replaces it.
    Times best_ours{1e9, 1e9}, best_direct{1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        // Each run uses its own JIKOKU: the number is zero-padded to 4 digits after 2026010100, so
        // round 0 uses …0001 for direct and …0002 for ours, and round 2 uses …0005 and …0006. Each
        // read therefore finds only its own 10,000 rows. qPrintable's pointer lives until the end
        // of this statement, which covers the whole direct() call.
        const Times d = direct(db, qPrintable(QStringLiteral("2026010100%1").arg(round * 2 + 1, 4, 10, QLatin1Char('0'))));
        const Times o = ourLayer(db, QStringLiteral("2026010100%1").arg(round * 2 + 2, 4, 10, QLatin1Char('0')));
        best_direct.insert = std::min(best_direct.insert, d.insert);
        best_direct.read = std::min(best_direct.read, d.read);
        best_ours.insert = std::min(best_ours.insert, o.insert);
        best_ours.read = std::min(best_ours.read, o.read);
    }
    std::printf("10,000 W_MEISAI rows, embedded, best of 3\n");
    // The rate share is direct time over our time. For example, 0.8 s direct against 1.0 s ours
    // prints 80%.
    std::printf("  insert: statement layer %.3f s, direct %.3f s -> %.0f%% of the direct rate\n", best_ours.insert,
                best_direct.insert, 100.0 * best_direct.insert / best_ours.insert);
    std::printf("  read:   statement layer %.3f s, direct %.3f s -> %.0f%% of the direct rate\n", best_ours.read,
                best_direct.read, 100.0 * best_direct.read / best_ours.read);
    return 0;
}
