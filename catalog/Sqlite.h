#pragma once
// A thin layer over SQLite's C interface: a connection and its statements, each
// freed with its object. Wide text goes in and out as UTF-16, which SQLite keeps as
// UTF-8.
#include <sqlite3.h>
#include <string>
#include <vector>

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Ready() const { return m_statement != nullptr; }
    // Parameters are numbered from 1.
    void Bind(int n, long long value) { sqlite3_bind_int64(m_statement, n, value); }
    void Bind(int n, const std::wstring& text)
    {
        sqlite3_bind_text16(m_statement, n, text.c_str(), static_cast<int>(text.size() * sizeof(wchar_t)),
                            SQLITE_TRANSIENT);
    }
    void Bind(int n, const void* bytes, int size) { sqlite3_bind_blob(m_statement, n, bytes, size, SQLITE_TRANSIENT); }
    void BindNull(int n) { sqlite3_bind_null(m_statement, n); }
    // True while it gives a row; the result code of its end is in Done().
    bool Step()
    {
        m_result = sqlite3_step(m_statement);
        return m_result == SQLITE_ROW;
    }
    // Steps it once, for a statement that gives no row; true when that succeeded.
    bool Run()
    {
        Step();
        Reset();
        return m_result == SQLITE_DONE || m_result == SQLITE_ROW;
    }
    void Reset() { sqlite3_reset(m_statement); }
    int Result() const { return m_result; }

    bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    long long Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::wstring Text(int column) const
    {
        const void* text = sqlite3_column_text16(m_statement, column);
        int bytes = sqlite3_column_bytes16(m_statement, column);
        return text ? std::wstring(static_cast<const wchar_t*>(text), bytes / sizeof(wchar_t)) : std::wstring();
    }
    std::vector<unsigned char> Blob(int column) const
    {
        auto bytes = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
        return bytes ? std::vector<unsigned char>(bytes, bytes + sqlite3_column_bytes(m_statement, column))
                     : std::vector<unsigned char>();
    }

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_result = SQLITE_OK;
};

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb() { Close(); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // flags: SQLITE_OPEN_READWRITE and the like; the path is UTF-8.
    int Open(const std::string& path, int flags)
    {
        Close();
        int result = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (result == SQLITE_OK) sqlite3_extended_result_codes(m_db, 1);
        return result;
    }
    void Close()
    {
        if (m_db) sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    sqlite3* Handle() const { return m_db; }
    // Runs statements that give no rows; the result code.
    int Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    // The words SQLite has for the last error.
    std::string Error() const { return m_db ? sqlite3_errmsg(m_db) : "out of memory"; }
    int ErrorCode() const { return m_db ? sqlite3_errcode(m_db) : SQLITE_NOMEM; }

private:
    sqlite3* m_db = nullptr;
};
