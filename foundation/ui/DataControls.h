#pragma once

#include "foundation/ui/DBGrid.h"
#include "foundation/ui/DataSource.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

class QButtonGroup;

namespace tsubomi {

/// A one-line edit bound to a field: shows its value, starts editing on the first keystroke and
/// stores the text when left. Masks use the notation "9999/99/99;0;_" (0: literals not stored).
class DBEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DBEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);
    const QString& field() const { return m_field; }
    void setEditMask(const QString& mask);
    /// Stores the text typed so far; raises when the field refuses it.
    void commit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refresh();
    bool startEditing();
    QString storedText() const;
    QPointer<DataSource> m_source;
    QString m_field;
    bool m_saveLiterals = true;
    bool m_dirty = false;
    bool m_refreshing = false;
};

/// A check box bound to an integer field (checked = 1).
class DBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit DBCheckBox(const QString& text, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);

private:
    void refresh();
    QPointer<DataSource> m_source;
    QString m_field;
    bool m_refreshing = false;
};

/// A group of radio buttons bound to a field: each button stands for one value.
class DBRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    DBRadioGroup(const QString& title, const QStringList& items, const QVariantList& values, QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& field);
    QButtonGroup* buttons() const { return m_group; }

private:
    void refresh();
    QPointer<DataSource> m_source;
    QString m_field;
    QVariantList m_values;
    QButtonGroup* m_group;
    bool m_refreshing = false;
};

/// First, previous, next and last row of a data set.
class DBNavigator : public QWidget
{
    Q_OBJECT

public:
    explicit DBNavigator(QWidget* parent = nullptr);
    void setDataSource(DataSource* source);
    QToolButton* button(int i) const { return m_buttons[i]; }

private:
    void refresh();
    QPointer<DataSource> m_source;
    QToolButton* m_buttons[4];
};

} // namespace tsubomi
