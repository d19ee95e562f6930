#pragma once

#include "foundation/db/Connection.h"

#include <memory>

namespace tsubomi {

/// Owns the one connection of the main program, which every window shares. Before every connect
/// it points the connection at the database of the organization currently chosen.
class TDataModule1
{
public:
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    Connection SQLConnection1{QStringLiteral("SQLConnection1")};

    void SQLConnection1BeforeConnect(Connection& connection);
    void DataModuleDestroy();

    /// A second connection with the same fixed parameters, for a window that must work on
    /// another database file for a short task.
    static std::unique_ptr<Connection> makeSecondConnection(const QString& name);
};

/// The data module of the running program (nullptr before it is created).
TDataModule1* DataModule1();
/// Shortcut to its connection; raises when no data module exists.
Connection& SharedConnection();

} // namespace tsubomi
