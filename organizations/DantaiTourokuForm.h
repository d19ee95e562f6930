#pragma once

#include "foundation/ui/BaseForms.h"

#include <memory>

namespace tsubomi {

class Connection;

/// Registers a new organization: its folder under the database root with a copy of the template
/// database, its name stored in the database, and its settings entry.
class TDantaiTourokuForm : public TTsubomiBaseForm
{
    Q_OBJECT

public:
    explicit TDantaiTourokuForm(QWidget* parent = nullptr);
    ~TDantaiTourokuForm() override;

    virtual void BitBtn1Click();

    QLabel* Label3;
    QLabel* Label2;
    QLineEdit* Edit2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    /// The window's own connection, pointed at the new database for the one update.
    std::unique_ptr<Connection> SQLConnection1;

protected:
    QVBoxLayout* fields() const { return m_fields; }
    /// Runs one statement on the window's own connection against a database, closing it afterwards.
    void updateKanri(const QString& database, const QString& sql, const QVariantMap& values);
    /// DANTAIMEI and DANTAI_KANA of the KANRI row with KY = 1, read the same way.
    QVariantMap readKanri(const QString& database);

private:
    void registerOrganization();
    QVBoxLayout* m_fields;
};

/// Renames an organization: moves its folder, rewrites its settings entry and stores the new
/// name and reading in its database.
class TDantaimeiHenkouForm : public TDantaiTourokuForm
{
    Q_OBJECT

public:
    explicit TDantaimeiHenkouForm(QWidget* parent = nullptr);

    void setOldDantaimei(const QString& name);
    QString OldDantaimei() const { return m_oldName; }
    void InitForm() override;
    void BitBtn1Click() override;

    QLabel* Label1;
    QLabel* Panel1;
    QLabel* Label5;
    QLineEdit* Edit1;
    /// The folder that holds the organization's folder.
    QString FdbPath;

private:
    void rename();
    QString m_oldName;
    QString m_file; ///< the organization's database file, as its entry names it
};

} // namespace tsubomi
