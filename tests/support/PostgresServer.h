// A private PostgreSQL server for the tests of one process: started on first use with initdb and
// pg_ctl in a temporary folder, as a non-root user, on a free loopback port; stopped when the
// process ends (a watchdog process stops it even when the test process dies).
#pragma once

#include <string>

namespace pernoly::test {

class PostgresServer {
public:
    // The running server, or null with the reason in Error() when it cannot be started.
    static PostgresServer* Get();
    static const std::string& Error();

    int Port() const { return m_port; }
    // The system user the server runs as, and its folder, which that user reaches: a
    // tablespace's folder lies there, owned by that user.
    const std::string& User() const { return m_user; }
    const std::string& Folder() const { return m_dir; }
    // A new empty UTF8 database with the case-insensitive collation "zol_nocase", in the given
    // tablespace (empty: the server's default).
    std::string CreateDatabase(const std::string& tablespace = {});
    void DropDatabase(const std::string& name);
    // The psqlODBC connect string of a database of this server.
    std::string ConnectString(const std::string& database) const;
    // Runs one SQL command with psql; true when it succeeded.
    bool Psql(const std::string& database, const std::string& sql) const;
    // The first column of the first row a query gives, as psql prints it; empty when it fails.
    std::string Value(const std::string& database, const std::string& sql) const;
    // Stops the server fast, cutting every client's connection, and starts it again on its
    // port: false when it does not run again.
    bool Restart();
    // Stops the server at once (pg_ctl's immediate mode), as a crashed host leaves it: every
    // connection is cut and nothing answers on its port until StartAgain.
    bool StopNow();
    bool StartAgain();
    // Stops every process of the server (SIGSTOP), as a frozen host leaves it: its connections
    // stay open and nothing answers on them. False when the server's processes are not found.
    bool Freeze();
    // Lets the processes go on (SIGCONT).
    void Thaw();

private:
    PostgresServer() = default;
    bool Start(std::string& error);
    // Sends the signal to the postmaster, then to each of its children; false without a postmaster.
    bool SignalAll(int signal);
    // Removes the server's temporary folder after a failed start.
    void RemoveFolder();

    std::string m_dir;
    std::string m_user;
    int m_port = 0;
    int m_counter = 0;
    std::string m_options;  // the server's options of its first start
};

// The library path of the psqlODBC ANSI driver.
std::string PostgresDriverPath();

}  // namespace pernoly::test
