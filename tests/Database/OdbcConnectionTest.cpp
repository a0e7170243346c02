// Connections through the SQLite ODBC driver opened and closed on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Database/OdbcConnection.h"
#include "Database/QDB.h"
#include "tests/support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace pernoly {
namespace {

// The driver keeps its connections in a list of its environment that only the turn guards: with
// connects and disconnects side by side the list broke now and then, the driver's environment
// did not free at the last disconnect and its block was lost.
TEST(SqliteDriverConcurrencyTest, ConnectionsOpenedAndClosedSideBySideLoseNothing) {
    test::TempDir folder;
    const std::string connect = DocumentConnectString(folder.File("side.qdb"), true);
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 150; ++round) {
                CDatabase db;
                try {
                    if (db.OpenEx(connect)) ++opened;
                } catch (const CDBException&) {
                }
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(opened.load(), 8 * 150);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace pernoly
