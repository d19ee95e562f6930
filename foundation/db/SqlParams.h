#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace tsubomi {

/// SQL text with ":Name" parameters turned into the "?" markers the engine takes. String literals,
/// quoted identifiers and comments are left alone; a trailing ";" is dropped. Names match without
/// regard to case and one name may stand at several places.
struct ParsedSql {
    QString text;            ///< the statement as sent to the engine
    QStringList names;       ///< distinct parameter names, in order of first appearance
    QVector<int> positions;  ///< for each "?", the index into names
};

ParsedSql parseSql(const QString& sql);

/// Named parameter values of one statement.
class Params
{
public:
    void setNames(const QStringList& names);
    const QStringList& names() const { return m_names; }
    int size() const { return m_names.size(); }
    int indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }

    /// Sets a value (a null QVariant is SQL null); raises when the statement has no such parameter.
    void setValue(const QString& name, const QVariant& value);
    QVariant value(const QString& name) const;
    const QVariant& at(int index) const { return m_values[index]; }
    void clearValues();

private:
    QStringList m_names;
    QVector<QVariant> m_values;
};

} // namespace tsubomi
