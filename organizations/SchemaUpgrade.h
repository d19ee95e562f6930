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
class SchemaUpgrade
{
public:
    static const QString kCurrentVersion;

    /// loginQuery is the open "select * from KANRI where (KY = 1)" of the login; log receives the
    /// progress lines.
    SchemaUpgrade(Connection& connection, QueryDataSet& loginQuery, QStringList& log);

    /// Returns when the database is current or was upgraded. A newer database: beep, message,
    /// closeLoginWindow, silent abort. A failed step: raises its message.
    void run();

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
        /// Data steps that only make sense right after their structure step.
        std::function<bool()> wanted;
    };
    struct Level {
        QString target;
        QVector<Step> steps;
    };

    QVector<Level> ladder();
    void log(const QString& line) { m_log << line; }
    void runStep(const Step& step);
    void makeSafetyCopy();
    void writeErrorLog();

    Connection& m_connection;
    QueryDataSet& m_query;
    QStringList& m_log;
    bool m_inferred = false;
    QString m_running;
    QStringList m_ranNow; // steps that changed the database in this pass
};

} // namespace tsubomi
