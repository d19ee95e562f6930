/*
 * Holds the program's single shared connection and registers the instance in a file-level pointer,
 * through which DataModule1 and SharedConnection reach it. Its beforeConnect hook points the
 * connection at the current organization's database at every connect.
 */
#include "foundation/db/DataModule.h"

#include "foundation/platform/Errors.h"
#include "foundation/settings/KyotsuUnit.h"

namespace tsubomi {

namespace {
TDataModule1* g_module = nullptr;
}

TDataModule1::TDataModule1()
{
    SQLConnection1.beforeConnect = [this](Connection& c) { SQLConnection1BeforeConnect(c); };
    // The last instance constructed is the one the accessors return.
    g_module = this;
}

TDataModule1::~TDataModule1()
{
    DataModuleDestroy();
    // The pointer is cleared only if no later instance has replaced it.
    if (g_module == this)
        g_module = nullptr;
}

void TDataModule1::SQLConnection1BeforeConnect(Connection& connection)
{
    // The target is read at every connect, so a change of organization takes effect at the next
    // open.
    connection.setDatabase(GetConnectionString(CurrentOrganizationName));
}

void TDataModule1::DataModuleDestroy()
{
    // Called from the destructor, so failures are swallowed.
    try {
        if (SQLConnection1.isConnected())
            SQLConnection1.close();
    } catch (...) {
    }
}

std::unique_ptr<Connection> TDataModule1::makeSecondConnection(const QString& name)
{
    // The new connection has only its name: no hook and no database, which the caller must set.
    return std::make_unique<Connection>(name);
}

TDataModule1* DataModule1()
{
    return g_module;
}

Connection& SharedConnection()
{
    if (!g_module)
        throw TsubomiError(QStringLiteral("データモジュールがありません。"));
    return g_module->SQLConnection1;
}

} // namespace tsubomi
