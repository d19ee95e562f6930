#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace tsubomi {

class Connection;
class QueryDataSet;

/// Brings an organization database up to the program's schema version at login: reads the version,
/// refuses a newer database, and runs the ladder of steps behind a safety copy of the file. A failed
/// step is logged beside the program and the safety copy is put back.
///
/// The steps change the file one auto-committed statement at a time, so a process killed among
/// them (a power cut, a logout) leaves a half-upgraded file, possibly with a half-made table or
/// index. Before the first step a mark beside the safety copy ("<copy>.upgrading", holding the
/// database's path) records that the copy belongs to an unfinished upgrade; it goes only after the
/// last step has committed. A login that finds the mark puts that copy back first and starts the
/// ladder again, and never takes a new safety copy of the half-upgraded file.
class SchemaUpgrade
{
public:
    static const QString kCurrentVersion;

    /// loginQuery is the open "select * from KANRI where (KY = 1)" of the login; log receives the
    /// progress lines.
    SchemaUpgrade(Connection& connection, QueryDataSet& loginQuery, QStringList& log);

    /// Puts back the safety copy of an unfinished upgrade of the current organization's database,
    /// if one is marked. The login calls it before its first read: a half-upgraded file may not
    /// even open. Closes the login query and the connection when it restores.
    void restoreUnfinished();

    /// Returns when the database is current or was upgraded. A newer database: beep, message,
    /// closeLoginWindow, silent abort. A failed step: raises its message.
    void run();

    /// The safety copy of an unfinished upgrade of this database file, or empty.
    static QString UnfinishedUpgradeCopy(const QString& databaseFile);
    /// Moves the mark of an unfinished upgrade from one database path to another (a renamed
    /// folder); with an empty target the mark is dropped (the file was deleted or replaced by
    /// other data). Paths as canonicalFilePath() gave them before the change. The copies stay.
    static void RetargetUnfinishedUpgrade(const QString& canonicalFrom, const QString& canonicalTo);

    /// Compares versions component by component as numbers ("1.0.10.0" > "1.0.3.0").
    static int compareVersions(const QString& a, const QString& b);

    /// The database version as the login query shows it (see run()).
    QString readDatabaseVersion();
    /// True when the version was not stored and had to be inferred from the tables.
    bool versionInferred() const { return m_inferred; }

    std::function<void()> closeLoginWindow;

    QString SourceFileName;
    QString BkupFileName;

private:
    struct Step {
        QString name;
        QString sql;
        /// The step's result is already in the database (a rerun after a partial upgrade): skip it.
        std::function<bool()> applied;
        /// A step that copies data into new columns or a new table runs only in the pass that
        /// added them, never over what was stored in them since.
        std::function<bool()> wanted;
    };
    struct Level {
        QString target;
        QVector<Step> steps;
    };

    QVector<Level> ladder();
    void log(const QString& line) { m_log << line; }
    void runStep(const Step& step);
    /// What this release adds beside the version (see SchemaAdditions), under the safety copy made
    /// before; a failure puts the copy back and lets the login go on.
    void addAdditions();
    /// Puts the database on the disk and drops the mark of an unfinished upgrade.
    void finishSafely();
    void makeSafetyCopy();
    void restoreSafetyCopy();
    /// Writes the log; returns the reason when it could not be written.
    QString writeErrorLog();

    Connection& m_connection;
    QueryDataSet& m_query;
    QStringList& m_log;
    bool m_inferred = false;
    bool m_restoreChecked = false;
    QString m_running;
    QStringList m_ranNow; // steps that changed the database in this pass
};

} // namespace tsubomi
