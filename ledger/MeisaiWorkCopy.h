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

    /// Copies the year's lines of every division into the work table, noting how often the year had
    /// been saved and how many rows the copy holds.
    void load();
    /// Removes the copy (when a key is set).
    void drop();
    /// Removes the copies whose owner is proven gone (see WorkCopyOwner); the number of rows.
    qint64 removeAbandoned();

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

    /// Raised by save() when the year was saved from another copy after this one was loaded.
    struct SavedMeanwhile {
        qint64 saves; ///< the year's save count found
    };
    /// "保存": the year's MEISAI lines are replaced by the copy, in the caller's transaction. The
    /// year's save count is locked first, so that two saves of one year never pass each other;
    /// when it moved since the load (and is not `accepted`, a count the user agreed to replace)
    /// SavedMeanwhile is raised and nothing is written. A copy that lost rows (removed by someone
    /// else) is refused: saving it would lose lines.
    void save(qint64 accepted = -1);
    /// How often the year had been saved when this copy was loaded or last saved.
    qint64 loadedSaves() const { return m_loadedSaves; }
    /// The rows the copy holds, every division's lines and mirrors.
    qint64 rows() const { return m_rows; }

    /// The balance brought forward into a division: the budget of item 100 and the carry-over
    /// rows of items outside the statements, receipts added and payments subtracted.
    qint64 carryOver(int division);
    struct Totals {
        qint64 receipts = 0;
        qint64 payments = 0;
    };
    /// Sums of every line of a division in the copy (the view filter does not apply).
    Totals totals(int division);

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
    std::unique_ptr<QueryDataSet> KousinSQL;
    std::unique_ptr<QueryDataSet> KousinLockSQL;
    std::unique_ptr<QueryDataSet> KousinInsertSQL;
    std::unique_ptr<QueryDataSet> KousinUpdateSQL;
    std::unique_ptr<QueryDataSet> PostedLinesSQL;

private:
    void setKeyParams(QueryDataSet& q);
    qint64 readSaves();
    /// Counts rows the open transaction wrote to the copy once it commits (at once outside one).
    void countRows(qint64 delta);
    Connection& m_connection;
    QString m_cpuName;
    QString m_jikoku;
    int m_nendo = 0;
    qint64 m_loadedSaves = 0;
    qint64 m_rows = 0;
};

} // namespace tsubomi
