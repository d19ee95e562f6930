#pragma once

#include <QString>

#include <vector>

namespace tsubomi::xlsx {

/// What one cell receives or holds. Texts are always texts: only a value made with formula() is
/// ever taken as a formula, whatever the text looks like.
class CellValue
{
public:
    enum class Kind { Empty, Number, Text, Formula };

    CellValue() = default;
    static CellValue number(double v);
    static CellValue text(const QString& s);
    /// The program's own formula, with or without its leading "=".
    static CellValue formula(const QString& f);

    Kind kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == Kind::Empty; }
    double toNumber() const { return m_number; }
    /// The text, or the formula with its leading "=".
    const QString& toText() const { return m_text; }

    bool operator==(const CellValue& o) const
    {
        return m_kind == o.m_kind && m_number == o.m_number && m_text == o.m_text;
    }

private:
    Kind m_kind = Kind::Empty;
    double m_number = 0;
    QString m_text;
};

/// A block of values, rows by columns, written to a range in one call.
class CellArray
{
public:
    CellArray(int rows, int columns)
        : m_rows(rows), m_columns(columns), m_values(static_cast<size_t>(rows) * static_cast<size_t>(columns))
    {
    }
    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    CellValue& at(int row, int column) { return m_values[static_cast<size_t>(row * m_columns + column)]; }
    const CellValue& at(int row, int column) const { return m_values[static_cast<size_t>(row * m_columns + column)]; }

private:
    int m_rows;
    int m_columns;
    std::vector<CellValue> m_values;
};

} // namespace tsubomi::xlsx
