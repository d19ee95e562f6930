#pragma once

#include <QtTest>

namespace tsubomi::test {

// Connection strings and the organization each names (empty: none), in every form a [DBList] value
// takes: "localhost:" + path, server + ":" + path, server + "/" + port + ":" + path, a bare path.
// One table for the rule itself and for the connection-settings tool, which keys its entries by it
// for the main program to read.
inline void addConnectionStringRows()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("name");
    QTest::newRow("bare path") << "/home/u/TsubomiDB/北町会/TSUBOMI.FDB" << "北町会";
    QTest::newRow("localhost") << "localhost:/D/Data/会計/TSUBOMI.FDB" << "会計";
    QTest::newRow("LOCALHOST") << "LOCALHOST:/srv/db/Kaikan/TSUBOMI.FDB" << "Kaikan";
    QTest::newRow("server") << "kaikan:/db/南町会/TSUBOMI.FDB" << "南町会";
    QTest::newRow("server and port") << "server/3050:/db/kaikan/TSUBOMI.FDB" << "kaikan";
    QTest::newRow("server with backslashes") << "srv:C:\\Data\\会計\\TSUBOMI.FDB" << "会計";
    QTest::newRow("relative path") << "db/東町会/TSUBOMI.FDB" << "東町会";
    QTest::newRow("localhost, relative path") << "localhost:西町会/TSUBOMI.FDB" << "西町会";
    QTest::newRow("file only") << "TSUBOMI.FDB" << "";
    QTest::newRow("file in the root") << "/TSUBOMI.FDB" << "";
    QTest::newRow("localhost, file only") << "localhost:TSUBOMI.FDB" << "";
    QTest::newRow("localhost, file in the root") << "localhost:/TSUBOMI.FDB" << "";
    QTest::newRow("server and port, file in the root") << "kaikan/3050:/TSUBOMI.FDB" << "";
}

} // namespace tsubomi::test
