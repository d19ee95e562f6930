#pragma once

#include "foundation/platform/FileUtil.h"

#include <QString>

namespace tsubomi {

/// Puts a new database into an organization's own folder under the database root and writes its
/// settings entry (registration, the sample organization). The new database is prepared beside the
/// old one and takes its place only at the end: when any step fails, the destructor undoes the
/// earlier ones, so an existing organization keeps its data and entry, and a new one leaves neither
/// folder, file nor entry behind.
class OrganizationInstall
{
public:
    /// Checks the folder <root>/<name> and creates it when missing. Raises
    /// "フォルダ［…］の作成を失敗しました" when it cannot be made or is not the root's own folder
    /// (a symbolic link, also one that points outside the root, or a file).
    explicit OrganizationInstall(const QString& name);
    ~OrganizationInstall();
    OrganizationInstall(const OrganizationInstall&) = delete;
    OrganizationInstall& operator=(const OrganizationInstall&) = delete;

    const QString& folder() const { return m_folder; }
    QString databaseFile() const;
    /// True when the folder already holds a database.
    bool hasDatabase() const;

    /// Copies a database beside the organization's and returns the copy, for the caller to fill.
    QString stage(const QString& source);
    /// Writes the organization's entry in the root's own form ("localhost:" kept); the entry it
    /// replaced comes back on undo.
    void writeEntry();
    /// Puts the staged database in place of the old one. Nothing is undone after this.
    void commit();

private:
    void undo() noexcept;

    QString m_name;
    CreationModes m_modes; // owner-only, or the server's group too under a "localhost:" root
    QString m_folder;
    QString m_staged;
    QString m_oldEntry;
    bool m_createdFolder = false;
    bool m_entryWritten = false;
    bool m_committed = false;
};

} // namespace tsubomi
