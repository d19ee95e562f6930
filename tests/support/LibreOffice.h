#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace tsubomi::test {

/// One sheet as a CSV export shows it: rows of cell texts (row 1 at index 0).
struct SheetText {
    QVector<QStringList> rows;
    /// The text of a cell given as "C5" (empty outside the export).
    QString cell(const QString& a1) const;
};

/// Books as LibreOffice sees them, through its headless converter: every formula computed afresh,
/// or the formula texts. One profile serves a whole test program (a fresh profile costs seconds
/// per start; a seeded one about half a second).
class LibreOffice
{
public:
    LibreOffice();
    bool isValid() const { return m_valid; }
    const QString& failure() const { return m_failure; }

    /// Each book's sheets by name: computed values, or with formulas the formula texts.
    QVector<QMap<QString, SheetText>> sheets(const QStringList& books, bool formulas);
    QMap<QString, SheetText> sheets(const QString& book, bool formulas) { return sheets(QStringList{book}, formulas).value(0); }
    /// A PDF of the book in outFolder; its path, empty on failure.
    QString toPdf(const QString& book, const QString& outFolder);

private:
    bool convert(const QStringList& books, const QString& filter, const QString& outFolder);
    QTemporaryDir m_profile;
    QTemporaryDir m_work;
    bool m_valid = false;
    QString m_failure;
    int m_batch = 0;
};

} // namespace tsubomi::test
