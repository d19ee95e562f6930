#pragma once

#include "ledger/TransferRule.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace tsubomi {

class Connection;
class DataSet;
class QueryDataSet;

/// The ledger's work copy: the year's lines copied into W_MEISAI under the key of one load
/// (computer name, load time), each posted or deleted line written there at once, and "保存"
/// putting the copy in place of the year's MEISAI lines. A line on a transfer item is written
/// with its mirror line in the other division; both share the line number and go together.
class MeisaiWorkCopy
{
public:
    explicit MeisaiWorkCopy(Connection& connection);
    ~MeisaiWorkCopy();
    MeisaiWorkCopy(const MeisaiWorkCopy&) = delete;
    MeisaiWorkCopy& operator=(const MeisaiWorkCopy&) = delete;

    /// The key of the copy and the fiscal year it holds.
    void setKey(const QString& cpuName, const QString& jikoku, int nendo);
    const QString& jikoku() const { return m_jikoku; }

    /// Copies the year's lines of every division into the work table.
    void load();
    /// Removes the copy (when a key is set).
    void drop();
    /// Removes copies this computer left behind (a crash) that were loaded before `olderThan`
    /// ("yyyymmddhhmmss"); other computers' copies are never touched.
    void removeStale(const QString& olderThan);

    /// The number for a new line: one more than the highest of MEISAI and every work copy. Runs in
    /// the open transaction, after taking the number lock, so that two computers drawing at the
    /// same moment cannot draw the same number.
    int drawSeqNo();
    /// Writes a line (its previous version and mirror go first) and its mirror, in the open
    /// transaction. `line` is read field by field for the insert's parameters.
    void writeLine(const DataSet& line, const MirrorPlan& mirror);
    /// Removes a line and its mirror, in the open transaction.
    void deleteLine(int seqNo);
    /// Whether the line has a mirror in another division of the copy.
    bool hasMirror(int seqNo, int division);

    /// "保存": the year's MEISAI lines are replaced by the copy, in the caller's transaction.
    void save();

    /// The balance brought forward into a division: the budget of item 100 and the carry-over
    /// rows of items outside the statements, receipts added and payments subtracted.
    qint64 carryOver(int division);
    struct Totals {
        qint64 receipts = 0;
        qint64 payments = 0;
    };
    /// Sums of every line of a division in the copy (the view filter does not apply).
    Totals totals(int division);

    /// What the year's saved lines look like: a save that finds them changed since the load knows
    /// that another copy was saved meanwhile.
    struct Fingerprint {
        qint64 rows = 0;
        qint64 highestSeqNo = 0;
        qint64 receipts = 0;
        qint64 payments = 0;
        bool operator==(const Fingerprint& o) const
        {
            return rows == o.rows && highestSeqNo == o.highestSeqNo && receipts == o.receipts && payments == o.payments;
        }
        bool operator!=(const Fingerprint& o) const { return !(*this == o); }
    };
    Fingerprint savedFingerprint();

    /// The lines this copy posted in the divisions other than `shown`, in division, date and number
    /// order: SEQ_NO, KAIKEI_KUBUN, HIZUKE, KAMOKU, SYUNYU, SISYUTSU.
    QVector<QVector<QVariant>> postedLinesOutside(int shown);

    // The statements, named as the window knows them.
    std::unique_ptr<QueryDataSet> SQLDataSet0;
    std::unique_ptr<QueryDataSet> wMeisaiDeleteSQL;
    std::unique_ptr<QueryDataSet> wMeisaiInsertSQL;
    std::unique_ptr<QueryDataSet> WkDeleteSQL;
    std::unique_ptr<QueryDataSet> MeisaiDelteSQL;
    std::unique_ptr<QueryDataSet> MeisaiInsertSQL;
    std::unique_ptr<QueryDataSet> MaxSeqSQL1;
    std::unique_ptr<QueryDataSet> MaxSeqSQL2;
    std::unique_ptr<QueryDataSet> KurikosiSQL;
    std::unique_ptr<QueryDataSet> ZandakaSQL;
    std::unique_ptr<QueryDataSet> SeqLockSQL;
    std::unique_ptr<QueryDataSet> MirrorCheckSQL;
    std::unique_ptr<QueryDataSet> StaleDeleteSQL;
    std::unique_ptr<QueryDataSet> FingerprintSQL;
    std::unique_ptr<QueryDataSet> PostedLinesSQL;

private:
    void setKeyParams(QueryDataSet& q);
    Connection& m_connection;
    QString m_cpuName;
    QString m_jikoku;
    int m_nendo = 0;
};

} // namespace tsubomi
